#!/usr/bin/python3
"""Unlocks the login collection of the gnome-keyring on the session bus with its
password, as the desktop does when the user logs in again, without a prompt."""

import sys

from gi.repository import Gio, GLib

PASSWORD = sys.argv[1] if len(sys.argv) > 1 else "revlane-test"
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
# The session and the call share one connection: a session ends with its client.
_, session = bus.call_sync("org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                           "OpenSession", GLib.Variant("(sv)", ("plain", GLib.Variant("s", ""))),
                           GLib.VariantType("(vo)"), Gio.DBusCallFlags.NONE, 10000, None).unpack()
bus.call_sync("org.freedesktop.secrets", "/org/freedesktop/secrets",
              "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
              GLib.Variant("(o(oayays))", ("/org/freedesktop/secrets/collection/login",
                                           (session, b"", PASSWORD.encode(), "text/plain"))),
              None, Gio.DBusCallFlags.NONE, 10000, None)
