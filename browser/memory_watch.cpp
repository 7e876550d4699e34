#include "browser/memory_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "browser/recovery_rules.h"
#include "host/report.h"

namespace tembrix::browser {
namespace {

// The engine's web processes, by the name that /proc gives them (cut to 15 characters).
constexpr char kWebProcessName[] = "WebKitWebProces";
// Processes come and go with pages: the list is made anew when a view's page changes, when a
// watched process has gone, and at the latest this often, for one the views did not announce.
constexpr gint64 kListAtLeastEvery = 30 * G_USEC_PER_SEC;
// How long after ending a process the views that lose their process are told it was the
// ceiling, not a crash: the engine notices the ending within milliseconds.
constexpr gint64 kEndedNoticeLifetime = 5 * G_USEC_PER_SEC;

// A small file of /proc, read whole without the C library's buffering: the watch reads one
// every second.
std::optional<std::string> ReadProcFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buffer[1024];
  const ssize_t length = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  if (length <= 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::optional<unsigned long> ResidentMiB(pid_t pid) {
  const auto statm = ReadProcFile("/proc/" + std::to_string(pid) + "/statm");
  if (!statm) return std::nullopt;
  unsigned long size = 0, resident = 0;
  if (std::sscanf(statm->c_str(), "%lu %lu", &size, &resident) != 2) return std::nullopt;
  static const unsigned long pageBytes = static_cast<unsigned long>(sysconf(_SC_PAGESIZE));
  return resident * pageBytes / (1024 * 1024);
}

std::optional<ProcessEntry> ReadProcessEntry(pid_t pid) {
  const auto stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  return stat ? ParseProcessStat(*stat) : std::nullopt;
}

// Whether the process is one of the program's web processes: its name, and the program among
// its ancestors. Asked again before a process is killed: a PID read a second ago may since
// have gone to another process.
bool IsOurWebProcess(pid_t pid) {
  const std::optional<ProcessEntry> entry = ReadProcessEntry(pid);
  if (!entry || entry->name != kWebProcessName) return false;
  for (pid_t above = entry->parent; above > 1;) {
    if (above == getpid()) return true;
    const std::optional<ProcessEntry> parent = ReadProcessEntry(above);
    above = parent ? parent->parent : 0;
  }
  return false;
}

// The program's web processes. With the engine's sandbox each is a grandchild in a PID
// namespace of its own; the host's /proc still shows it under the host's PID.
std::vector<pid_t> ListWebProcesses() {
  std::map<pid_t, ProcessEntry> table;
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* entry = readdir(proc)) {
      char* end = nullptr;
      const long pid = std::strtol(entry->d_name, &end, 10);
      if (*end != '\0' || pid <= 0) continue;
      if (auto read = ReadProcessEntry(static_cast<pid_t>(pid))) table.emplace(pid, *read);
    }
    closedir(proc);
  }
  std::vector<pid_t> found;
  const pid_t self = getpid();
  for (const auto& [pid, entry] : table) {
    if (entry.name != kWebProcessName) continue;
    for (pid_t above = entry.parent; above > 1;) {
      if (above == self) {
        found.push_back(pid);
        break;
      }
      auto parent = table.find(above);
      above = parent == table.end() ? 0 : parent->second.parent;
    }
  }
  return found;
}

struct Watch {
  unsigned long limitMiB = 0;
  std::vector<pid_t> processes;
  bool listStale = true;
  gint64 listedAt = 0;
  gint64 endedAt = 0;  // when a process was last ended for passing the ceiling (monotonic)
  guint timer = 0;
  gint64 checkAt = 0;  // when the timer runs (monotonic)
};

Watch& TheWatch() {
  static Watch watch;
  return watch;
}

void CheckIn(guint seconds);

gboolean CheckProcesses(gpointer) {
  Watch& watch = TheWatch();
  watch.timer = 0;
  if (watch.listStale || g_get_monotonic_time() - watch.listedAt >= kListAtLeastEvery) {
    watch.processes = ListWebProcesses();
    watch.listStale = false;
    watch.listedAt = g_get_monotonic_time();
  }
  unsigned long largest = 0;
  for (pid_t pid : watch.processes) {
    const std::optional<unsigned long> resident = ResidentMiB(pid);
    if (resident && *resident <= watch.limitMiB) {
      largest = std::max(largest, *resident);
      continue;
    }
    if (resident && IsOurWebProcess(pid)) {
      ReportLine("网页进程 %d 占用内存 %lu MiB，超出上限（%lu MiB），已结束。",
                 static_cast<int>(pid), *resident, watch.limitMiB);
      watch.endedAt = g_get_monotonic_time();
      kill(pid, SIGKILL);
    }
    watch.listStale = true;  // gone, ended, or no longer the program's
  }
  CheckIn(SecondsUntilNextMemoryRead(watch.limitMiB, largest, watch.listStale));
  return G_SOURCE_REMOVE;
}

void CheckIn(guint seconds) {
  Watch& watch = TheWatch();
  if (watch.timer) g_source_remove(watch.timer);
  watch.timer = g_timeout_add_seconds(seconds, CheckProcesses, nullptr);
  watch.checkAt = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
}

}  // namespace

void WatchWebProcessMemory(unsigned limitMiB) {
  Watch& watch = TheWatch();
  if (watch.limitMiB) return;
  watch.limitMiB = limitMiB;
  CheckIn(1);
}

void ListWebProcessesAnew() {
  Watch& watch = TheWatch();
  if (!watch.limitMiB) return;
  watch.listStale = true;
  if (watch.checkAt - g_get_monotonic_time() > G_USEC_PER_SEC) CheckIn(1);
}

unsigned MemoryLimitMiB() {
  return static_cast<unsigned>(TheWatch().limitMiB);
}

bool WebProcessEndedForMemory() {
  const gint64 endedAt = TheWatch().endedAt;
  return endedAt != 0 && g_get_monotonic_time() - endedAt < kEndedNoticeLifetime;
}

}  // namespace tembrix::browser
