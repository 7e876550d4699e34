#include "browser/accessibility_bus.h"

#include <gio/gio.h>

#include <string>

#include "host/report.h"

namespace tembrix::browser {
namespace {

// The address as the web engine finds it: the environment, else the session bus's answer,
// which may name a bus whose socket has gone while the bus's launcher still runs.
std::string NamedAccessibilityBus() {
  if (const char* address = g_getenv("AT_SPI_BUS_ADDRESS"); address && *address) return address;
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!session) return {};
  GVariant* reply = g_dbus_connection_call_sync(
      session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  g_object_unref(session);
  if (!reply) return {};
  const char* address = nullptr;
  g_variant_get(reply, "(&s)", &address);
  std::string named = address;
  g_variant_unref(reply);
  return named;
}

}  // namespace

void LeaveOutAnUnreachableAccessibilityBus() {
  const std::string address = NamedAccessibilityBus();
  if (address.empty()) return;
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (bus) {
    g_object_unref(bus);
    return;
  }
  ReportLine("无法连接辅助功能总线 %s（%s），网页不提供辅助功能。", address.c_str(),
             error->message);
  g_error_free(error);
  // An address without a socket to bind: the engine starts its pages without the bus.
  g_setenv("AT_SPI_BUS_ADDRESS", "disabled:", TRUE);
}

}  // namespace tembrix::browser
