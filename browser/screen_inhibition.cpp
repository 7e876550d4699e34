#include "browser/screen_inhibition.h"

#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>

#include <algorithm>
#include <iterator>

#include "host/report.h"

namespace tembrix::browser {
namespace {

// The name and reason the desktop shows beside the inhibition: the desktop entry's name, from
// which desktops take the program's name and icon.
constexpr char kApplication[] = "org.tembrix.Tembrix";
constexpr char kReason[] = "正在播放视频";

// NotHeld: nothing held. Engine: the page process holds it through the portal. Unavailable: the
// desktop offers no way; it is not asked again until the next time the screen is to stay on.
enum class Way { NotHeld, Engine, ScreenSaver, SessionManager, XServer, Unavailable };

// A desktop service that inhibits on request and hands back a cookie to let go with.
struct Service {
  const char* name;
  const char* path;
  const char* interface;
  const char* release;  // the method that lets go
};
constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr Service kScreenSaver{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                               "org.freedesktop.ScreenSaver", "UnInhibit"};
constexpr Service kSessionManagers[] = {
    {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager",
     "Uninhibit"},
    {"org.mate.SessionManager", "/org/mate/SessionManager", "org.mate.SessionManager", "Uninhibit"},
};
// The session managers' flag for "idle": the session is not marked idle, so nothing blanks.
constexpr guint32 kInhibitIdle = 8;

// What is asked for and what is held. While a request is on its way nothing else is started; its
// answer settles the difference.
struct Inhibition {
  bool wanted = false;
  bool asking = false;
  Way way = Way::NotHeld;
  const Service* service = nullptr;
  guint32 cookie = 0;
  unsigned long toplevel = 0;
};

Inhibition& TheInhibition() {
  static Inhibition inhibition;
  return inhibition;
}

GDBusConnection* TheSessionBus() {
  static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return bus;
}

Display* XDisplayOfScreen() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_xdisplay(display) : nullptr;
}

// The X server's own screen saver and power saving, suspended for this connection only: the
// server resumes them by itself when the program ends, however it ends.
bool SuspendXScreenSaver(bool suspend) {
  Display* display = XDisplayOfScreen();
  int event = 0, error = 0;
  if (!display || !XScreenSaverQueryExtension(display, &event, &error)) return false;
  XScreenSaverSuspend(display, suspend ? True : False);
  XFlush(display);
  return true;
}

void Settle();

void Settled(Way way, const Service* service = nullptr, guint32 cookie = 0) {
  Inhibition& held = TheInhibition();
  held.asking = false;
  held.way = way;
  held.service = service;
  held.cookie = cookie;
  Settle();
}

void HoldThroughXServer() {
  Settled(SuspendXScreenSaver(true) ? Way::XServer : Way::Unavailable);
}

void Inhibited(GObject* bus, GAsyncResult* result, gpointer service) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (!reply) {
    ReportLine("%s 未能阻止屏幕保护：%s", static_cast<const Service*>(service)->name,
               error->message);
    return HoldThroughXServer();
  }
  guint32 cookie = 0;
  g_variant_get(reply, "(u)", &cookie);
  const auto* asked = static_cast<const Service*>(service);
  Settled(asked == &kScreenSaver ? Way::ScreenSaver : Way::SessionManager, asked, cookie);
}

void Ask(const Service& service) {
  const Inhibition& held = TheInhibition();
  GVariant* arguments =
      &service == &kScreenSaver
          ? g_variant_new("(ss)", kApplication, kReason)
          : g_variant_new("(susu)", kApplication, static_cast<guint32>(held.toplevel), kReason,
                          kInhibitIdle);
  g_dbus_connection_call(TheSessionBus(), service.name, service.path, service.interface, "Inhibit",
                         arguments, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                         nullptr, Inhibited, const_cast<Service*>(&service));
}

// The names on the bus tell which way the desktop offers.
void ChooseWay(GObject* bus, GAsyncResult* result, gpointer) {
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  g_autofree const gchar** names = nullptr;
  if (reply) g_variant_get(reply, "(^a&s)", &names);
  auto owned = [&](const char* wanted) {
    for (const gchar** name = names; name && *name; ++name) {
      if (g_strcmp0(*name, wanted) == 0) return true;
    }
    return false;
  };
  if (owned(kPortal)) return Settled(Way::Engine);
  if (owned(kScreenSaver.name)) return Ask(kScreenSaver);
  const auto* manager = std::find_if(std::begin(kSessionManagers), std::end(kSessionManagers),
                                     [&](const Service& service) { return owned(service.name); });
  if (manager != std::end(kSessionManagers)) return Ask(*manager);
  HoldThroughXServer();
}

void Acquire() {
  TheInhibition().asking = true;
  if (!TheSessionBus()) return HoldThroughXServer();
  g_dbus_connection_call(TheSessionBus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "ListNames", nullptr, G_VARIANT_TYPE("(as)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, ChooseWay, nullptr);
}

void Release() {
  Inhibition& held = TheInhibition();
  if (held.way == Way::XServer) SuspendXScreenSaver(false);
  if (held.service) {
    g_dbus_connection_call(TheSessionBus(), held.service->name, held.service->path,
                           held.service->interface, held.service->release,
                           g_variant_new("(u)", held.cookie), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
    // Out at once: the program may be ending, and the service should hear it from us.
    g_dbus_connection_flush_sync(TheSessionBus(), nullptr, nullptr);
  }
  held = {.wanted = held.wanted, .toplevel = held.toplevel};
}

void Settle() {
  Inhibition& held = TheInhibition();
  if (held.asking) return;
  if (held.wanted && held.way == Way::NotHeld) return Acquire();
  if (!held.wanted && held.way != Way::NotHeld) Release();
}

}  // namespace

void HoldScreenOn(bool hold, unsigned long toplevel) {
  Inhibition& held = TheInhibition();
  held.wanted = hold;
  if (toplevel) held.toplevel = toplevel;
  Settle();
}

}  // namespace tembrix::browser
