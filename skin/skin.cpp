#include "skin/skin.h"

#include <string>

#include "data/carried.h"
#include "skin/engine_binding.h"
#include "ui/host/files.h"
#include "ui/host/paths.h"
#include "ui/host/temp_directory.h"

namespace tembrix {

void DeploySkinEngine() {
  WriteBytesToFile(GetRunDirectory() + "\\" + kSkinEngineLibraryName, {kSkinEngineLibrary});
}

void ApplySkin() {
  // Without a temporary directory the name stays relative: the run directory is the current one.
  const std::string skinPath = GetTempDirectory() + "1.she";
  WriteBytesToFile(skinPath, {kSkinFile});
  CallSkinAttach(skinPath, "");
}

void ReleaseSkinEngine() {
  ReleaseSkinEngineLibrary();
}

}  // namespace tembrix
