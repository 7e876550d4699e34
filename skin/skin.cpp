#include "skin/skin.h"

#include <string>

#include "data/carried.h"
#include "host/files.h"
#include "host/paths.h"
#include "host/temp_directory.h"
#include "skin/engine_binding.h"

namespace tembrix {

// Both files are written afresh at every start, so neither waits for the disk.
void DeploySkinEngine() {
  WriteBytesToFile(GetRunDirectory() + "\\" + kSkinEngineLibraryName, {kSkinEngineLibrary},
                   Durability::Unsynced);
}

void ApplySkin() {
  // Without a temporary directory the name stays relative: the run directory is the current one.
  const std::string skinPath = GetTempDirectory() + "1.she";
  WriteBytesToFile(skinPath, {kSkinFile}, Durability::Unsynced);
  CallSkinAttach(skinPath, "");
}

void ReleaseSkinEngine() {
  ReleaseSkinEngineLibrary();
}

}  // namespace tembrix
