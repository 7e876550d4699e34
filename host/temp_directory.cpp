#include "host/temp_directory.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include "host/paths.h"

namespace tembrix {
namespace {

// A directory that only this user can reach: a real directory (not a link to one), owned by the
// user, with no access for group or others.
bool IsPrivateDirectory(const std::string& path) {
  GStatBuf status;
  return g_lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == getuid() && (status.st_mode & 077) == 0 &&
         access(path.c_str(), W_OK | X_OK) == 0;
}

std::string RuntimeDirectory() {
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || !g_path_is_absolute(runtime)) return {};
  return runtime;
}

// The user's own directory under the system's temporary directory, made when missing. One that
// someone else made or opened up, or a link planted in its place, is not used.
std::string OwnTemporaryDirectory() {
  const char* tmp = g_getenv("TMPDIR");
  const std::string base = tmp != nullptr && g_path_is_absolute(tmp) ? tmp : "/tmp";
  const std::string directory = base + "/tembrix-" + std::to_string(getuid());
  g_mkdir(directory.c_str(), 0700);
  return directory;
}

std::string PrivateTemporaryDirectory() {
  if (std::string runtime = RuntimeDirectory(); !runtime.empty() && IsPrivateDirectory(runtime)) {
    return runtime;
  }
  if (std::string own = OwnTemporaryDirectory(); IsPrivateDirectory(own)) return own;
  return {};
}

}  // namespace

std::string GetTempDirectory() {
  const std::string directory = PrivateTemporaryDirectory();
  if (directory.empty()) return {};
  std::string windowsPath = WindowsPath(directory);
  if (windowsPath.back() != '\\') windowsPath += '\\';
  return windowsPath;
}

}  // namespace tembrix
