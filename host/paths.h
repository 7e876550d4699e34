#pragma once
// The program speaks Windows paths; here they meet the host's file system.
//
// Drive C: is $XDG_DATA_HOME/tembrix/drive_c (default ~/.local/share/tembrix/drive_c); every other
// host path appears on drive Z: (/opt/x/tembrix is Z:\opt\x\tembrix). Drive letters match in any
// case and both "\" and "/" separate. A path without a drive stays relative to the current
// directory.

#include <string>
#include <string_view>

namespace tembrix {

// The host path (UTF-8, "/" separators) for a Windows path.
std::string HostPath(std::string_view windowsPath);

// The Windows path for an absolute host path: C: for what lies under drive C's directory, else Z:.
std::string WindowsPath(std::string_view hostPath);

// The host directory that stands for drive C:.
std::string DriveCDirectory();

// Fixes the run directory from the program's own file (its host path) and makes it the current
// directory. The run directory is everything before the last backslash of the file's Windows
// path ("Z:" for a file in a drive's root; empty for a path without a backslash).
void FixRunDirectory(std::string_view programHostPath);

// The run directory fixed at start-up, as a Windows path without a trailing backslash.
std::string GetRunDirectory();

// The program's own file as a Windows path, as fixed at start-up.
std::string GetProgramFile();

}  // namespace tembrix
