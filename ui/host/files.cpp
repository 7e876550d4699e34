#include "ui/host/files.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "ui/host/paths.h"

namespace tembrix {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Drive C: exists on every Windows machine, so its directory comes into being with its first file.
void CreateDriveCFor(const std::string& hostPath) {
  if (WindowsPath(hostPath).starts_with("C:"))
    g_mkdir_with_parents(DriveCDirectory().c_str(), 0700);
}

}  // namespace

bool ReplaceHostFile(const std::string& hostPath, std::initializer_list<std::string_view> blocks) {
  if (hostPath.empty()) return false;
  CreateDriveCFor(hostPath);
  GStatBuf old;
  const bool replacesFile = g_lstat(hostPath.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  // A file without any write permission is read-only, as Windows' read-only attribute is for
  // every user: it is not replaced.
  if (replacesFile && (old.st_mode & 0222) == 0) return false;

  g_autofree gchar* directory = g_path_get_dirname(hostPath.c_str());
  std::string temporary = std::string(directory) + "/.tembrix-write-XXXXXX";
  const int fd = g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool written = !replacesFile || fchmod(fd, old.st_mode & 0777) == 0;
  for (std::string_view block : blocks) written = written && WriteAll(fd, block);
  written = fsync(fd) == 0 && written;
  written = close(fd) == 0 && written;
  if (written && g_rename(temporary.c_str(), hostPath.c_str()) == 0) return true;
  g_unlink(temporary.c_str());
  return false;
}

bool WriteBytesToFile(std::string_view windowsPath,
                      std::initializer_list<std::string_view> blocks) {
  return !windowsPath.empty() && ReplaceHostFile(HostPath(windowsPath), blocks);
}

}  // namespace tembrix
