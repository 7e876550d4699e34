"""Stand-ins for the desktop services that hold off the screen saver, on a session bus.

    /usr/bin/python3 desktop_services.py SERVICE...

SERVICE is one of portal (xdg-desktop-portal's Inhibit), screensaver (org.freedesktop.ScreenSaver),
gnome (GNOME's session manager) or mate (MATE's). Each service is served as the desktop serves
it; every call, and every caller that leaves the bus while it holds an inhibition, is written to
standard output as one line of JSON. "ready" comes once every name is owned.

Runs with the system's Python, which has GLib's bindings (python3-gi).
"""

import json
import sys
import time

from gi.repository import Gio, GLib

PORTAL_XML = """<node>
  <interface name="org.freedesktop.portal.Inhibit">
    <method name="Inhibit">
      <arg type="s" name="window" direction="in"/><arg type="u" name="flags" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>"""
REQUEST_XML = """<node><interface name="org.freedesktop.portal.Request">
  <method name="Close"/></interface></node>"""
SCREENSAVER_XML = """<node><interface name="org.freedesktop.ScreenSaver">
  <method name="Inhibit">
    <arg type="s" name="application_name" direction="in"/>
    <arg type="s" name="reason_for_inhibit" direction="in"/>
    <arg type="u" name="cookie" direction="out"/>
  </method>
  <method name="UnInhibit"><arg type="u" name="cookie" direction="in"/></method>
</interface></node>"""
SESSION_MANAGER_XML = """<node><interface name="{name}">
  <method name="Inhibit">
    <arg type="s" name="app_id" direction="in"/><arg type="u" name="toplevel_xid" direction="in"/>
    <arg type="s" name="reason" direction="in"/><arg type="u" name="flags" direction="in"/>
    <arg type="u" name="inhibit_cookie" direction="out"/>
  </method>
  <method name="Uninhibit"><arg type="u" name="inhibit_cookie" direction="in"/></method>
</interface></node>"""

# Each service: its bus name, object paths and interface.
SERVICES = {
    "portal": ("org.freedesktop.portal.Desktop", ["/org/freedesktop/portal/desktop"], PORTAL_XML),
    "screensaver": ("org.freedesktop.ScreenSaver", ["/org/freedesktop/ScreenSaver", "/ScreenSaver"],
                    SCREENSAVER_XML),
    "gnome": ("org.gnome.SessionManager", ["/org/gnome/SessionManager"],
              SESSION_MANAGER_XML.format(name="org.gnome.SessionManager")),
    "mate": ("org.mate.SessionManager", ["/org/mate/SessionManager"],
             SESSION_MANAGER_XML.format(name="org.mate.SessionManager")),
}


def say(**what):
    print(json.dumps({"at": time.monotonic(), **what}), flush=True)


class Inhibitions:
    """The inhibitions held, by cookie or request path, with their callers; a caller that leaves
    the bus loses its inhibitions, as it does with the real services."""

    def __init__(self, connection):
        self.connection = connection
        self.held = {}  # key -> (service, sender)
        self.watches = {}  # sender -> watch id
        self.next_cookie = 1

    def add(self, key, service, sender):
        self.held[key] = (service, sender)
        if sender not in self.watches:
            self.watches[sender] = Gio.bus_watch_name_on_connection(
                self.connection, sender, Gio.BusNameWatcherFlags.NONE, None, self.vanished)

    def remove(self, key):
        return self.held.pop(key, None)

    def vanished(self, _connection, sender):
        for key, (service, owner) in list(self.held.items()):
            if owner == sender:
                del self.held[key]
                say(service=service, event="caller left", key=str(key), sender=sender)
        Gio.bus_unwatch_name(self.watches.pop(sender))


def serve(connection, services):
    inhibitions = Inhibitions(connection)
    requests = {}  # request path -> registration id

    def close_request(path):
        connection.unregister_object(requests.pop(path))
        inhibitions.remove(path)

    def on_call(connection, sender, path, interface, method, parameters, invocation, service):
        args = parameters.unpack()
        key = None
        if service == "portal" and method == "Inhibit":
            token = args[2].get("handle_token", f"t{inhibitions.next_cookie}")
            inhibitions.next_cookie += 1
            key = (f"/org/freedesktop/portal/desktop/request/"
                   f"{sender[1:].replace('.', '_')}/{token}")
            info = Gio.DBusNodeInfo.new_for_xml(REQUEST_XML).interfaces[0]
            requests[key] = connection.register_object(
                key, info, lambda *call: on_request(*call), None, None)
            inhibitions.add(key, service, sender)
            invocation.return_value(GLib.Variant("(o)", (key,)))
        elif method == "Inhibit":
            key = inhibitions.next_cookie
            inhibitions.next_cookie += 1
            inhibitions.add(key, service, sender)
            invocation.return_value(GLib.Variant("(u)", (key,)))
        elif method in ("UnInhibit", "Uninhibit"):
            key = args[0]
            inhibitions.remove(key)
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)
        say(service=service, method=method, args=args, key=str(key), sender=sender)

    def on_request(connection, sender, path, interface, method, parameters, invocation):
        close_request(path)
        say(service="portal", method=f"Request.{method}", args=[], key=path, sender=sender)
        invocation.return_value(None)

    def on_property(connection, sender, path, interface, name):
        return GLib.Variant("u", 3)

    for service in services:
        name, paths, xml = SERVICES[service]
        info = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
        for path in paths:
            connection.register_object(
                path, info,
                lambda *call, service=service: on_call(*call, service),
                on_property if service == "portal" else None, None)


def main():
    services = sys.argv[1:]
    if not services or any(s not in SERVICES for s in services):
        sys.exit(f"usage: desktop_services.py {{{'|'.join(SERVICES)}}}...")
    connection = Gio.bus_get_sync(Gio.BusType.SESSION)
    serve(connection, services)
    for service in services:
        reply = connection.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", GLib.Variant("(su)", (SERVICES[service][0], 4)),
            GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1)
        if reply.unpack()[0] != 1:
            sys.exit(f"could not own {SERVICES[service][0]}")
    say(event="ready", services=services)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
