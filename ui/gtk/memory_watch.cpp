#include "ui/gtk/memory_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tembrix::gtk {
namespace {

// The engine's web processes, by the name that /proc gives them (cut to 15 characters).
constexpr char kWebProcessName[] = "WebKitWebProces";
// Processes come and go with pages: the list is made anew when a view's page changes, when a
// watched process has gone, and at the latest this often, for one the views did not announce.
constexpr gint64 kListAtLeastEvery = 30 * G_USEC_PER_SEC;
// A process that its view's ending has left running (it was not the view's page) is killed.
constexpr gint64 kEndingGrace = G_USEC_PER_SEC;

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

struct ProcessEntry {
  pid_t parent = 0;
  std::string name;
  unsigned long long startedAt = 0;  // clock ticks since boot
};

// /proc/PID/stat: "PID (NAME) STATE PPID ..." with the start time as the 22nd field; the name
// may hold blanks and parentheses, so the fields are counted from the last ')'.
std::optional<ProcessEntry> ReadProcessEntry(pid_t pid) {
  const auto stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  const std::size_t open = stat->find('('), close = stat->rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  ProcessEntry entry;
  entry.name = stat->substr(open + 1, close - open - 1);
  char state = 0;
  int parent = 0;
  const char* fields = stat->c_str() + close + 1;
  if (std::sscanf(fields, " %c %d", &state, &parent) != 2) return std::nullopt;
  if (state == 'Z' || state == 'X') return std::nullopt;  // ended, not yet reaped
  entry.parent = parent;
  for (int field = 3; field < 22 && fields; ++field) fields = std::strchr(fields + 1, ' ');
  if (!fields) return std::nullopt;
  entry.startedAt = std::strtoull(fields, nullptr, 10);
  return entry;
}

// The program's web processes. With the engine's sandbox each is a grandchild in a PID
// namespace of its own; the host's /proc still shows it under the host's PID.
std::vector<std::pair<pid_t, unsigned long long>> ListWebProcesses() {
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
  std::vector<std::pair<pid_t, unsigned long long>> found;
  const pid_t self = getpid();
  for (const auto& [pid, entry] : table) {
    if (entry.name != kWebProcessName) continue;
    for (pid_t above = entry.parent; above > 1;) {
      if (above == self) {
        found.emplace_back(pid, entry.startedAt);
        break;
      }
      auto parent = table.find(above);
      above = parent == table.end() ? 0 : parent->second.parent;
    }
  }
  return found;
}

unsigned long long TicksSinceBoot() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const auto perSecond = static_cast<unsigned long long>(sysconf(_SC_CLK_TCK));
  return static_cast<unsigned long long>(now.tv_sec) * perSecond +
         static_cast<unsigned long long>(now.tv_nsec) * perSecond / 1000000000ULL;
}

struct WatchedView {
  WebKitWebView* view;
  unsigned long long changedAt;  // when it last may have got a new process (ticks since boot)
};

struct WatchedProcess {
  pid_t pid;
  unsigned long long startedAt;
  WebKitWebView* view;  // whose page it holds, as far as known
  gint64 endedAt = 0;   // when its view was asked to end it (monotonic), or 0
};

struct Watch {
  unsigned long limitMiB = 0;
  void (*ended)(WebKitWebView*) = nullptr;
  std::vector<WatchedView> views;
  std::vector<WatchedProcess> processes;
  bool listStale = true;
  gint64 listedAt = 0;
};

Watch& TheWatch() {
  static Watch watch;
  return watch;
}

// The engine tells no view's process id. A view gets a new process when it starts a load (a
// page of another site) or lost its process; a process belongs to the view whose last such
// change came last before the process started. With one view, every web process is its.
WebKitWebView* OwnerOf(unsigned long long startedAt) {
  const Watch& watch = TheWatch();
  if (watch.views.size() == 1) return watch.views.front().view;
  const WatchedView* owner = nullptr;
  for (const WatchedView& candidate : watch.views) {
    if (candidate.changedAt <= startedAt && (!owner || candidate.changedAt > owner->changedAt)) {
      owner = &candidate;
    }
  }
  return owner ? owner->view : nullptr;
}

void ListProcesses() {
  Watch& watch = TheWatch();
  std::vector<WatchedProcess> listed;
  for (const auto& [pid, startedAt] : ListWebProcesses()) {
    auto known = std::find_if(watch.processes.begin(), watch.processes.end(),
                              [&](const WatchedProcess& p) {
                                return p.pid == pid && p.startedAt == startedAt;
                              });
    listed.push_back(known != watch.processes.end() ? *known
                                                    : WatchedProcess{pid, startedAt,
                                                                     OwnerOf(startedAt)});
  }
  watch.processes = std::move(listed);
  watch.listStale = false;
  watch.listedAt = g_get_monotonic_time();
}

// Ends a process past the ceiling through its view, which then recovers; a process that the
// view's ending left running, or that no view owns, is killed. The recovery may load a page
// but neither makes nor destroys a view, so the list being walked stays.
void End(WatchedProcess& process, unsigned long residentMiB) {
  Watch& watch = TheWatch();
  const gint64 now = g_get_monotonic_time();
  if (process.view && !process.endedAt) {
    process.endedAt = now;
    g_printerr("tembrix: 网页进程 %d 占用内存 %lu MiB，超出上限（%lu MiB），已结束。\n",
               static_cast<int>(process.pid), residentMiB, watch.limitMiB);
    WebKitWebView* view = process.view;
    webkit_web_view_terminate_web_process(view);
    watch.ended(view);
  } else if (!process.endedAt || now - process.endedAt >= kEndingGrace) {
    process.endedAt = now;
    kill(process.pid, SIGKILL);
  }
  watch.listStale = true;
}

gboolean CheckProcesses(gpointer) {
  Watch& watch = TheWatch();
  if (watch.listStale || g_get_monotonic_time() - watch.listedAt >= kListAtLeastEvery) {
    ListProcesses();
  }
  for (WatchedProcess& process : watch.processes) {
    const std::optional<unsigned long> resident = ResidentMiB(process.pid);
    if (!resident) {
      watch.listStale = true;
    } else if (*resident > watch.limitMiB) {
      End(process, *resident);
    }
  }
  return G_SOURCE_CONTINUE;
}

// Any step of a load may come with a change of process; only a load's start or the loss of its
// process may come with a new one.
void NoteViewChanged(WebKitWebView* view, bool mayHaveNewProcess) {
  Watch& watch = TheWatch();
  for (WatchedView& watched : watch.views) {
    if (watched.view == view && mayHaveNewProcess) watched.changedAt = TicksSinceBoot();
  }
  watch.listStale = true;
}

void ForgetView(GtkWidget* gone, gpointer) {
  Watch& watch = TheWatch();
  std::erase_if(watch.views, [gone](const WatchedView& v) { return GTK_WIDGET(v.view) == gone; });
  for (WatchedProcess& process : watch.processes) {
    if (GTK_WIDGET(process.view) == gone) process.view = nullptr;
  }
}

}  // namespace

void WatchWebProcessMemory(unsigned limitMiB, void (*ended)(WebKitWebView*)) {
  Watch& watch = TheWatch();
  if (watch.ended) return;
  watch.limitMiB = limitMiB;
  watch.ended = ended;
  g_timeout_add_seconds(1, CheckProcesses, nullptr);
}

void WatchViewMemory(WebKitWebView* view) {
  Watch& watch = TheWatch();
  if (!watch.ended) return;
  watch.views.push_back({view, TicksSinceBoot()});
  watch.listStale = true;
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView* changed, WebKitLoadEvent event, gpointer) {
                     NoteViewChanged(changed, event == WEBKIT_LOAD_STARTED);
                   }),
                   nullptr);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* changed, WebKitWebProcessTerminationReason,
                                  gpointer) { NoteViewChanged(changed, true); }),
                   nullptr);
  g_signal_connect(view, "destroy", G_CALLBACK(ForgetView), nullptr);
}

}  // namespace tembrix::gtk
