#!/usr/bin/python3
"""Carries the demo's notifications from its private session bus to the user's own
notification server, and the user's clicks back.

The demo runs Revlane on a bus of its own so that the user's keyring and a running
Revlane stay out of reach; that bus has no notification server. This relay owns
org.freedesktop.Notifications there, hands every call to the server on the bus
named by REVLANE_DEMO_USER_BUS, and repeats the server's signals (ActionInvoked,
NotificationClosed, ...) for the notifications it relayed. It offers the interface
that server describes, so whatever that server supports is relayed as it is.

It prints "ready" once it owns the name. Run it with Debian's /usr/bin/python3 (python3-gi).
"""

import os
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"

def main():
    address = os.environ.get("REVLANE_DEMO_USER_BUS", "")
    if not address:
        print("no user session bus to relay to", file=sys.stderr)
        return 1
    user_bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    private_bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    description = user_bus.call_sync(NAME, PATH, "org.freedesktop.DBus.Introspectable", "Introspect", None,
                                     GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE, 10000, None).unpack()[0]
    notifications = Gio.DBusNodeInfo.new_for_xml(description).lookup_interface(NAME)
    relayed = set()
    loop = GLib.MainLoop()

    def forward_call(connection, sender, path, interface, method, parameters, invocation):
        def done(bus, result):
            try:
                reply = bus.call_finish(result)
            except GLib.Error as error:
                invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed", error.message)
                return
            if method == "Notify":
                relayed.add(reply.unpack()[0])
            invocation.return_value(reply)

        reply_type = "(" + "".join(arg.signature for arg in notifications.lookup_method(method).out_args) + ")"
        user_bus.call(NAME, PATH, NAME, method, parameters, GLib.VariantType.new(reply_type),
                      Gio.DBusCallFlags.NONE, -1, None, done)

    def forward_signal(connection, sender, path, interface, signal, parameters):
        notification = parameters.unpack()[0]
        if notification not in relayed:
            return  # another program's notification
        if signal == "NotificationClosed":
            relayed.discard(notification)
        private_bus.emit_signal(None, PATH, interface, signal, parameters)

    # Any sender: a well-known name as sender is matched unreliably on the client side.
    user_bus.signal_subscribe(None, NAME, None, PATH, None, Gio.DBusSignalFlags.NONE, forward_signal)
    private_bus.register_object(PATH, notifications, forward_call, None, None)

    def acquired(connection, name):
        print("ready", flush=True)

    Gio.bus_own_name_on_connection(private_bus, NAME, Gio.BusNameOwnerFlags.NONE, acquired,
                                   lambda *args: loop.quit())
    user_bus.connect("closed", lambda *args: loop.quit())
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
