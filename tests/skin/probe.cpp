// Runs the program's skin application in a process of its own, since a failed binding ends the
// process: skin_probe <program file> [again]
//
// Fixes the run directory from the program file, starts the window platform and applies the
// skin, then prints which engine library is loaded. With "again", it removes the engine library
// beside the program and applies the skin a second time, which must use the engine already
// bound. Last it releases the engine and prints what is still loaded.

#include <link.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "host/paths.h"
#include "skin/skin.h"
#include "ui/platform.h"

namespace {

// The host paths of the loaded libraries named "hrttp.dll", one a line.
std::string LoadedEngines() {
  std::string engines;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const std::string_view name = info->dlpi_name;
        if (name.ends_with("/hrttp.dll"))
          *static_cast<std::string*>(data) += std::string(name) + "\n";
        return 0;
      },
      &engines);
  return engines;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  tembrix::FixRunDirectory(argv[1]);
  if (!tembrix::PreparePlatform({}, {})) return 3;
  tembrix::ApplySkin();
  std::printf("loaded:\n%s", LoadedEngines().c_str());
  if (argc > 2 && std::string_view(argv[2]) == "again") {
    std::remove(tembrix::HostPath(tembrix::GetRunDirectory() + "\\hrttp.dll").c_str());
    tembrix::ApplySkin();
    std::printf("applied again\n");
  }
  tembrix::ReleaseSkinEngine();
  std::printf("after release:\n%s", LoadedEngines().c_str());
  return 0;
}
