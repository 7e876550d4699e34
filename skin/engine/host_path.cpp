/*
 * Maps a Windows path to a host path by rewriting its text alone; the disk is never consulted.
 */
#include "host_path.h"

#include <glib.h>

#include <algorithm>

namespace skin_engine {
namespace {

std::string DataHome() {
  const char* dataHome = g_getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as if it were unset.
  if (dataHome != nullptr && g_path_is_absolute(dataHome)) return dataHome;
  return std::string(g_get_home_dir()) + "/.local/share";
}

bool StartsWithDrive(std::string_view path) {
  return path.size() >= 2 && g_ascii_isalpha(path[0]) && path[1] == ':';
}

}  // namespace

std::string HostPathFor(std::string_view windowsPath) {
  std::string path(windowsPath);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (!StartsWithDrive(path)) return path;

  // "c:\a.she" ends in "/tembrix/drive_c/a.she", while "D:\a.she" has an empty root and becomes
  // "/a.she".
  std::string root = g_ascii_tolower(path[0]) == 'c' ? DataHome() + "/tembrix/drive_c" : "";
  std::string rest = path.substr(2);
  // "Z:" alone and "Z:name" both start at the drive's root.
  if (rest.empty() || rest.front() != '/') rest = "/" + rest;
  return root + rest;
}

}  // namespace skin_engine
