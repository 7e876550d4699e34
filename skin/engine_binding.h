#pragma once
// The binding of the skin engine's entry: the library "hrttp.dll" is loaded at the first call,
// from the run directory or else through the dynamic linker's search path, and kept until the
// end of the run.

#include <string>

namespace tembrix {

// The engine library's file name, beside the program and on the search path.
inline constexpr char kSkinEngineLibraryName[] = "hrttp.dll";

// Calls the engine's SkinH_AttachEx with the skin file's Windows path and the password, binding
// the entry first when needed, and returns what the engine returns. When neither place gives a
// library, or the library lacks the entry, the program ends through FatalError.
int CallSkinAttach(const std::string& skinPath, const std::string& password);

// Closes the engine library, if it was loaded; the next call binds it again.
void ReleaseSkinEngineLibrary();

}  // namespace tembrix
