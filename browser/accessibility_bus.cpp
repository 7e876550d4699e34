#include "browser/accessibility_bus.h"

#include <errno.h>
#include <gio/gio.h>
#include <glib-unix.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "host/report.h"

namespace tembrix::browser {
namespace {

// A session bus that does not answer within this long is no reason to keep the program waiting:
// the environment is then left as it is.
constexpr int kCheckMilliseconds = 2000;

// The address as the web engine finds it: the environment, else the session bus's answer,
// which may name a bus whose socket has gone while the bus's launcher still runs. A launcher
// that does not run yet is not started for the question: the bus it will start is reachable,
// and starting it here would keep the program's start waiting for it.
std::string NamedAccessibilityBus() {
  if (const char* address = g_getenv("AT_SPI_BUS_ADDRESS"); address && *address) return address;
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!session) return {};
  GVariant* reply = g_dbus_connection_call_sync(
      session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCheckMilliseconds, nullptr, nullptr);
  g_object_unref(session);
  if (!reply) return {};
  const char* address = nullptr;
  g_variant_get(reply, "(&s)", &address);
  std::string named = address;
  g_variant_unref(reply);
  return named;
}

// The named bus tried: empty when it can be reached or none is named, else the line that says
// why not.
std::string WhyTheBusCannotBeReached() {
  const std::string address = NamedAccessibilityBus();
  if (address.empty()) return {};
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (bus) {
    g_object_unref(bus);
    return {};
  }
  g_autofree gchar* line = g_strdup_printf("无法连接辅助功能总线 %s（%s），网页不提供辅助功能。",
                                           address.c_str(), error->message);
  g_error_free(error);
  return line;
}

// The check's answer, read until the child closes its end or the time is up.
std::string ReadAnswer(int from, pid_t child) {
  std::string answer;
  const gint64 deadline = g_get_monotonic_time() + kCheckMilliseconds * G_TIME_SPAN_MILLISECOND;
  for (;;) {
    const gint64 left = (deadline - g_get_monotonic_time()) / G_TIME_SPAN_MILLISECOND;
    pollfd readable{.fd = from, .events = POLLIN, .revents = 0};
    const int ready = left > 0 ? poll(&readable, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      kill(child, SIGKILL);
      return {};
    }
    char buffer[512];
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return answer;
    answer.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

// D-Bus connections run a thread of their own, and the environment may only change while the
// program has none: the check talks to the buses from a child process and answers on a pipe.
void LeaveOutAnUnreachableAccessibilityBus() {
  int pipe[2];
  if (!g_unix_open_pipe(pipe, FD_CLOEXEC, nullptr)) return;
  const pid_t child = fork();
  if (child == 0) {
    close(pipe[0]);
    const std::string line = WhyTheBusCannotBeReached();
    if (write(pipe[1], line.data(), line.size()) < 0) _exit(1);
    _exit(0);
  }
  close(pipe[1]);
  const std::string line = child > 0 ? ReadAnswer(pipe[0], child) : std::string();
  close(pipe[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  if (line.empty()) return;
  ReportLine("%s", line.c_str());
  // An address without a socket to bind: the engine starts its pages without the bus.
  g_setenv("AT_SPI_BUS_ADDRESS", "disabled:", TRUE);
}

}  // namespace tembrix::browser
