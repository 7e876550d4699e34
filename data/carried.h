#pragma once
// The byte blocks the program carries inside itself, made from built files at build time.

#include <string_view>

namespace tembrix {

// The skin engine library, written out beside the program as "hrttp.dll".
extern const std::string_view kSkinEngineLibrary;

// The skin file in the engine's own format, written out as "1.she".
extern const std::string_view kSkinFile;

}  // namespace tembrix
