#!/usr/bin/python3
"""A notification server for tests: owns org.freedesktop.Notifications on the session
bus, records every Notify call and, on request, emits the signals a desktop's server
emits when the user acts on a notification.

Tests drive it through a second interface on the same object,
dev.revlane.test.NotificationServer:
  Calls() -> s                 every Notify call so far as a JSON array of
                               {"id", "app_name", "summary", "body", "actions": {key: label},
                                "hints": {name: value}, "timeout"}
  InvokeAction(u id, s key)    emits ActionInvoked(id, key), then NotificationClosed(id, 2)
  Dismiss(u id)                emits NotificationClosed(id, 2)
  Held() -> as                 the methods of the calls a hung server holds unanswered
  Release()                    answers the held calls; the server answers at once from then on

Options:
  --capabilities=a,b,...       what GetCapabilities answers (default: actions,body,body-markup)
  --hang                       a hung server: owns the name but holds every call to
                               org.freedesktop.Notifications unanswered until Release

It prints "ready" once it owns the name. Run it with Debian's /usr/bin/python3 (python3-gi).
"""

import argparse
import json

from gi.repository import Gio, GLib

BUS_NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"

INTROSPECTION = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/><arg direction="out" type="u"/>
    </method>
    <method name="CloseNotification"><arg direction="in" type="u"/></method>
    <method name="GetServerInformation">
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
  <interface name="dev.revlane.test.NotificationServer">
    <method name="Calls"><arg direction="out" type="s"/></method>
    <method name="InvokeAction"><arg direction="in" type="u"/><arg direction="in" type="s"/></method>
    <method name="Dismiss"><arg direction="in" type="u"/></method>
    <method name="Held"><arg direction="out" type="as"/></method>
    <method name="Release"/>
  </interface>
</node>
"""


class Server:
    def __init__(self, connection, capabilities, hang):
        self.connection = connection
        self.capabilities = capabilities
        self.hang = hang
        self.held = []
        self.calls = []
        self.next_id = 0

    def emit(self, name, args):
        self.connection.emit_signal(None, PATH, BUS_NAME, name, args)

    def on_call(self, connection, sender, path, interface, method, params, invocation):
        if interface == BUS_NAME and self.hang:
            self.held.append((method, params, invocation))
            return None
        return self.answer(method, params, invocation)

    def answer(self, method, params, invocation):
        args = params.unpack()
        if method == "GetCapabilities":
            return invocation.return_value(GLib.Variant("(as)", (self.capabilities,)))
        if method == "GetServerInformation":
            return invocation.return_value(GLib.Variant("(ssss)", ("revlane-test", "Revlane", "1", "1.2")))
        if method == "Notify":
            app_name, replaces_id, _icon, summary, body, actions, hints, timeout = args
            self.next_id += 1
            ident = replaces_id or self.next_id
            self.calls.append({
                "id": ident, "app_name": app_name, "summary": summary, "body": body,
                "actions": dict(zip(actions[0::2], actions[1::2])),
                "hints": {k: (v if isinstance(v, (str, int, float, bool)) else str(v)) for k, v in hints.items()},
                "timeout": timeout,
            })
            return invocation.return_value(GLib.Variant("(u)", (ident,)))
        if method == "CloseNotification":
            self.emit("NotificationClosed", GLib.Variant("(uu)", (args[0], 3)))
            return invocation.return_value(None)
        if method == "Calls":
            return invocation.return_value(GLib.Variant("(s)", (json.dumps(self.calls),)))
        if method == "InvokeAction":
            ident, key = args
            self.emit("ActionInvoked", GLib.Variant("(us)", (ident, key)))
            self.emit("NotificationClosed", GLib.Variant("(uu)", (ident, 2)))
            return invocation.return_value(None)
        if method == "Dismiss":
            self.emit("NotificationClosed", GLib.Variant("(uu)", (args[0], 2)))
            return invocation.return_value(None)
        if method == "Held":
            return invocation.return_value(GLib.Variant("(as)", ([held[0] for held in self.held],)))
        if method == "Release":
            self.hang = False
            held, self.held = self.held, []
            for held_method, held_params, held_invocation in held:
                self.answer(held_method, held_params, held_invocation)
            return invocation.return_value(None)
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--capabilities", default="actions,body,body-markup")
    parser.add_argument("--hang", action="store_true")
    options = parser.parse_args()
    loop = GLib.MainLoop()
    node = Gio.DBusNodeInfo.new_for_xml(INTROSPECTION)
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    server = Server(connection, [c for c in options.capabilities.split(",") if c], options.hang)
    for interface in node.interfaces:
        connection.register_object(PATH, interface, server.on_call, None, None)

    def acquired(*_):
        print("ready", flush=True)

    def lost(_connection, _name):
        # Queued behind an owner that is going away (a server of an earlier test whose
        # disconnection the bus has not processed yet): "ready" follows once acquired.
        # Also called when the bus goes away at the end.
        pass

    Gio.bus_own_name_on_connection(connection, BUS_NAME, Gio.BusNameOwnerFlags.NONE, acquired, lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
