"""End-to-end tests of the ways in to the app: the global shortcut on X11 (pressed with
XTest), the Wayland portal's global shortcuts (a stand-in portal on the private bus),
the tray (a stand-in StatusNotifierWatcher that sees the item register, with the menu
clicked through com.canonical.dbusmenu) and the desktop entry's files."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

import desktop_harness  # noqa: E402
from desktop_harness import setUpModule, stored_token, tearDownModule  # noqa: E402,F401
from desktop_harness import App, Display, DisplayTestCase, GithubStandin, NotificationServer, Session, clear_token, start_keyring, stop, store_token, wait_until  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
GRAB = os.environ.get("REVLANE_GRAB", os.path.join(os.path.dirname(desktop_harness.APP), "revlane-test-keyboard-grab"))
REFUSED = "unable to register global shortcut: cmd+G is already taken by another application"



def bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(name, path, iface, method, args=None, reply_type=None):
    reply = bus().call_sync(name, path, iface, method, args, GLib.VariantType(reply_type) if reply_type else None,
                            Gio.DBusCallFlags.NONE, 10000, None)
    return reply.unpack() if reply is not None else None


class StandIn:
    """One of dbus_standins.py's services, in its own process on this session bus."""

    def __init__(self, kind, name, *behaviour):
        self.name = name
        self.process = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "dbus_standins.py"), kind, *behaviour],
                                        stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "ready"

    def state(self):
        (text,) = call(self.name, "/dev/revlane/Test", "dev.revlane.Test.Control", "State", None, "(s)")
        return json.loads(text)

    def control(self, method, shortcut_id):
        call(self.name, "/dev/revlane/Test", "dev.revlane.Test.Control", method, GLib.Variant("(s)", (shortcut_id,)))

    def close(self):
        stop(self.process)


def wait_bound(test, portal, trigger):
    """The portal's state once its latest open session has `trigger` bound."""
    def find():
        state = portal.state()
        latest = state["latest"]
        if latest and state["sessions"][latest]["open"] and state["sessions"][latest]["shortcuts"]:
            if state["sessions"][latest]["shortcuts"][0][1] == trigger:
                return state
        return None
    state = wait_until(find, timeout=20)
    test.assertTrue(state, "%s was not bound: %s" % (trigger, portal.state()))
    return state


class DesktopCase(DisplayTestCase):
    def setUp(self):
        clear_token()
        self.addCleanup(clear_token)

    def start(self, token=True, page_config=None, settings_file=None, extra_env=None, real_page=False):
        if token:
            store_token()
        session = Session(self.display, page_config=page_config, settings_file=settings_file, real_page=real_page)
        self.addCleanup(session.close)
        app = App(session, extra_env=extra_env)
        self.refuse_criticals(app)
        self.addCleanup(app.close)
        return app

    def restart(self, app, page_config=None):
        """The program started again on the same HOME, keyring and display, with the test
        page in `page_config`'s mode."""
        app.close()
        self.assertTrue(wait_until(lambda: not self.display.window_ids("Revlane")), "the first program's palette stayed")
        with open(os.path.join(app.session.ui_dir, "test-config.js"), "w") as f:
            f.write("window.revlaneTest = %s;\n" % json.dumps(page_config or {}))
        again = App(app.session)
        self.refuse_criticals(again)
        self.addCleanup(again.close)
        return again

    def another_program_holds_super_g(self):
        holder = subprocess.Popen([GRAB, "hold-super-g"], env=self.display.env(), stdout=subprocess.PIPE, text=True)
        self.addCleanup(stop, holder)
        self.assertEqual(holder.stdout.readline().strip(), "holding")

    def palette(self):
        ids = wait_until(lambda: self.display.window_ids("Revlane"), timeout=10)
        self.assertTrue(ids, "no palette window")
        return ids[-1]

    def assert_shown(self, window):
        # The first show after start draws the page for the first time: slow on a loaded machine.
        self.assertTrue(wait_until(lambda: self.display.is_viewable(window), timeout=30), "the palette is not shown")
        self.assertTrue(wait_until(lambda: self.display.active_window() == window, timeout=30),
                        "the palette has no focus" + self.display.window_manager_gone())

    def hide_by_clicking_elsewhere(self, window):
        self.display.x(["xdotool", "mousemove", "40", "40", "click", "1"])
        self.assertTrue(wait_until(lambda: not self.display.is_viewable(window)), "the palette did not hide")

    def key(self, *argv):
        self.display.x(["xdotool", *argv])

    @staticmethod
    def presses(app, shortcut):
        return sum("Hotkey -> %s pressed" % shortcut in line for line in app.output())


class X11ShortcutTest(DesktopCase):
    def test_the_hidden_palette_draws_once_unseen_and_the_first_press_shows_it(self):
        self.other_window()
        other = wait_until(self.display.active_window)
        app = self.start()
        width, height = 1280, 800

        def geometry(window):
            info = self.display.x(["xwininfo", "-id", str(window)])
            if "IsViewable" not in info:
                return None
            value = lambda key: int(info.split(key + ":")[1].split()[0])
            return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"))

        def watch():
            # While the palette draws itself once, nothing of it is on the screen and
            # the focus stays where it was.
            for window in self.display.window_ids("Revlane"):
                shown = geometry(window)
                if shown:
                    x, y, w, h = shown
                    self.assertFalse(x < width and y < height and x + w > 0 and y + h > 0,
                                     "the palette appeared on the screen at start: %s" % (shown,))
            self.assertEqual(self.display.active_window(), other, "the palette took the focus at start")
            return any("Window 'Main' drew its page once, hidden" in line for line in app.output())

        self.assertTrue(wait_until(watch, timeout=60, interval=0.02),
                        "the palette never drew itself:\n" + "\n".join(app.output()[-30:]))
        # The page saw itself shown (from its start, or once it loaded) and hidden again
        # before any press.
        def seen():
            states = app.visibility_states()
            return states[:1] == ["visible"] and states[1:2] == ["hidden"] or states[:3] == ["hidden", "visible", "hidden"]
        self.assertTrue(wait_until(seen), "the page was never drawn before the first press: %s %s" % (
            app.reports("loaded"), app.reports("visibility")))
        window = self.palette()
        self.display.barrier()
        self.assertFalse(self.display.is_viewable(window), "the palette stayed mapped after drawing itself")
        self.assertEqual(self.display.active_window(), other)

        # The user was just working in the other window; the press still brings the
        # palette up with the focus, and it is mapped with the press's time, not the
        # "never focus me" 0 that drawing it unseen left behind.
        self.display.x(["xdotool", "mousemove", "40", "40", "click", "1"])
        self.key("key", "super+g")
        self.assert_shown(window)
        user_time = self.display.x(["xprop", "-id", str(window), "_NET_WM_USER_TIME"])
        self.assertRegex(user_time, r"= [1-9][0-9]*$")
        x, y, w, h = geometry(window)
        self.assertTrue(0 <= x and x + w <= width and 0 <= y and y + h <= height, (x, y, w, h))
        self.assertEqual(len(app.reports("loaded")), 1, "the page was reloaded")

    def test_a_press_while_the_palette_draws_itself_unseen_shows_it_with_the_focus(self):
        self.other_window()
        # The page takes 8 s to load, so the press comes while the palette is still
        # mapped off-screen, waiting to draw it.
        app = self.start(page_config={"mode": "observe", "busyMs": 8000})
        app.wait_line("Window 'Main' mapped off-screen to draw its page once")
        self.display.x(["xdotool", "mousemove", "40", "40", "click", "1"])
        self.key("key", "super+g")
        window = self.palette()
        self.assert_shown(window)
        app.wait_report("loaded", timeout=60)
        self.assertFalse(any("drew its page once, hidden" in line for line in app.output()),
                         "the press came only after the hidden drawing")
        self.display.barrier()
        self.assertTrue(self.display.is_viewable(window), "the palette hid once its page loaded")
        self.assertEqual(self.display.active_window(), window)

    def test_the_press_shows_the_palette_and_the_release_does_nothing(self):
        app = self.start()
        app.wait_report("done", view="palette")
        self.other_window()
        self.key("key", "super+g")
        window = self.palette()
        self.assert_shown(window)
        self.hide_by_clicking_elsewhere(window)

        # Held down: the palette shows on the press. Super is let go first, as people do;
        # hidden meanwhile, the palette stays hidden when G is let go.
        self.addCleanup(self.key, "keyup", "g", "keyup", "super")
        self.key("keydown", "super+g")
        self.assert_shown(window)
        self.key("keyup", "super")
        self.hide_by_clicking_elsewhere(window)
        released = len([line for line in app.output() if "Hotkey -> cmd+G released" in line])
        self.key("keyup", "g")
        app.wait_line("Hotkey -> cmd+G released", count=released + 1)
        # The handler has run; any window it showed has been mapped once the X server and
        # the window manager are past the barrier.
        self.display.barrier()
        self.assertFalse(self.display.is_viewable(window), "the release showed the palette")
        self.assertEqual(len(app.reports("loaded")), 1, "the page was reloaded")

    def test_the_shortcut_works_with_numlock_and_capslock_on(self):
        app = self.start()
        app.wait_report("done", view="palette")
        self.other_window()
        self.key("key", "Num_Lock", "key", "Caps_Lock")
        self.addCleanup(self.key, "key", "Num_Lock", "key", "Caps_Lock")
        self.key("key", "super+g")
        window = self.palette()
        self.assert_shown(window)
        # Other modifiers with the same key are another combination.
        self.hide_by_clicking_elsewhere(window)
        # X delivers keys in order: once the Super+G that follows has been handled, a
        # Shift+Super+G that fired would have been handled before it.
        before = self.presses(app, "cmd+G")
        self.key("key", "shift+super+g", "key", "super+g")
        app.wait_line("Hotkey -> cmd+G pressed", count=before + 1)
        self.display.barrier()
        self.assertEqual(self.presses(app, "cmd+G"), before + 1, "shift+super+g showed the palette")

    def test_a_recorded_shortcut_moves_the_grab_and_is_the_one_of_the_next_start(self):
        settings = {"theme": "system", "globalShortcut": "cmd+G", "autoUpdate": True, "displayRateLimit": False,
                    "monitorPullRequests": True, "monitorInterval": 20}
        app = self.start(settings_file=json.dumps(settings, indent=2), page_config={
            "mode": "calls", "calls": [["replace_global_shortcut", {"params": "shift+cmd+K"}],
                                       ["get_settings", {}]]})
        replies = wait_until(lambda: len(app.reports("call")) >= 2 and app.reports("call"))
        self.assertEqual(replies[0], dict(replies[0], name="replace_global_shortcut", ok=None))
        self.assertEqual(replies[1]["ok"]["globalShortcut"], "shift+cmd+K")
        self.other_window()
        # Keys arrive in order: once Shift+Super+K has been handled, Super+G was handled first.
        self.key("key", "super+g", "key", "shift+super+k")
        app.wait_line("Hotkey -> shift+cmd+K pressed")
        self.assertEqual(self.presses(app, "cmd+G"), 0, "cmd+G still shows the palette")
        self.assert_shown(self.palette())
        path = os.path.join(app.session.home, ".config", "revlane", "settings.json")
        with open(path) as f:
            self.assertEqual(f.read(), json.dumps(dict(settings, globalShortcut="shift+cmd+K"), indent=2))

        # After a restart (a reboot, a log-in) the recorded shortcut is the one that works.
        again = self.restart(app)
        again.wait_report("done", view="palette")
        self.key("key", "super+g", "key", "shift+super+k")
        again.wait_line("Hotkey -> shift+cmd+K pressed")
        self.assertEqual(self.presses(again, "cmd+G"), 0, "the old shortcut came back with the restart")
        self.assert_shown(self.palette())

    def test_a_layout_change_moves_the_grab_to_the_keys_new_place(self):
        app = self.start()
        app.wait_report("done", view="palette")
        self.other_window()
        # In Dvorak, G is where U is in US English: another key code.
        self.display.x(["setxkbmap", "-layout", "us", "-variant", "dvorak"])
        self.addCleanup(self.display.x, ["setxkbmap", "-layout", "us"])
        self.assertIn("keycode  30 = g G", self.display.x(["xmodmap", "-pke"]))
        app.wait_line("Hotkey -> cmd+G grabbed again at key code 30")
        self.key("key", "super+g")
        self.assert_shown(self.palette())

    def test_the_shortcut_works_with_scrolllock_on(self):
        # ScrollLock is a modifier only where the layout makes it one, as here.
        self.display.x(["xmodmap", "-e", "add mod3 = Scroll_Lock"])
        self.addCleanup(self.display.x, ["xmodmap", "-e", "remove mod3 = Scroll_Lock"])
        app = self.start()
        app.wait_report("done", view="palette")
        self.other_window()
        self.key("key", "Scroll_Lock")
        self.addCleanup(self.key, "key", "Scroll_Lock")
        self.assertIn("Scroll Lock: on", self.display.x(["xset", "q"]))
        self.key("key", "super+g")
        self.assert_shown(self.palette())

    def test_a_shortcut_another_program_holds_leaves_the_app_running_and_tells_the_user_once(self):
        notifications = NotificationServer()
        self.addCleanup(notifications.close)
        self.another_program_holds_super_g()
        app = self.start()
        app.wait_line(REFUSED)
        app.wait_report("done", view="palette")
        self.assertIsNone(app.process.poll(), "the program stopped")
        told = wait_until(lambda: [c for c in notifications.calls() if c["body"] == REFUSED])
        self.assertEqual([(c["summary"], c["body"]) for c in told], [("Revlane", REFUSED)])
        # The palette is still reachable: a second launch shows it.
        self.other_window()
        second = app.launch_again()
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assert_shown(self.palette())
        self.assertEqual(len([c for c in notifications.calls() if c["body"] == REFUSED]), 1)

    def test_a_stored_shortcut_that_does_not_parse_registers_command_g(self):
        settings = json.dumps({"theme": "system", "globalShortcut": "cmd+", "autoUpdate": True,
                               "displayRateLimit": False, "monitorPullRequests": True, "monitorInterval": 20})
        app = self.start(settings_file=settings, page_config={
            "mode": "calls", "calls": [["replace_global_shortcut", {"params": "alt+K"}]]})
        app.wait_line('failed to parse shortcut, using default one: "cmd+" has an empty part')
        reply = wait_until(lambda: app.reports("call"))[0]
        self.assertEqual(reply["err"], 'invalid shortcut: "cmd+" has an empty part')
        self.other_window()
        self.key("key", "super+g")
        self.assert_shown(self.palette())


class TrayCase(DesktopCase):
    """With a stand-in tray host, whose item's menu the test clicks."""

    def setUp(self):
        super().setUp()
        self.watcher = StandIn("sni_watcher", "org.kde.StatusNotifierWatcher")
        self.addCleanup(self.watcher.close)

    def item(self):
        items = wait_until(lambda: self.watcher.state()["items"], timeout=20)
        self.assertTrue(items, "the tray item did not register")
        return items[-1]

    def menu(self, item):
        (menu_path,) = call(item["sender"], item["path"], "org.freedesktop.DBus.Properties", "Get",
                            GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")), "(v)")
        _revision, layout = call(item["sender"], menu_path, "com.canonical.dbusmenu", "GetLayout",
                                 GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        entries = [(child[0], child[1].get("label"), child[1].get("type", "standard")) for child in layout[2]]
        return menu_path, entries

    def click(self, item, label, ends_the_app=False):
        menu_path, entries = self.menu(item)
        ids = [entry_id for entry_id, entry_label, _ in entries if entry_label == label]
        self.assertEqual(len(ids), 1, entries)
        try:
            call(item["sender"], menu_path, "com.canonical.dbusmenu", "Event",
                 GLib.Variant("(isvu)", (ids[0], "clicked", GLib.Variant("s", ""), 0)))
        except GLib.GError as error:
            # Quit ends the process before the menu's reply goes out.
            if not (ends_the_app and "NoReply" in str(error)):
                raise


class TrayTest(TrayCase):
    def test_the_item_registers_with_its_image_and_menu(self):
        app = self.start()
        item = self.item()
        props = call(item["sender"], item["path"], "org.freedesktop.DBus.Properties", "GetAll",
                     GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), "(a{sv})")[0]
        icon = os.path.join(props.get("IconThemePath", ""), props["IconName"])
        self.assertTrue(icon.endswith("icons/tray.png") and os.path.isfile(icon), props)
        _, entries = self.menu(item)
        self.assertEqual([(label, kind) for _, label, kind in entries],
                         [("Show Revlane", "standard"), (None, "separator"), ("Settings", "standard"),
                          ("Quit Revlane", "standard")])
        self.assertIsNone(app.process.poll())

    def test_show_then_settings_twice_opens_one_window_then_quit_exits_zero(self):
        app = self.start()
        app.wait_report("done", view="palette")
        item = self.item()
        self.other_window()
        self.click(item, "Show Revlane")
        self.assert_shown(self.palette())

        self.click(item, "Settings")
        app.wait_report("show_window", view="settings")
        settings = wait_until(lambda: self.display.window_ids("Settings", only_visible=True))
        self.assertEqual(len(settings), 1)
        self.display.x(["xdotool", "mousemove", "40", "40", "click", "1"])
        self.assertTrue(wait_until(lambda: self.display.active_window() != settings[0]))
        self.click(item, "Settings")
        self.assertTrue(wait_until(lambda: self.display.active_window() == settings[0]),
                        "the settings window did not come to the front")
        self.assertEqual(self.display.window_ids("Settings"), settings, "a second settings window")
        self.assertEqual(len(app.reports("loaded", "settings")), 1)

        self.click(item, "Quit Revlane", ends_the_app=True)
        self.assertEqual(app.process.wait(timeout=15), 0)

    def test_with_the_shortcut_refused_the_tray_shows_the_palette_and_settings_gets_the_error(self):
        self.another_program_holds_super_g()
        app = self.start()
        app.wait_line(REFUSED)
        app.wait_report("done", view="palette")
        item = self.item()
        self.other_window()
        self.click(item, "Show Revlane")
        self.assert_shown(self.palette())
        self.click(item, "Settings")
        loaded = app.wait_report("loaded", view="settings", timeout=30)
        self.assertEqual(loaded.get("shortcutError"), REFUSED)

    def test_settings_opens_the_real_settings_page_which_shows_itself(self):
        standin = GithubStandin()
        self.addCleanup(standin.close)
        app = self.start(real_page=True, extra_env=standin.env())
        item = self.item()
        self.click(item, "Settings")
        # The window is created hidden; only the rendered settings page shows it.
        settings = wait_until(lambda: self.display.window_ids("Settings", only_visible=True), timeout=30)
        self.assertEqual(len(settings), 1, "the settings page never showed its window:\n" + "\n".join(app.output()[-30:]))
        self.assertTrue(any(r.get("operationName") == "UserProfile" for r in standin.requests()),
                        "the settings page did not load the profile")

    def test_without_a_host_the_app_keeps_working_and_says_so_once(self):
        self.watcher.close()
        app = self.start()
        app.wait_line("Tray -> no StatusNotifier host")
        app.wait_report("done", view="palette")
        self.other_window()
        self.key("key", "super+g")
        self.assert_shown(self.palette())
        self.assertEqual(len([line for line in app.output() if "Tray -> no StatusNotifier host" in line]), 1)


BUILT_PAGE = os.path.join(ROOT, "ui", "dist")
# Planted in the built page: in the settings view, clicks the GNOME set-up button once
# it is drawn and reports its text, then the line that replaces it.
GNOME_CLICK = """
(() => {
  if (globalThis.currentView !== 'settings') return;
  const report = (kind, text) => console.log('REVLANE-TEST ' + JSON.stringify({kind, text}));
  const when = (find, then) => { const found = find(); found ? then(found) : setTimeout(() => when(find, then), 100); };
  when(() => [...document.querySelectorAll('button')].find((b) => b.textContent.endsWith(' in GNOME')), (button) => {
    report('gnome_button', button.textContent);
    button.click();
    when(() => document.querySelector('[data-slot=desktop-shortcut] [role=status]'),
         (line) => report('gnome_status', line.textContent));
  });
})();
"""


class GnomeKeybindingTest(TrayCase):
    """GNOME without a global shortcut for applications (no X11 grab, no portal): the
    shortcut is set up in GNOME's own keybindings, real GSettings on the keyfile backend
    in the test's HOME, with GNOME's schemas as Debian installs them."""

    GNOME = {"REVLANE_HOTKEYS": "portal", "XDG_CURRENT_DESKTOP": "ubuntu:GNOME", "GSETTINGS_BACKEND": "keyfile"}
    BASE = "/org/gnome/settings-daemon/plugins/media-keys/"
    OFFER = ("GNOME can show Revlane with Super+G: open Settings \u2192 General and choose "
             "\u201cSet up Super+G in GNOME\u201d.")

    def gsettings(self, app, *args):
        env = dict(app.session.env(), GSETTINGS_BACKEND="keyfile")
        return subprocess.run(["gsettings", *args], env=env, capture_output=True, text=True, check=True,
                              timeout=10).stdout.strip()

    def ours(self, app, key):
        return self.gsettings(app, "get", "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:" +
                              self.BASE + "custom-keybindings/revlane/", key)

    def test_set_up_from_settings_moved_by_a_new_combination_and_offered_once(self):
        notifications = NotificationServer()
        self.addCleanup(notifications.close)
        calls = [["get_desktop_shortcut", {}], ["set_up_desktop_shortcut", {}], ["get_desktop_shortcut", {}],
                 ["replace_global_shortcut", {"params": "cmd+A"}],
                 ["replace_global_shortcut", {"params": "ctrl+alt+K"}]]
        app = self.start(extra_env=self.GNOME, page_config={"mode": "calls", "calls": calls})
        app.wait_line("Hotkey -> this desktop offers no global shortcut to applications")
        told = wait_until(lambda: [c for c in notifications.calls() if c["body"] == self.OFFER], timeout=30)
        self.assertEqual([c["summary"] for c in told], ["Revlane"])
        replies = wait_until(lambda: len(app.reports("call")) == len(calls) and app.reports("call"), timeout=30)
        self.assertTrue(replies, app.reports("call"))
        self.assertEqual([{k: v for k, v in r.items() if k in ("ok", "err")} for r in replies], [
            {"ok": {"offered": True, "setUp": False}},
            {"ok": None},
            {"ok": {"offered": True, "setUp": True}},
            {"err": "invalid shortcut: GNOME already uses Super+A for \u201cOpen the Show Applications view\u201d"},
            {"ok": None},
        ])
        self.assertEqual(self.gsettings(app, "get", "org.gnome.settings-daemon.plugins.media-keys",
                                        "custom-keybindings"), "['%scustom-keybindings/revlane/']" % self.BASE)
        self.assertEqual(self.ours(app, "name"), "'Revlane'")
        self.assertEqual(self.ours(app, "command"), "'%s'" % os.path.realpath(desktop_harness.APP))
        self.assertEqual(self.ours(app, "binding"), "'<Control><Alt>k'")
        self.assertEqual(len([c for c in notifications.calls() if c["body"] == self.OFFER]), 1)

    def test_the_settings_page_sets_it_up_with_the_users_click(self):
        # The built page, with a script of its own origin that plays the click on the
        # button once the settings view shows it, and reports what the view says.
        ui = tempfile.mkdtemp(prefix="revlane-gnome-page-")
        self.addCleanup(shutil.rmtree, ui, True)
        shutil.copytree(BUILT_PAGE, ui, dirs_exist_ok=True)
        with open(os.path.join(ui, "gnome-click.js"), "w") as f:
            f.write(GNOME_CLICK)
        with open(os.path.join(ui, "index.html")) as f:
            html = f.read()
        with open(os.path.join(ui, "index.html"), "w") as f:
            f.write(html.replace("<head>", '<head><script src="/gnome-click.js"></script>', 1))
        standin = GithubStandin()
        self.addCleanup(standin.close)
        app = self.start(real_page=True, extra_env=dict(standin.env(), REVLANE_UI_DIR=ui, **self.GNOME))
        self.click(self.item(), "Settings")
        button = app.wait_report("gnome_button", timeout=60)
        self.assertEqual(button["text"], "Set up Super+G in GNOME")
        status = app.wait_report("gnome_status", timeout=30)
        self.assertEqual(status["text"], "Super+G shows Revlane through GNOME's keyboard settings.")
        self.assertEqual(self.ours(app, "binding"), "'<Super>g'")
        self.assertEqual(self.ours(app, "name"), "'Revlane'")


class PortalShortcutTest(DesktopCase):
    """The Wayland path: no key grab, the desktop portal's global shortcuts instead."""

    def bound(self, portal, trigger):
        return wait_bound(self, portal, trigger)

    def test_activated_shows_the_palette_and_replacing_rebinds(self):
        portal = StandIn("portal", "org.freedesktop.portal.Desktop")
        self.addCleanup(portal.close)
        app = self.start(extra_env={"REVLANE_HOTKEYS": "portal"}, page_config={"mode": "observe"})
        app.wait_report("done", view="palette")
        first = self.bound(portal, "LOGO+g")
        self.assertEqual(first["sessions"][first["latest"]]["shortcuts"], [["show", "LOGO+g", "Show Revlane"]])

        self.other_window()
        portal.control("Press", "show")
        window = self.palette()
        self.assert_shown(window)
        self.hide_by_clicking_elsewhere(window)
        portal.control("Release", "show")
        app.wait_line("Hotkey -> cmd+G released")
        self.display.barrier()
        self.assertFalse(self.display.is_viewable(window), "Deactivated showed the palette")
        # The X grab is not in use on this path: Super+G reaches no handler, and the
        # portal's next press is the only one counted.
        before = self.presses(app, "cmd+G")
        self.key("key", "super+g")
        portal.control("Press", "show")
        app.wait_line("Hotkey -> cmd+G pressed", count=before + 1)
        self.display.barrier()
        self.assertEqual(self.presses(app, "cmd+G"), before + 1)

    def test_replacing_the_shortcut_binds_it_in_a_new_session(self):
        portal = StandIn("portal", "org.freedesktop.portal.Desktop")
        self.addCleanup(portal.close)
        app = self.start(extra_env={"REVLANE_HOTKEYS": "portal"}, page_config={
            "mode": "calls", "calls": [["replace_global_shortcut", {"params": "shift+cmd+K"}]]})
        self.assertEqual(wait_until(lambda: app.reports("call"))[0].get("ok", "missing"), None)
        state = self.bound(portal, "SHIFT+LOGO+k")
        # The stand-in refuses a session whose handle is still in use: the first was closed.
        self.assertEqual(len(state["tokens"]), 2, state)
        portal.control("Press", "show")
        self.assert_shown(self.palette())

    def test_plasma_binds_what_the_session_was_created_with_under_one_token(self):
        # Plasma 5.27 binds only CreateSession's shortcuts and names its component after
        # the session's token: a rebind and a restart keep that token.
        portal = StandIn("portal", "org.freedesktop.portal.Desktop", "plasma-5.27")
        self.addCleanup(portal.close)
        app = self.start(extra_env={"REVLANE_HOTKEYS": "portal"}, page_config={"mode": "observe"})
        app.wait_report("done", view="palette")
        first = self.bound(portal, "LOGO+g")
        self.assertEqual(first["sessions"][first["latest"]]["created_with"], [["show", "LOGO+g", "Show Revlane"]])
        app.wait_line("Hotkey -> the desktop bound the global shortcut cmd+G")
        self.other_window()
        portal.control("Press", "show")
        self.assert_shown(self.palette())

        app.close()
        self.assertTrue(wait_until(lambda: not self.display.window_ids("Revlane")), "the first program's palette stayed")
        with open(os.path.join(app.session.ui_dir, "test-config.js"), "w") as f:
            f.write("window.revlaneTest = %s;\n" % json.dumps(
                {"mode": "calls", "calls": [["replace_global_shortcut", {"params": "shift+cmd+K"}]]}))
        again = App(app.session, extra_env={"REVLANE_HOTKEYS": "portal"})
        self.addCleanup(again.close)
        reply = wait_until(lambda: again.reports("call"), timeout=30)
        self.assertTrue(reply, "the command never answered")
        self.assertEqual(reply[0].get("ok", "missing"), None, reply)
        state = self.bound(portal, "SHIFT+LOGO+k")
        self.assertEqual(state["sessions"][state["latest"]]["created_with"],
                         [["show", "SHIFT+LOGO+k", "Show Revlane"]])
        self.assertGreaterEqual(len(state["tokens"]), 3, state)
        self.assertEqual(len(set(state["tokens"])), 1, state["tokens"])
        self.assertFalse([line for line in again.output() if "unable to register global shortcut" in line])

    def test_a_portal_that_opens_no_session_leaves_the_desktop_shortcut_to_the_second_launch(self):
        for behaviour in ("no-session", "session-ended"):
            with self.subTest(behaviour=behaviour):
                portal = StandIn("portal", "org.freedesktop.portal.Desktop", behaviour)
                try:
                    self.left_to_the_second_launch(portal)
                finally:
                    portal.close()

    def left_to_the_second_launch(self, portal):
        app = self.start(extra_env={"REVLANE_HOTKEYS": "portal"})
        try:
            app.wait_line("Hotkey -> using the desktop portal's global shortcuts")
            app.wait_line("Hotkey -> this desktop offers no global shortcut to applications")
            app.wait_report("done", view="palette")
            second = app.launch_again()
            self.assertEqual(second.returncode, 0, second.stderr)
            self.assert_shown(self.palette())
            # Given up after the one failure, and not reported as a refused shortcut.
            self.assertEqual(portal.state()["failed_creations"], 1)
            self.assertFalse([line for line in app.output() if "unable to register global shortcut" in line])
        finally:
            app.close()

    def test_replacing_answers_once_the_desktop_has_answered(self):
        cases = [("0", {"ok": None}),
                 ("1", {"err": "invalid shortcut: the desktop did not bind shift+cmd+K (cancelled by the user)"}),
                 ("2", {"err": "invalid shortcut: the desktop did not bind shift+cmd+K (the desktop ended the request)"})]
        for code, reply in cases:
            with self.subTest(answer=code):
                portal = StandIn("portal", "org.freedesktop.portal.Desktop")
                try:
                    self.answer_after_holding(portal, code, reply)
                finally:
                    portal.close()

    def answer_after_holding(self, portal, code, reply):
        portal.control("Hold", "SHIFT+LOGO+k")
        app = self.start(extra_env={"REVLANE_HOTKEYS": "portal"}, page_config={
            "mode": "calls", "calls": [["replace_global_shortcut", {"params": "shift+cmd+K"}]]})
        try:
            self.assertTrue(wait_until(lambda: portal.state()["held"], timeout=30), portal.state())
            self.assertEqual(app.reports("call"), [], "the command answered before the desktop did")
            portal.control("Answer", code)
            answered = wait_until(lambda: app.reports("call"), timeout=20)
            self.assertTrue(answered, "the command never answered")
            self.assertEqual({k: v for k, v in answered[0].items() if k in ("ok", "err")}, reply)
        finally:
            app.close()

    def test_without_a_portal_the_second_launch_remains(self):
        app = self.start(extra_env={"REVLANE_HOTKEYS": "portal"})
        app.wait_line("Hotkey -> this desktop offers no global shortcut to applications")
        app.wait_report("done", view="palette")
        second = app.launch_again()
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assert_shown(self.palette())


class Weston:
    """Debian's weston on its headless backend: a real Wayland compositor with no screen.
    Its socket lives in the session's runtime directory; `env` is what a client there gets."""

    def __init__(self, runtime_dir):
        self.runtime_dir = runtime_dir
        self.socket = "revlane-weston-%d" % os.getpid()
        self.log = os.path.join(runtime_dir, "weston.log")
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime_dir)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        self.process = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--socket=" + self.socket, "--width=1280", "--height=800",
             "--idle-time=0", "--no-config", "--log=" + self.log],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ready = wait_until(lambda: os.path.exists(os.path.join(runtime_dir, self.socket)) or
                           self.process.poll() is not None, timeout=30)
        if not ready or self.process.poll() is not None:
            raise AssertionError("weston did not start: %s" % self.log_text())

    def env(self, base=None):
        env = dict(base or os.environ)
        env.pop("DISPLAY", None)
        env.update({"WAYLAND_DISPLAY": self.socket, "GDK_BACKEND": "wayland"})
        return env

    def log_text(self):
        try:
            with open(self.log) as f:
                return f.read()[-3000:]
        except OSError:
            return ""

    def close(self):
        stop(self.process)


# Added to the test page: the page reports when it is seen and then hides its window,
# as it does when the user picks an entry.
SEEN_THEN_HIDE = """
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState !== 'visible') return;
  requestAnimationFrame(() => requestAnimationFrame(() => {
    console.log('REVLANE-TEST ' + JSON.stringify({kind: 'seen', view: globalThis.currentView}));
    window.revlane.hideWindow();
  }));
});
"""


class WaylandPortalTest(unittest.TestCase):
    """The app as a Wayland client of a real compositor, with the portal's global shortcuts
    (the stand-in) on the private bus: no X server at all."""

    def setUp(self):
        clear_token()
        self.addCleanup(clear_token)

    def test_activated_shows_the_palette_deactivated_does_nothing_and_replacing_rebinds(self):
        portal = StandIn("portal", "org.freedesktop.portal.Desktop")
        self.addCleanup(portal.close)
        store_token()
        session = Session(None, page_config={
            "mode": "calls", "calls": [["replace_global_shortcut", {"params": "shift+cmd+K"}]]})
        self.addCleanup(session.close)
        weston = Weston(session.runtime_dir)
        self.addCleanup(weston.close)
        session.display = weston
        with open(os.path.join(session.ui_dir, "test-config.js"), "a") as f:
            f.write(SEEN_THEN_HIDE)
        app = App(session)
        self.addCleanup(app.close)
        # Nothing the program asks of GTK on Wayland is refused, from the start on (the
        # tray without a host once made GTK's status icon refuse its image). Weston's
        # headless back end has no seat: GTK's complaints about the missing seat and its
        # devices are the compositor's.
        no_seat = ("'GDK_IS_SEAT (seat)'", "'GDK_IS_DEVICE (device)'")
        self.addCleanup(lambda: self.assertEqual(
            [c for c in app.criticals() if not any(cause in c.splitlines()[0] for cause in no_seat)], [],
            "the program printed GLib criticals"))
        reply = wait_until(lambda: app.reports("call"), timeout=60)
        self.assertTrue(reply, "the page never ran on weston:\n%s\n%s" % ("\n".join(app.output()[-40:]),
                                                                         weston.log_text()))
        self.assertEqual(reply[0].get("ok", "missing"), None, reply)
        # Chosen without being asked: on Wayland there is no X grab.
        app.wait_line("Hotkey -> using the desktop portal's global shortcuts")
        state = wait_bound(self, portal, "SHIFT+LOGO+k")
        self.assertEqual(state["sessions"][state["latest"]]["shortcuts"], [["show", "SHIFT+LOGO+k", "Show Revlane"]])

        portal.control("Press", "show")
        app.wait_report("seen", view="palette", timeout=60)
        app.wait_report("visibility", view="palette", count=2)  # hidden again by the page
        shown = sum("Window 'Main' shown" in line for line in app.output())
        self.assertEqual(shown, 1)
        portal.control("Release", "show")
        # The handler has run, and logged any show, before the release is logged.
        released = app.wait_line("Hotkey -> shift+cmd+K released")
        lines = app.output()
        self.assertEqual(sum("Window 'Main' shown" in line for line in lines[:lines.index(released)]), shown,
                         "Deactivated showed the palette")
        portal.control("Press", "show")
        app.wait_report("seen", view="palette", count=2, timeout=30)


class DesktopEntryTest(unittest.TestCase):
    def test_the_desktop_entry_and_the_metadata_validate(self):
        entry = os.path.join(ROOT, "packaging", "dev.revlane.app.desktop")
        checked = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        with open(entry) as f:
            self.assertIn("MimeType=x-scheme-handler/revlane;\n", f.read())
        # Settings and Quit on the app's icon, for desktops that show no tray icon.
        keyfile = GLib.KeyFile()
        keyfile.load_from_file(entry, GLib.KeyFileFlags.NONE)
        actions = keyfile.get_string_list("Desktop Entry", "Actions")
        self.assertEqual([(keyfile.get_string("Desktop Action " + a, "Name"),
                           keyfile.get_string("Desktop Action " + a, "Exec")) for a in actions],
                         [("Settings", "revlane --settings"), ("Quit", "revlane --quit")])
        if shutil.which("appstreamcli"):
            metainfo = os.path.join(ROOT, "packaging", "dev.revlane.app.metainfo.xml")
            checked = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo], capture_output=True,
                                     text=True)
            self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_the_program_users_start_loads_neither_gtk_nor_webkit(self):
        # A second launch only hands over; GTK and WebKit are the full program's.
        needed = subprocess.run(["readelf", "-d", desktop_harness.APP], capture_output=True, text=True).stdout
        libraries = [line.split("[")[1].rstrip("]") for line in needed.splitlines() if "(NEEDED)" in line]
        self.assertIn("libgio-2.0.so.0", libraries)
        self.assertFalse([name for name in libraries if "gtk" in name or "webkit" in name or "gdk" in name],
                         libraries)
        self.assertTrue(os.access(os.path.join(os.path.dirname(desktop_harness.APP), "revlane-app"), os.X_OK))

    def test_the_icons_have_the_listed_sizes(self):
        sizes = {"32x32.png": "32x32", "128x128.png": "128x128", "128x128@2x.png": "256x256", "tray.png": "64x64"}
        for name, size in sizes.items():
            out = subprocess.run(["identify", "-format", "%wx%h %[channels]",
                                  os.path.join(ROOT, "packaging", "icons", name)], capture_output=True, text=True)
            self.assertEqual(out.stdout.split()[0], size, name)
            self.assertIn("a", out.stdout.split()[1], "%s has no transparency" % name)


if __name__ == "__main__":
    unittest.main(verbosity=2)
