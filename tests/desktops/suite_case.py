"""What the GNOME and KWin suites share: one scenario is one desktop session with its own
HOME, the installed program, the GitHub stand-in and a browser that records what it is
asked to open. Every step's screenshot goes to $REVLANE_DESKTOPS_ARTIFACTS/<desktop>/
<scenario>/ (build/desktops-artifacts by default); a failing step keeps its screenshot as
<nn>-<step>-FAILED.png.
"""
import contextlib
import json
import os
import shutil
import subprocess
import sys
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "desktop"))

from compositor_sessions import BUILD_DIR, SessionError, centred, describe, end, wait_until  # noqa: E402
from desktop_harness import App, GithubStandin, Session, install_program  # noqa: E402

ARTIFACTS = os.environ.get("REVLANE_DESKTOPS_ARTIFACTS", os.path.join(BUILD_DIR, "desktops-artifacts"))
TOKEN = "ghp_desktops0token0pasted0by0the0user0"
SETTINGS = {"theme": "system", "globalShortcut": "cmd+G", "autoUpdate": False, "displayRateLimit": False,
            "monitorPullRequests": False, "monitorInterval": 20}
# Typed into the palette's home page, this finds one pull request of the stand-in's fixtures.
FILTER_TEXT = "signed URL"
FILTERED_PULL_REQUEST = "https://github.com/lumen-works/ferry/pull/412"
PALETTE = "Revlane"
OTHER_WINDOW = "Another program"
# A GTK window of another program, 640x400, which the compositor places as it places any.
# A line "launch PROGRAM" on its input starts PROGRAM as a program launcher does, with
# the window's launch context (on Wayland: an activation token from the compositor).
OTHER_PROGRAM = """
import sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gio, GLib, Gtk
window = Gtk.Window(title=%r)
window.set_default_size(640, 400)
window.connect("destroy", Gtk.main_quit)
window.show_all()
def on_input(*_):
    line = sys.stdin.readline()
    if not line:
        return False
    if line.startswith("launch "):
        info = Gio.AppInfo.create_from_commandline(line[len("launch "):].strip(), None,
                                                   Gio.AppInfoCreateFlags.SUPPORTS_STARTUP_NOTIFICATION)
        print("launched" if info.launch([], window.get_display().get_app_launch_context()) else "failed", flush=True)
    return True
GLib.io_add_watch(sys.stdin, GLib.IO_IN, on_input)
Gtk.main()
""" % OTHER_WINDOW


def print_artifacts_once():
    if not getattr(print_artifacts_once, "done", False):
        print("screenshots and logs: %s" % ARTIFACTS, file=sys.stderr, flush=True)
        print_artifacts_once.done = True


class DesktopCase(unittest.TestCase):
    """One scenario on a fresh desktop session (`session_class`)."""

    session_class = None
    session_options = {}
    maxDiff = None

    def setUp(self):
        print_artifacts_once()
        self.artifacts = os.path.join(ARTIFACTS, self.session_class.name, self._testMethodName[len("test_"):])
        shutil.rmtree(self.artifacts, ignore_errors=True)
        self.steps = 0
        self.desktop = None

    def start(self, token=None, settings=None):
        """Installs the program into a fresh HOME, starts the desktop session and then the
        program, signed in with `token` when given."""
        self.standin = GithubStandin()
        self.addCleanup(self.standin.close)
        # The Session's display is the desktop session, made once its HOME exists.
        self.session = Session(None, real_page=True, settings_file=json.dumps(settings or SETTINGS, indent=2))
        self.addCleanup(self.session.close)
        # As a user installs it: the desktop entry and its actions land in that HOME's XDG
        # directories, where the desktop reads them.
        self.program = install_program(BUILD_DIR, self.session.home)
        self.desktop = self.session_class(self.session.home, self.session.runtime_dir, self.artifacts,
                                          **self.session_options)
        self.session.display = self.desktop
        self.desktop.start()
        self.addCleanup(self.desktop.stop)
        self.before_program()
        if token:
            self.secret_tool("store", "--label=Revlane", "service", "revlane", "account", "token", input=token)
        env = self.standin.env()
        # With an OAuth application the setup window offers both ways to sign in, as it does
        # to users.
        oauth = self.standin_json("/__standin/oauth")
        env.update({
            "REVLANE_FEEDBACK_URL": self.standin.url,
            "REVLANE_OAUTH_AUTHORIZE_URL": self.standin.url + "/login/oauth/authorize",
            "REVLANE_OAUTH_TOKEN_URL": self.standin.url + "/login/oauth/access_token",
            "REVLANE_OAUTH_CLIENT_ID": oauth["client_id"],
            "REVLANE_OAUTH_CLIENT_SECRET": oauth["client_secret"],
        })
        self.app = App(self.session, extra_env=env, executable=self.program)
        self.addCleanup(self.app.close)
        # GLib, GTK and WebKit refuse a wrong call with a critical and go on without it.
        self.addCleanup(lambda: self.assertEqual(self.app.criticals(), [], "the program printed GLib criticals"))
        return self.app

    def before_program(self):
        """What a scenario starts in the session before the program."""

    def standin_json(self, path):
        with urllib.request.urlopen(self.standin.url + path, timeout=10) as answer:
            return json.loads(answer.read())

    def secret_tool(self, *args, input=None):
        return subprocess.run(["secret-tool", *args], env=self.desktop.base_env(), input=input, capture_output=True,
                              text=True, timeout=20)

    def stored_token(self):
        found = self.secret_tool("lookup", "service", "revlane", "account", "token")
        return found.stdout if found.returncode == 0 else None

    def launch(self, *args):
        """The launcher, as a terminal or the desktop runs it: `revlane ARGS`."""
        return subprocess.run([self.program, *args], env=self.session.env(), capture_output=True, text=True,
                              timeout=30)

    @contextlib.contextmanager
    def step(self, name):
        """One step a user takes; its screenshot is taken once it is done, or on failure."""
        self.steps += 1
        label = "%02d-%s" % (self.steps, name)
        try:
            yield
        except Exception as error:
            shot = self._shot(label + "-FAILED")
            raise AssertionError("%s: step %r failed (screenshot %s): %s" % (self._testMethodName, label, shot,
                                                                             error)) from error
        self._shot(label)

    def _shot(self, label):
        path = os.path.join(self.artifacts, label + ".png")
        try:
            self.desktop.capture(path)
        except Exception as error:  # the failure that led here says more than a lost picture
            return "none (%s)" % error
        return path

    def other_window(self):
        """Another program's window, on the screen and focused, as where a user was working
        when they asked for the palette."""
        self.other_program = subprocess.Popen(["/usr/bin/python3", "-c", OTHER_PROGRAM], env=self.desktop.env(),
                                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(end, self.other_program)
        self.assert_focused(OTHER_WINDOW, timeout=60)
        return self.shown(OTHER_WINDOW)

    def escape_back_to_other_window(self):
        """Escape hides the palette, and the user is back in the window they were in."""
        self.desktop.keys("Escape")
        self.assert_gone(PALETTE)
        self.assert_focused(OTHER_WINDOW)

    def launch_from_other_window(self):
        """`revlane`, started by the other program's window as an app launcher starts it."""
        self.other_program.stdin.write("launch %s\n" % self.program)
        self.other_program.stdin.flush()
        self.assertEqual(self.other_program.stdout.readline().strip(), "launched")

    # What the compositor shows.

    def shown(self, title, timeout=90):
        """The compositor's record of the window `title` once it is on the screen. A first
        window waits for the program's start, which a busy machine and GNOME Shell's
        software drawing can make take a minute."""
        def find():
            found = [w for w in self.desktop.windows(title) if not w["hidden"]]
            return found[-1] if found else None
        window = wait_until(find, timeout=timeout, interval=0.2)
        self.assertTrue(window, "no %r window on the screen; the compositor has: %s"
                        % (title, describe(self.desktop.windows())))
        return window

    def assert_focused(self, title, timeout=15):
        focused = wait_until(lambda: [w for w in self.desktop.windows(title) if w["focused"] and not w["hidden"]],
                             timeout=timeout, interval=0.2)
        self.assertTrue(focused, "%r is shown without the focus; the compositor has: %s"
                        % (title, describe(self.desktop.windows())))

    def assert_gone(self, title, timeout=15):
        gone = wait_until(lambda: not [w for w in self.desktop.windows(title) if not w["hidden"]], timeout=timeout,
                          interval=0.2)
        self.assertTrue(gone, "%r is still on the screen: %s" % (title, describe(self.desktop.windows())))

    def assert_centred(self, window):
        monitor, work_area = self.desktop.monitor()
        self.assertTrue(centred(window, monitor, work_area),
                        "%r is not centred on the %dx%d monitor (work area %s): its frame is %s"
                        % (window["title"], monitor["width"], monitor["height"], work_area, window["frame"]))

    def assert_palette_hidden_after_loading(self):
        """Signed in, the palette's page loads in a window that stays hidden."""
        self.assertTrue(wait_until(lambda: self.operations("Homepage"), timeout=60), "no palette page loaded")
        self.app.wait_line("Window 'Main' loaded its page", timeout=60)
        self.assertEqual([w for w in self.desktop.windows(PALETTE) if not w["hidden"]], [], "the palette showed")

    def operations(self, name):
        return [r for r in self.standin.requests() if r.get("operationName") == name]

    def wait_opened(self, count=1, timeout=20):
        urls = wait_until(lambda: len(self.session.opened_urls()) >= count and self.session.opened_urls(),
                          timeout=timeout)
        self.assertTrue(urls, "the browser was not asked to open a page; it opened %s" % self.session.opened_urls())
        return urls[count - 1]


__all__ = ["DesktopCase", "SessionError", "TOKEN", "SETTINGS", "FILTER_TEXT", "FILTERED_PULL_REQUEST", "PALETTE",
           "wait_until"]
