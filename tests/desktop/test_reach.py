"""End-to-end tests of the ways to Revlane that need no tray icon, and of the activation
tokens that let a shown palette take the focus: `revlane --settings` and `revlane --quit`
through the launcher, the desktop entry's actions launched as a desktop launches them,
the one notice on a desktop without tray icons (a notification server and, where asked
for, a StatusNotifierWatcher stand-in on the private bus), and the startup id or
activation token of a launch or a portal press reaching the palette window."""
import json
import os
import shutil
import subprocess
import tempfile
import unittest

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

import desktop_harness  # noqa: E402
from desktop_harness import setUpModule, tearDownModule  # noqa: E402,F401
from desktop_harness import (APP, App, DisplayTestCase, NotificationServer, Session, clear_token,  # noqa: E402
                             install_program, stop, store_token, wait_until)

HERE = os.path.dirname(os.path.abspath(__file__))
STARTUP_MESSAGES = os.environ.get("REVLANE_STARTUP_MESSAGES",
                                  os.path.join(os.path.dirname(APP), "revlane-test-startup-messages"))
BUILD_DIR = os.path.dirname(os.path.dirname(os.path.abspath(APP)))
NOTICE_BODY = ("This desktop shows no tray icon. Settings and Quit are on the Revlane icon in your app list "
               "(right-click it), or run revlane --settings.")
TOLD_BEFORE = "no tray icons on this desktop; the user has been told where Settings are"
TRAY_SHOWN = "Tray -> the desktop shows tray icons"


def bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def instance_running():
    (owned,) = bus().call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", GLib.Variant("(s)", ("dev.revlane.app",)), GLib.VariantType("(b)"),
                               Gio.DBusCallFlags.NONE, 5000, None).unpack()
    return owned


class StandIn:
    """One of dbus_standins.py's services, in its own process on this session bus."""

    def __init__(self, kind, name):
        self.name = name
        self.process = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "dbus_standins.py"), kind],
                                        stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "ready"

    def control(self, method, argument):
        bus().call_sync(self.name, "/dev/revlane/Test", "dev.revlane.Test.Control", method,
                        GLib.Variant("(s)", (argument,)), None, Gio.DBusCallFlags.NONE, 10000, None)

    def state(self):
        (text,) = bus().call_sync(self.name, "/dev/revlane/Test", "dev.revlane.Test.Control", "State", None,
                                  GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 10000, None).unpack()
        return json.loads(text)

    def close(self):
        stop(self.process)


class ReachCase(DisplayTestCase):
    def setUp(self):
        clear_token()
        self.addCleanup(clear_token)
        store_token()
        self.sessions_home = tempfile.mkdtemp(prefix="revlane-reach-")
        self.addCleanup(shutil.rmtree, self.sessions_home, True)

    def session(self):
        session = Session(self.display)
        self.addCleanup(session.close)
        return session

    def start(self, session=None, args=(), extra_env=None):
        app = App(session or self.session(), args=args, extra_env=extra_env)
        self.refuse_criticals(app)
        self.addCleanup(app.close)
        return app

    def launch(self, session, *args, extra_env=None):
        """The launcher run once more; a launch that does not end in time is ended and fails."""
        env = session.env()
        env.update(extra_env or {})
        process = subprocess.Popen([APP, *args], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            out, err = process.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            stop(process)
            self.fail("revlane %s did not end" % " ".join(args))
        return process.returncode, out, err

    def visible(self, title):
        return self.display.window_ids(title, only_visible=True)

    def palette(self):
        ids = wait_until(lambda: self.display.window_ids("Revlane"), timeout=10)
        self.assertTrue(ids, "no palette window")
        return ids[-1]

    def assert_focused(self, window, what):
        self.assertTrue(wait_until(lambda: self.display.is_viewable(window), timeout=30), what + " is not shown")
        self.assertTrue(wait_until(lambda: self.display.active_window() == window, timeout=30),
                        what + " has no focus" + self.display.window_manager_gone())

    def hide_by_clicking_elsewhere(self, window):
        self.display.x(["xdotool", "mousemove", "40", "40", "click", "1"])
        self.assertTrue(wait_until(lambda: not self.display.is_viewable(window)), "the palette did not hide")

    def watch_startup_messages(self):
        """The startup-notification messages broadcast on the display from now on, as a
        function. GTK ends a launch's startup sequence ("remove: ID=...") when the window
        shown with its id maps."""
        log = os.path.join(self.sessions_home, "startup-messages")
        out = open(log, "w")
        listener = subprocess.Popen([STARTUP_MESSAGES], env=self.display.env(), stdout=out, stderr=subprocess.STDOUT)
        out.close()
        self.addCleanup(stop, listener)

        def lines():
            with open(log) as f:
                return f.read().splitlines()
        self.assertTrue(wait_until(lambda: "ready" in lines()), "the listener did not start: %s" % lines())
        return lines

    def assert_ended_with(self, messages, token, app):
        self.assertTrue(wait_until(lambda: 'remove: ID="%s"' % token in messages()),
                        "no window ended the startup of %s: %s\n%s" % (token, messages(), "\n".join(app.output()[-20:])))


class LaunchOptionsTest(ReachCase):
    def test_quit_with_nothing_running_starts_nothing(self):
        session = self.session()
        status, out, err = self.launch(session, "--quit")
        self.assertEqual((status, out, err), (0, "", ""))
        self.assertFalse(instance_running())
        self.assertEqual(self.display.window_ids("Revlane"), [])

    def test_settings_from_a_second_launch_then_quit(self):
        app = self.start()
        app.wait_report("done", view="palette")
        self.other_window()
        status, _, err = self.launch(app.session, "--settings")
        self.assertEqual(status, 0, err)
        settings = wait_until(lambda: self.visible("Settings"), timeout=30)
        self.assertEqual(len(settings), 1, "no settings window:\n" + "\n".join(app.output()[-30:]))
        self.assert_focused(settings[0], "the settings window")
        self.assertFalse(self.display.is_viewable(self.palette()), "--settings showed the palette too")
        # Again, once another window has the focus: the one window comes to the front, no second one.
        self.display.x(["xdotool", "mousemove", "40", "40", "click", "1"])
        self.assertTrue(wait_until(lambda: self.display.active_window() != settings[0]))
        self.assertEqual(self.launch(app.session, "--settings")[0], 0)
        self.assert_focused(settings[0], "the settings window")
        self.assertEqual(self.display.window_ids("Settings"), settings)

        status, _, err = self.launch(app.session, "--quit")
        self.assertEqual(status, 0, err)
        self.assertEqual(app.process.wait(timeout=15), 0)
        self.assertFalse(instance_running())

    def test_the_first_start_with_settings_opens_them(self):
        app = self.start(args=["--settings"])
        settings = wait_until(lambda: self.visible("Settings"), timeout=30)
        self.assertEqual(len(settings), 1, "no settings window:\n" + "\n".join(app.output()[-30:]))
        app.wait_report("loaded", view="palette")
        self.assertFalse(self.display.is_viewable(self.palette()))

    def test_help_names_the_options(self):
        out = subprocess.run([APP, "--help"], capture_output=True, text=True, timeout=10).stdout
        self.assertIn("--settings", out)
        self.assertIn("--quit", out)


class DesktopActionsTest(ReachCase):
    """The installed desktop entry's actions, launched as GNOME Shell and Plasma launch
    them from the app's icon (GDesktopAppInfo)."""

    def test_settings_and_quit_actions_of_the_installed_entry(self):
        session = self.session()
        install_program(BUILD_DIR, session.home)
        entry = os.path.join(session.home, ".local", "share", "applications", "dev.revlane.app.desktop")
        checked = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        info = Gio.DesktopAppInfo.new_from_filename(entry)
        self.assertEqual(info.list_actions(), ["settings", "quit"])
        self.assertEqual([info.get_action_name(a) for a in info.list_actions()], ["Settings", "Quit"])

        context = Gio.AppLaunchContext()
        for key, value in session.env().items():
            context.setenv(key, value)
        output = os.path.join(self.sessions_home, "launched-output")

        def launch(action):
            # What the launched program prints goes to a file of the test's, not the test's output.
            saved = os.dup(1), os.dup(2)
            with open(output, "a") as f:
                os.dup2(f.fileno(), 1)
                os.dup2(f.fileno(), 2)
            try:
                info.launch_action(action, context)
            finally:
                os.dup2(saved[0], 1)
                os.dup2(saved[1], 2)
                os.close(saved[0])
                os.close(saved[1])

        # Settings with nothing running starts Revlane with the settings window.
        launch("settings")
        settings = wait_until(lambda: self.visible("Settings"), timeout=60)
        self.assertEqual(len(settings), 1, "the settings action showed no settings window")
        self.assertTrue(wait_until(instance_running))
        launch("quit")
        self.assertTrue(wait_until(lambda: not instance_running(), timeout=30), "the quit action left Revlane running")
        self.assertTrue(wait_until(lambda: not self.display.window_ids("Settings")))


class TraylessNoticeTest(ReachCase):
    def notices(self, server):
        return [c for c in server.calls() if c["body"] == NOTICE_BODY]

    def test_without_tray_icons_the_first_start_says_where_settings_are_once(self):
        server = NotificationServer()
        self.addCleanup(server.close)
        session = self.session()
        app = self.start(session)
        told = wait_until(lambda: self.notices(server), timeout=30)
        self.assertEqual([(c["summary"], c["body"]) for c in told], [("Revlane is running", NOTICE_BODY)])
        app.wait_report("done", view="palette")
        app.close()

        again = self.start(session)
        again.wait_line(TOLD_BEFORE)
        again.wait_report("done", view="palette")
        self.assertEqual(len(self.notices(server)), 1)

    def test_a_tray_host_means_no_notice_a_watcher_without_one_does_not(self):
        for kind, notice in (("sni_watcher", False), ("sni_watcher_without_host", True)):
            with self.subTest(watcher=kind):
                server = NotificationServer()
                watcher = StandIn(kind, "org.kde.StatusNotifierWatcher")
                try:
                    app = self.start()
                    if notice:
                        self.assertTrue(wait_until(lambda: self.notices(server), timeout=30), server.calls())
                    else:
                        app.wait_line(TRAY_SHOWN)
                        self.assertEqual(self.notices(server), [])
                    app.close()
                finally:
                    watcher.close()
                    server.close()


class ActivationTokenTest(ReachCase):
    def test_a_second_launch_shows_the_palette_with_its_token(self):
        app = self.start()
        app.wait_report("done", view="palette")
        window = self.palette()
        messages = self.watch_startup_messages()
        # Launchers put the time of the user's request in the id (after "_TIME"): the
        # window manager gives the focus to a window that asked after the user's last action.
        cases = [({"DESKTOP_STARTUP_ID": "revlane-test-startup-1"}, "revlane-test-startup-1"),
                 ({"XDG_ACTIVATION_TOKEN": "revlane-test-activation-2"}, "revlane-test-activation-2"),
                 # On X11 the startup id is the one the display understands.
                 ({"XDG_ACTIVATION_TOKEN": "revlane-test-activation-3", "DESKTOP_STARTUP_ID": "revlane-test-startup-3"},
                  "revlane-test-startup-3")]
        for env, expected in cases:
            with self.subTest(env=env):
                self.other_window()
                now = self.display.x([STARTUP_MESSAGES, "time"]).strip()
                env = {name: value + "_TIME" + now for name, value in env.items()}
                expected += "_TIME" + now
                status, _, err = self.launch(app.session, extra_env=env)
                self.assertEqual(status, 0, err)
                self.assert_focused(window, "the palette")
                self.assert_ended_with(messages, expected, app)
                self.hide_by_clicking_elsewhere(window)
        self.assertFalse([m for m in messages() if 'ID="revlane-test-activation-3' in m], messages())

    def test_a_portal_press_shows_the_palette_with_its_token(self):
        portal = StandIn("portal", "org.freedesktop.portal.Desktop")
        self.addCleanup(portal.close)
        app = self.start(extra_env={"REVLANE_HOTKEYS": "portal"})
        app.wait_report("done", view="palette")
        self.assertTrue(wait_until(lambda: portal.state()["latest"], timeout=20), "the shortcut was not bound")
        window = self.palette()
        messages = self.watch_startup_messages()
        portal.control("Token", "revlane-test-portal-1")
        self.other_window()
        portal.control("Press", "show")
        self.assert_focused(window, "the palette")
        self.assert_ended_with(messages, "revlane-test-portal-1", app)
        portal.control("Release", "show")

    def test_the_tokens_of_the_first_start_reach_no_program_it_starts(self):
        # The web process is started by the program after its start-up: what the
        # program's environment holds then, every program it starts inherits.
        app = self.start(extra_env={"XDG_ACTIVATION_TOKEN": "revlane-test-leak",
                                    "DESKTOP_STARTUP_ID": "revlane-test-leak-id"})
        app.wait_report("loaded", view="palette")

        def web_process_environment():
            children = subprocess.run(["ps", "-o", "pid=,comm=", "--ppid", str(app.process.pid)],
                                      capture_output=True, text=True).stdout.splitlines()
            for line in children:
                if "WebKitWebProces" in line:
                    with open("/proc/%s/environ" % line.split()[0], "rb") as f:
                        return f.read().decode("utf-8", "replace").split("\0")
            return None
        environment = wait_until(web_process_environment, timeout=30)
        self.assertTrue(environment, "no web process")
        self.assertEqual([v for v in environment if v.startswith(("XDG_ACTIVATION_TOKEN=", "DESKTOP_STARTUP_ID="))],
                         [])

if __name__ == "__main__":
    unittest.main(verbosity=2)
