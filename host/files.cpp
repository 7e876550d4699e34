#include "host/files.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "host/paths.h"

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

bool ReplaceHostFile(const std::string& hostPath, std::initializer_list<std::string_view> blocks,
                     Durability durability) {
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
  if (durability == Durability::Synced) written = fsync(fd) == 0 && written;
  written = close(fd) == 0 && written;
  if (written && g_rename(temporary.c_str(), hostPath.c_str()) == 0) return true;
  g_unlink(temporary.c_str());
  return false;
}

FileRead ReadHostFile(const std::string& hostPath, size_t maxBytes, std::string& bytes) {
  bytes.clear();
  auto failed = [] { return errno == ENOENT ? FileRead::Missing : FileRead::Refused; };
  // Opening a device can act on it (a watchdog starts, a modem line rises), so only what is a
  // regular file by its path is opened at all; the descriptor is checked again, as the path may
  // change in between. O_NONBLOCK keeps open from waiting for the writer of a FIFO put there.
  GStatBuf status;
  if (g_stat(hostPath.c_str(), &status) != 0) return failed();
  if (!S_ISREG(status.st_mode)) return FileRead::Refused;
  const int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failed();
  FileRead result = FileRead::Refused;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<unsigned long long>(status.st_size) <= maxBytes) {
    // One byte more than the size tells a file that grew meanwhile.
    std::string buffer(static_cast<size_t>(status.st_size) + 1, '\0');
    size_t length = 0;
    for (;;) {
      if (length == buffer.size()) {
        if (buffer.size() > maxBytes) break;
        buffer.resize(std::min(buffer.size() * 2, maxBytes + 1));
      }
      const ssize_t got = read(fd, buffer.data() + length, buffer.size() - length);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) break;
      if (got == 0) {
        buffer.resize(length);
        bytes = std::move(buffer);
        result = FileRead::Read;
        break;
      }
      length += static_cast<size_t>(got);
    }
  }
  close(fd);
  return result;
}

bool WriteBytesToFile(std::string_view windowsPath,
                      std::initializer_list<std::string_view> blocks, Durability durability) {
  return !windowsPath.empty() && ReplaceHostFile(HostPath(windowsPath), blocks, durability);
}

}  // namespace tembrix
