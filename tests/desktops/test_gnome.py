"""Revlane on GNOME Shell 43 (Wayland, headless), as Debian 12's default desktop has it: no
GlobalShortcuts portal, no tray unless the AppIndicator extension is enabled, new windows
placed by mutter. The installed program, keys through mutter's RemoteDesktop, the shell's
own record of its windows and its screenshots (compositor_sessions.GnomeSession).
"""
import ast
import os
import unittest

from compositor_sessions import GnomeSession
from suite_case import (FILTER_TEXT, FILTERED_PULL_REQUEST, OTHER_WINDOW, PALETTE, TOKEN, DesktopCase, wait_until)

MEDIA_KEYS = "org.gnome.settings-daemon.plugins.media-keys"
CUSTOM_KEYBINDING = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding"
KEYBINDINGS_PATH = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/"
APPINDICATOR = "ubuntu-appindicators@ubuntu.com"
SETUP_BUTTON = "Set up Super+G in GNOME"


class GnomeCase(DesktopCase):
    session_class = GnomeSession

    def custom_keybindings(self):
        """GNOME's custom shortcuts, as (path, name, command, binding)."""
        paths = ast.literal_eval(self.desktop.gsettings("get", MEDIA_KEYS, "custom-keybindings").replace("@as ", ""))
        found = []
        for path in paths:
            schema = "%s:%s" % (CUSTOM_KEYBINDING, path)
            found.append((path,) + tuple(ast.literal_eval(self.desktop.gsettings("get", schema, key))
                                         for key in ("name", "command", "binding")))
        return found

    def bind_custom_shortcut(self, name, command, binding, slot):
        """A custom shortcut, written where GNOME's keyboard settings write one."""
        path = "%scustom%d/" % (KEYBINDINGS_PATH, slot)
        paths = [entry[0] for entry in self.custom_keybindings()] + [path]
        self.desktop.gsettings("set", MEDIA_KEYS, "custom-keybindings", repr(paths))
        schema = "%s:%s" % (CUSTOM_KEYBINDING, path)
        for key, value in (("name", name), ("command", command), ("binding", binding)):
            self.desktop.gsettings("set", schema, key, repr(value))

    def show_palette_with_super_g(self):
        # A user waits for the app to be there; its hidden palette has asked for the home page.
        self.assertTrue(wait_until(lambda: self.operations("Homepage"), timeout=60), "the palette's page never loaded")
        self.desktop.keys("super+g")
        palette = self.shown(PALETTE)
        self.assert_focused(PALETTE)
        return palette

    def check_palette_from_super_g(self):
        """Super+G shows the palette focused and centred; Escape hides it; shown again,
        typing filters it, and Enter opens the one pull request left. (Escape right after
        an open could find the typed text still there, which it clears: the palette goes
        back home a moment after opening.)"""
        with self.step("super-g-shows-palette-focused-centred"):
            palette = self.show_palette_with_super_g()
            self.assert_centred(palette)
        with self.step("escape-hides"):
            self.desktop.keys("Escape")
            self.assert_gone(PALETTE)
        with self.step("typing-filters"):
            self.desktop.keys("super+g")
            self.shown(PALETTE)
            self.assert_focused(PALETTE)
            self.desktop.type(FILTER_TEXT)
            self.desktop.keys("Return")
            self.assertEqual(self.wait_opened(1), FILTERED_PULL_REQUEST)


class Setup(GnomeCase):
    def test_a_pasted_token_signs_in(self):
        self.start()
        with self.step("setup-window"):
            self.shown("Welcome to Revlane")
            self.assert_focused("Welcome to Revlane")
        with self.step("configure-via-pat"):
            # The first stop is "Login with GitHub", the second "Configure via PAT".
            self.desktop.keys("Tab", "Tab", "Return")
        with self.step("paste-token"):
            self.desktop.paste(TOKEN)
            self.desktop.keys("Return")
            self.assertEqual(wait_until(self.stored_token, timeout=30), TOKEN, "the token was not stored")
            used = [r for r in self.operations("UserProfile")
                    if any(k.lower() == "authorization" and v == "Bearer " + TOKEN for k, v in r["headers"])]
            self.assertTrue(used, "the pasted token was not used with GitHub")
        with self.step("palette-loaded-hidden"):
            self.assert_palette_hidden_after_loading()


class Shortcut(GnomeCase):
    def test_super_g_bound_in_gnome_shows_the_palette(self):
        """Bound as the README tells a user of GNOME 43 to bind it today."""
        self.start(token=TOKEN)
        self.bind_custom_shortcut("Revlane", "revlane", "<Super>g", slot=0)
        self.check_palette_from_super_g()

    def test_the_setup_button_binds_super_g(self):
        self.start(token=TOKEN)
        # Someone's own shortcut, which the setup keeps.
        self.bind_custom_shortcut("Terminal", "x-terminal-emulator", "<Ctrl><Alt>t", slot=0)
        with self.step("settings"):
            done = self.launch("--settings")
            self.assertEqual(done.returncode, 0, done.stderr)
            self.shown("Settings")
            self.assert_focused("Settings")
        with self.step("set-up-super-g"):
            # The button is the last control of the General tab: Shift+Tab from a fresh
            # window reaches it (Tab would stop in the shortcut's recorder, which takes keys).
            self.desktop.keys("shift+Tab", "Return")

            def ours():
                return [b for b in self.custom_keybindings() if os.path.basename(b[2]) == "revlane"]
            self.assertTrue(wait_until(ours, timeout=20), "%r added no custom shortcut; GNOME has %s"
                            % (SETUP_BUTTON, self.custom_keybindings()))
            self.assertEqual([b[3] for b in ours()], ["<Super>g"])
            self.assertIn(("Terminal", "x-terminal-emulator", "<Ctrl><Alt>t"),
                          [b[1:] for b in self.custom_keybindings()])
            self.desktop.keys("Escape")
        self.check_palette_from_super_g()


class Placement(GnomeCase):
    def test_over_another_programs_window_the_palette_is_centred_on_the_monitor(self):
        """The palette asks mutter to centre it as a dialog: with another program's window
        focused in a corner, it still comes in the middle of the monitor, not over that
        window, and the user is back in their window when it hides."""
        self.start(token=TOKEN)
        self.assert_palette_hidden_after_loading()
        with self.step("another-window-focused-in-a-corner"):
            self.other_window()
            # Mutter puts a first window in the middle, where it and the monitor share a
            # centre: moved as a user drags it, it is off the middle.
            moved = self.desktop.eval("""(() => {
                const w = global.get_window_actors().map(a => a.meta_window).find(w => w.get_title() === %r);
                const area = w.get_work_area_current_monitor();
                w.move_frame(true, area.x, area.y);
                return 'moved'; })()""" % OTHER_WINDOW)
            self.assertEqual(moved, "moved")
            other = wait_until(lambda: [w for w in self.desktop.windows(OTHER_WINDOW)
                                        if (w["frame"]["x"], w["frame"]["y"]) == (0, self.desktop.monitor()[1]["y"])],
                               timeout=15)
            self.assertTrue(other, "the other window did not move: %s" % self.desktop.windows(OTHER_WINDOW))
            other = other[0]
        with self.step("launcher-shows-palette-centred"):
            done = self.launch()
            self.assertEqual(done.returncode, 0, done.stderr)
            palette = self.shown(PALETTE)
            self.assert_focused(PALETTE)
            self.assert_centred(palette)
        with self.step("escape-returns-to-the-other-window"):
            self.escape_back_to_other_window()
            self.assertEqual(self.shown(OTHER_WINDOW)["frame"], other["frame"], "the other window moved")


class WithoutTray(GnomeCase):
    def launch_action(self, name):
        """Starts the desktop entry's action called `name`, as the shell's app menu does."""
        return self.desktop.eval("""
            (() => {
              const app = imports.gi.Shell.AppSystem.get_default().lookup_app('dev.revlane.app.desktop');
              if (!app) return 'no app';
              const info = app.get_app_info();
              const action = info.list_actions().find(a => info.get_action_name(a) === %r);
              if (!action) return 'the desktop entry has no action ' + %r + ', only ' + JSON.stringify(info.list_actions());
              app.launch_action(action, global.get_current_time(), -1);
              return 'launched';
            })()""" % (name, name))

    def test_the_desktop_entry_actions_open_settings_and_quit(self):
        app = self.start(token=TOKEN)
        self.assert_palette_hidden_after_loading()
        with self.step("settings-action"):
            self.assertEqual(self.launch_action("Settings"), "launched")
            self.shown("Settings")
            self.assert_focused("Settings")
        with self.step("quit-action"):
            self.assertEqual(self.launch_action("Quit"), "launched")
            self.assertEqual(wait_until(lambda: app.process.poll() is not None, timeout=20) and app.process.returncode,
                             0, "the program did not quit")


class WithAppIndicator(GnomeCase):
    session_options = {"extensions": [APPINDICATOR]}

    # The program's item, as the extension shows it in the top bar.
    INDICATOR_JS = "Object.values(Main.panel.statusArea).find(b => b._indicator && b._indicator.id === 'revlane')"

    def menu_labels(self):
        """The entries of the program's menu in the top bar; None while it has no icon there."""
        return self.desktop.eval("""(() => { const b = %s;
            return b ? b.menu._getMenuItems().map(i => i.label ? i.label.text : null) : null; })()"""
                                 % self.INDICATOR_JS)

    def test_the_tray_menu_opens_settings(self):
        self.start(token=TOKEN)
        with self.step("icon-in-top-bar"):
            # The extension fills the menu once it has read the item's menu over D-Bus.
            self.assertTrue(wait_until(lambda: "Settings" in (self.menu_labels() or []), timeout=60),
                            "the top bar shows no menu with Settings for the program: %s" % self.menu_labels())
        with self.step("menu-open"):
            labels = self.desktop.eval("""(() => { const b = %s; b.menu.open();
                return b.menu._getMenuItems().map(i => i.label ? i.label.text : null); })()""" % self.INDICATOR_JS)
            self.assertIn("Settings", labels)
            self.assertIn("Quit Revlane", labels)
        with self.step("settings-chosen"):
            # The menu entry activated as a click activates it: the extension tells the
            # program over its menu's D-Bus interface.
            self.desktop.eval("""(() => { const b = %s;
                const item = b.menu._getMenuItems().find(i => i.label && i.label.text === 'Settings');
                const Clutter = imports.gi.Clutter;
                item.activate(Clutter.Event.new(Clutter.EventType.BUTTON_RELEASE)); })()""" % self.INDICATOR_JS)
            self.shown("Settings")
            self.assert_focused("Settings")


if __name__ == "__main__":
    unittest.main(verbosity=2)
