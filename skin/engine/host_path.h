#pragma once
// The engine is handed Windows paths and maps them to host paths itself, the same way the
// program does: drive C: is $XDG_DATA_HOME/tembrix/drive_c (default
// ~/.local/share/tembrix/drive_c), every other drive letter is the host root, "\" and "/" both
// separate and drive letters match in any case. A path without a drive stays relative to the
// current directory.

#include <string>
#include <string_view>

namespace skin_engine {

std::string HostPathFor(std::string_view windowsPath);

}  // namespace skin_engine
