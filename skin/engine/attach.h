#pragma once
// The skin engine's one entry, as the engine exports it and the program calls it.
//
// SkinH_AttachEx(skinPath, password) reads the skin file at skinPath (a Windows path, mapped to
// the host the way the program maps its own paths), checks it and from then on draws every window
// of the process with it: a style provider for the default screen, above the program's own
// styles and below what the program sets on single widgets. A later successful call replaces the
// skin in force; a failed call changes nothing. Skin files carry no protection, so the password
// must be empty (or null).

extern "C" {
typedef int (*SkinAttachEntry)(const char* skinPath, const char* password);
}

namespace skin_engine {

inline constexpr char kEntryName[] = "SkinH_AttachEx";

enum AttachResult : int {
  kAttached = 0,
  kNoSkinPath = 1,  // the path is null or empty
  kPasswordNotSupported = 2,
  kNoDisplay = 3,   // the process has no default screen to skin
  kUnreadable = 4,  // missing, unreadable or too large
  kNotASkin = 5,    // not a skin bundle of ours (empty, short, foreign or damaged)
  kBadStyle = 6,    // the skin's style sheet does not parse
};

}  // namespace skin_engine
