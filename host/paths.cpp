#include "host/paths.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <optional>
#include <vector>

namespace tembrix {

namespace {

std::string programFile;
std::string runDirectory;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The drive letter that starts a path ("c:" gives 'C'), or 0.
char DriveLetter(std::string_view path) {
  if (path.size() < 2 || !g_ascii_isalpha(path[0]) || path[1] != ':') return 0;
  return g_ascii_toupper(path[0]);
}

// The drive of the current directory, which a path rooted without a drive letter lies on.
char CurrentDrive() {
  g_autofree gchar* current = g_get_current_dir();
  return WindowsPath(current)[0];
}

// The names of a path below its root: "." is dropped and ".." takes back the name before it, but
// never climbs above the root (as Windows resolves "C:\..\x" to "C:\x").
std::vector<std::string_view> NamesBelowRoot(std::string_view path) {
  std::vector<std::string_view> names;
  while (!path.empty()) {
    size_t end = 0;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view name = path.substr(0, end);
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    path.remove_prefix(end < path.size() ? end + 1 : end);
  }
  return names;
}

std::string JoinBelow(std::string root, const std::vector<std::string_view>& names) {
  for (std::string_view name : names) (root += '/') += name;
  return root.empty() ? "/" : root;
}

std::string Slashed(std::string_view path) {
  std::string slashed(path);
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  return slashed;
}

std::string Backslashed(std::string_view path) {
  std::string backslashed(path.empty() ? "/" : path);
  for (char& c : backslashed) {
    if (c == '/') c = '\\';
  }
  return backslashed;
}

// The rest of path below directory, or nothing when path does not lie there.
std::optional<std::string_view> Below(std::string_view path, std::string_view directory) {
  if (!path.starts_with(directory)) return std::nullopt;
  const std::string_view rest = path.substr(directory.size());
  if (!rest.empty() && rest.front() != '/') return std::nullopt;
  return rest;
}

}  // namespace

std::string HostPath(std::string_view windowsPath) {
  char drive = DriveLetter(windowsPath);
  const std::string_view rest = drive ? windowsPath.substr(2) : windowsPath;
  if (!drive) {
    if (rest.empty() || !IsSeparator(rest[0])) return Slashed(rest);
    if (rest.size() > 1 && IsSeparator(rest[1])) return {};  // network and device paths
    drive = CurrentDrive();
  }
  if (drive == 'C') return JoinBelow(DriveCDirectory(), NamesBelowRoot(rest));
  if (drive == 'Z') return JoinBelow({}, NamesBelowRoot(rest));
  return {};
}

std::string WindowsPath(std::string_view hostPath) {
  g_autofree gchar* path = g_canonicalize_filename(std::string(hostPath).c_str(), nullptr);
  g_autofree gchar* driveC = g_canonicalize_filename(DriveCDirectory().c_str(), nullptr);
  if (const auto onDriveC = Below(path, driveC)) return "C:" + Backslashed(*onDriveC);
  return "Z:" + Backslashed(path);
}

std::string DriveCDirectory() {
  const gchar* dataHome = g_getenv("XDG_DATA_HOME");
  g_autofree gchar* defaultDataHome =
      g_build_filename(g_get_home_dir(), ".local", "share", nullptr);
  const gchar* base = dataHome && g_path_is_absolute(dataHome) ? dataHome : defaultDataHome;
  g_autofree gchar* directory = g_build_filename(base, "tembrix", "drive_c", nullptr);
  return directory;
}

void FixRunDirectory(std::string_view programHostPath) {
  programFile = WindowsPath(programHostPath);
  const size_t lastBackslash = programFile.rfind('\\');
  runDirectory = lastBackslash == std::string::npos ? "" : programFile.substr(0, lastBackslash);
  if (!runDirectory.empty()) g_chdir(HostPath(runDirectory).c_str());
}

std::string GetRunDirectory() {
  return runDirectory;
}

std::string GetProgramFile() {
  return programFile;
}

}  // namespace tembrix
