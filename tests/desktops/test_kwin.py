"""Revlane on KDE Plasma's compositor, KWin 5.27 (Wayland, virtual), with the real
xdg-desktop-portal and its KDE back end and kglobalaccel: the global shortcut goes through
the portal. The installed program, keys through KWin's fake-input protocol, KWin's own
record of its windows (a KWin script) and its screenshots (compositor_sessions.KwinSession).
"""
import json
import os
import subprocess
import unittest

from gi.repository import GLib

from compositor_sessions import HERE, KwinSession, end, qt_keys
from suite_case import PALETTE, TOKEN, DesktopCase, wait_until

TRAY_WATCHER = os.path.join(HERE, "..", "desktop", "dbus_standins.py")
# From a freshly shown Settings window: the four tabs, "Launch on login", then the
# shortcut's recorder.
TABS_TO_RECORDER = 6


class KwinCase(DesktopCase):
    session_class = KwinSession

    def bound_keys(self):
        """The keys kglobalaccel holds, by component and action. Plasma binds neither
        Meta+G nor Ctrl+Alt+K itself: a component that holds one is the program's."""
        return {(component, action): keys for component, action, _name, keys in self.desktop.global_shortcuts()
                if any(keys)}

    def assert_bound(self, chord, timeout=30):
        wanted = qt_keys(chord)
        found = wait_until(lambda: [k for k, keys in self.bound_keys().items() if wanted in keys], timeout=timeout,
                           interval=0.5)
        self.assertTrue(found, "the desktop holds no %s for the program; the components other than KWin's hold %s"
                        % (chord, {k: v for k, v in self.bound_keys().items() if k[0] != "kwin"}))

    def show_palette(self, chord):
        self.assertTrue(wait_until(lambda: self.operations("Homepage"), timeout=60), "the palette's page never loaded")
        self.desktop.keys(chord)
        palette = self.shown(PALETTE)
        self.assert_focused(PALETTE)
        return palette


class Palette(KwinCase):
    def test_meta_g_shows_the_palette_centred_without_a_title_bar(self):
        self.start(token=TOKEN)
        with self.step("shortcut-bound"):
            self.assert_bound("meta+g")
        with self.step("meta-g-shows-palette"):
            palette = self.show_palette("meta+g")
        with self.step("no-title-bar"):
            # KWin's frame holds the title bar it draws above the client's buffer; a client
            # that draws its own frame has a buffer as large as the frame or larger (its
            # shadows).
            frame, buffer = palette["frame"], palette["buffer"]
            self.assertTrue(frame["y"] >= buffer["y"]
                            and frame["y"] + frame["height"] <= buffer["y"] + buffer["height"],
                            "KWin draws a title bar on the palette: its frame is %s, the palette's own buffer %s"
                            % (frame, buffer))
        with self.step("centred"):
            self.assert_centred(palette)
        with self.step("escape-hides"):
            self.desktop.keys("Escape")
            self.assert_gone(PALETTE)


class StrictFocus(KwinSession):
    """KWin told to prevent focus stealing as strictly as it can (System Settings →
    Window Management → Focus stealing prevention: Extreme)."""

    def prepare(self):
        super().prepare()
        with open(os.path.join(self.home, ".config", "kwinrc"), "a") as f:
            f.write("[Windows]\nFocusStealingPreventionLevel=4\n")


class Activation(KwinCase):
    session_class = StrictFocus

    def test_launched_from_another_window_the_palette_takes_the_focus_with_its_token(self):
        self.start(token=TOKEN)
        self.assert_palette_hidden_after_loading()
        with self.step("another-window-focused"):
            self.other_window()
        with self.step("launched-with-a-token"):
            self.launch_from_other_window()
            # The launcher hands the token KWin gave the other window to the running program.
            line = self.app.wait_line("the launch came with the activation token", timeout=30)
            self.assertRegex(line, r"activation token kwin-\d+$")
            self.shown(PALETTE)
            self.assert_focused(PALETTE)
        with self.step("escape-returns-to-the-other-window"):
            self.escape_back_to_other_window()


class Rebind(KwinCase):
    def before_program(self):
        # Plasma's tray host, as far as the program sees it: the StatusNotifierWatcher.
        self.watcher = subprocess.Popen(["/usr/bin/python3", TRAY_WATCHER, "sni_watcher"], env=self.desktop.base_env(),
                                        stdout=subprocess.PIPE, text=True)
        self.addCleanup(end, self.watcher)
        self.assertEqual(self.watcher.stdout.readline().strip(), "ready")

    def tray_click(self, label):
        """Chooses `label` in the tray item's menu, as the tray host does."""
        bus = self.desktop.bus

        def items():
            (text,) = bus.call("org.kde.StatusNotifierWatcher", "/dev/revlane/Test", "dev.revlane.Test.Control", "State",
                               None, "(s)")
            return json.loads(text)["items"]
        registered = wait_until(items, timeout=30)
        self.assertTrue(registered, "the tray item did not register")
        item = registered[-1]
        (menu,) = bus.call(item["sender"], item["path"], "org.freedesktop.DBus.Properties", "Get",
                           GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")), "(v)")
        _revision, layout = bus.call(item["sender"], menu, "com.canonical.dbusmenu", "GetLayout",
                                     GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        ids = [child[0] for child in layout[2] if child[1].get("label") == label]
        self.assertEqual(len(ids), 1, "no single %r entry in the tray menu: %s" % (label, layout))
        bus.call(item["sender"], menu, "com.canonical.dbusmenu", "Event",
                 GLib.Variant("(isvu)", (ids[0], "clicked", GLib.Variant("s", ""), 0)))

    def test_a_rebind_moves_the_shortcut(self):
        self.start(token=TOKEN)
        with self.step("meta-g-bound"):
            self.assert_bound("meta+g")
        with self.step("settings"):
            self.tray_click("Settings")
            self.shown("Settings")
            self.assert_focused("Settings")
        with self.step("record-ctrl-alt-k"):
            self.desktop.keys(*["Tab"] * TABS_TO_RECORDER, "ctrl+alt+k", "Return")
            self.assert_bound("ctrl+alt+k")
            self.assertFalse([k for k, keys in self.bound_keys().items() if qt_keys("meta+g") in keys],
                             "Meta+G is still bound: %s" % self.bound_keys())
        with self.step("ctrl-alt-k-shows-palette"):
            self.show_palette("ctrl+alt+k")


if __name__ == "__main__":
    unittest.main(verbosity=2)
