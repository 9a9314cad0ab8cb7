#!/usr/bin/python3
"""A small X client for the desktop tests.

  map_probe.py barrier        maps a window, waits until the window manager has mapped
                              it, and exits: every map or unmap asked for earlier has
                              been handled by then.
  map_probe.py browser RECORD URL...
                              a test browser: appends "<pid> <startup id> <url>" lines
                              to RECORD ("-" without a startup id),
                              then shows a window titled "Test Browser" until ended.
                              GTK takes DESKTOP_STARTUP_ID from the launch context, as a
                              real browser does.
"""
import os
import sys

mode = sys.argv[1]
if mode == "browser":
    with open(sys.argv[2], "a") as record:
        for url in sys.argv[3:]:
            record.write("%d %s %s\n" % (os.getpid(), os.environ.get("DESKTOP_STARTUP_ID") or "-", url))

import gi  # noqa: E402

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

window = Gtk.Window(title="Test Browser" if mode == "browser" else "Map Probe")
window.set_default_size(320, 200)
window.connect("destroy", Gtk.main_quit)
if mode == "barrier":
    # Never takes the focus: a palette that hides on focus loss stays as it is.
    window.set_accept_focus(False)
    window.set_focus_on_map(False)
    window.set_type_hint(Gdk.WindowTypeHint.NOTIFICATION)
    window.move(0, 0)
    window.set_default_size(8, 8)
    window.connect("map-event", lambda *_: GLib.idle_add(Gtk.main_quit))
    GLib.timeout_add_seconds(20, Gtk.main_quit)
window.show_all()
Gtk.main()
