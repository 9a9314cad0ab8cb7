"""The palette as a Wayland client of the compositors of GNOME and KDE Plasma, run
headless: GNOME Shell places it at the centre of the work area even beside another
window (an ordinary window would go to the first free spot, the top left), and KWin is
asked to draw no title bar over it. Each compositor gets its own session bus and a
private stand-in for the system bus, both starting nothing on demand; the program stays
on the test's own bus. A machine without the compositor skips its test."""
import os
import shutil
import subprocess
import tempfile
import unittest

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from desktop_harness import setUpModule, tearDownModule  # noqa: E402,F401
from desktop_harness import App, GithubStandin, Session, clear_token, stop, store_token, wait_until  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
BUS_CONFIG = os.path.join(HERE, "..", "support", "bus-without-services.conf")
WIDTH, HEIGHT = 1280, 800
PALETTE = (800, 600)  # the palette's size, which the test page fills with its colour
PAGE_COLOUR = (0x22, 0x23, 0x2b)
# GNOME 43's top bar at scale 1: the work area starts below it.
GNOME_TOP_BAR = 32

# An ordinary window in the middle of the screen, as a user's open window would be.
OTHER_WINDOW = """
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="other")
window.set_default_size(900, 600)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
"""


class PrivateBus:
    """A dbus-daemon that starts nothing on demand, ended by its pid."""

    def __init__(self, path):
        out = subprocess.run(["dbus-daemon", "--config-file=" + BUS_CONFIG, "--fork", "--address=unix:path=" + path,
                              "--print-address=1", "--print-pid=1"], capture_output=True, text=True, check=True,
                             timeout=20).stdout.split()
        self.address, self.pid = out[0], int(out[1])

    def close(self):
        try:
            os.kill(self.pid, 15)
        except ProcessLookupError:
            pass


class Compositor:
    """A headless compositor on its own buses and HOME, its socket in `runtime_dir`."""

    def __init__(self, name, runtime_dir, command, extra_env):
        self.home = tempfile.mkdtemp(prefix="revlane-%s-" % name)
        self.socket = "revlane-%s-%d" % (name, os.getpid())
        self.log = os.path.join(self.home, "compositor.log")
        self.system_bus = PrivateBus(os.path.join(self.home, "system-bus"))
        self.session_bus = PrivateBus(os.path.join(self.home, "session-bus"))
        env = {key: value for key, value in os.environ.items() if key in ("PATH", "LANG")}
        env.update({"HOME": self.home, "XDG_RUNTIME_DIR": runtime_dir, "NO_AT_BRIDGE": "1",
                    "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                    "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
                    "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
                    "DBUS_SESSION_BUS_ADDRESS": self.session_bus.address,
                    "DBUS_SYSTEM_BUS_ADDRESS": self.system_bus.address, **extra_env})
        with open(self.log, "w") as log:
            self.process = subprocess.Popen(command(self.socket), env=env, stdout=log, stderr=subprocess.STDOUT,
                                            cwd=self.home)
        ready = wait_until(lambda: os.path.exists(os.path.join(runtime_dir, self.socket)) or
                           self.process.poll() is not None, timeout=60)
        if not ready or self.process.poll() is not None:
            self.close()
            raise AssertionError("%s did not start: %s" % (name, self.log_text()))

    def env(self, base=None):
        env = dict(base or os.environ)
        env.pop("DISPLAY", None)
        env.update({"WAYLAND_DISPLAY": self.socket, "GDK_BACKEND": "wayland"})
        return env

    def bus(self):
        return Gio.DBusConnection.new_for_address_sync(
            self.session_bus.address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def log_text(self):
        try:
            with open(self.log) as f:
                return f.read()[-3000:]
        except OSError:
            return ""

    def close(self):
        stop(self.process)
        self.session_bus.close()
        self.system_bus.close()
        shutil.rmtree(self.home, ignore_errors=True)


class GnomeShell(Compositor):
    def __init__(self, runtime_dir):
        super().__init__("gnome", runtime_dir, lambda socket: [
            "gnome-shell", "--headless", "--wayland", "--no-x11", "--wayland-display", socket,
            "--virtual-monitor", "%dx%d" % (WIDTH, HEIGHT)],
            {"XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "GNOME", "GSETTINGS_BACKEND": "memory"})
        self.connection = self.bus()
        self.connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "RequestName", GLib.Variant("(su)", ("org.gnome.Screenshot", 0)), None,
                                  Gio.DBusCallFlags.NONE, 10000, None)
        # The shell's start-up ends in its overview, where windows are shown as thumbnails.
        if not wait_until(self.overview_active, timeout=60):
            raise AssertionError("GNOME Shell never finished starting: %s" % self.log_text())
        self.call("org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.gnome.Shell", "OverviewActive", GLib.Variant("b", False))))
        if not wait_until(lambda: not self.overview_active(), timeout=30):
            raise AssertionError("GNOME Shell stayed in its overview: %s" % self.log_text())

    def call(self, interface, method, args):
        return self.connection.call_sync("org.gnome.Shell", "/org/gnome/Shell", interface, method, args, None,
                                         Gio.DBusCallFlags.NONE, 10000, None)

    def overview_active(self):
        try:
            return self.call("org.freedesktop.DBus.Properties", "Get",
                             GLib.Variant("(ss)", ("org.gnome.Shell", "OverviewActive"))).unpack()[0]
        except GLib.Error:
            return False  # the shell is not on the bus yet

    def screenshot(self, path):
        """The screen's pixels as rows of (r, g, b); org.gnome.Shell.Screenshot answers only
        callers that own one of the screenshot tools' names, as this connection does."""
        self.connection.call_sync("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                                  "org.gnome.Shell.Screenshot", "Screenshot",
                                  GLib.Variant("(bbs)", (False, False, path)), GLib.VariantType("(bs)"),
                                  Gio.DBusCallFlags.NONE, 20000, None)
        raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True,
                             timeout=30).stdout
        return [[tuple(raw[(y * WIDTH + x) * 3:(y * WIDTH + x) * 3 + 3]) for x in range(WIDTH)]
                for y in range(HEIGHT)]


class KWin(Compositor):
    def __init__(self, runtime_dir, binary):
        super().__init__("kwin", runtime_dir, lambda socket: [
            binary, "--virtual", "--no-lockscreen", "--socket", socket, "--width", str(WIDTH),
            "--height", str(HEIGHT)], {"XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "KDE"})


def box_of(pixels, colour):
    """The smallest (left, top, right, bottom) holding every pixel of `colour`, or None."""
    rows = [y for y, row in enumerate(pixels) if colour in row]
    if not rows:
        return None
    columns = [x for y in rows for x, pixel in enumerate(pixels[y]) if pixel == colour]
    return min(columns), rows[0], max(columns), rows[-1]


class PaletteOnCompositorTest(unittest.TestCase):
    def setUp(self):
        store_token()
        self.addCleanup(clear_token)
        standin = GithubStandin()
        self.addCleanup(standin.close)
        self.github = standin.env()
        self.session = Session(None)
        self.addCleanup(self.session.close)

    def start_app(self, extra_env=None):
        app = App(self.session, extra_env={**self.github, **(extra_env or {})})
        self.addCleanup(app.close)
        # On a desktop's own compositor nothing the program asks of GTK is refused.
        self.addCleanup(lambda: self.assertEqual(app.criticals(), [], "the program printed GLib criticals"))
        app.wait_line("Window 'Main' loaded its page", timeout=60)
        return app

    def show_palette(self, app):
        shown = app.launch_again(extra_env=self.github)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        app.wait_report("visibility", view="palette")

    @unittest.skipUnless(shutil.which("gnome-shell"), "GNOME Shell is not installed")
    def test_gnome_centres_the_palette_on_the_work_area_beside_another_window(self):
        shell = GnomeShell(self.session.runtime_dir)
        self.addCleanup(shell.close)
        self.session.display = shell
        shot = os.path.join(self.session.home, "screen.png")
        other = subprocess.Popen(["/usr/bin/python3", "-c", OTHER_WINDOW], env=self.session.env())
        self.addCleanup(stop, other)
        # Adwaita's window background: the other window is on the screen.
        self.assertTrue(wait_until(lambda: box_of(shell.screenshot(shot), (0xf6, 0xf5, 0xf4)), timeout=30),
                        "the other window never showed")
        app = self.start_app()
        self.show_palette(app)

        def palette_box():
            box = box_of(shell.screenshot(shot), PAGE_COLOUR)
            return box if box and (box[2] - box[0] + 1, box[3] - box[1] + 1) == PALETTE else None
        box = wait_until(palette_box, timeout=30)
        self.assertTrue(box, "the palette was never seen whole on the screen")
        left, top, right, bottom = box
        self.assertLessEqual(abs(left - (WIDTH - 1 - right)), 2, "not centred across the screen: %s" % (box,))
        self.assertLessEqual(abs((top - GNOME_TOP_BAR) - (HEIGHT - 1 - bottom)), 2,
                             "not centred in the work area below the top bar: %s" % (box,))

    def test_kwin_is_asked_to_draw_no_title_bar(self):
        # KWin carries a file capability that exec refuses in a container: a copy has none.
        installed = shutil.which("kwin_wayland")
        if not installed:
            self.skipTest("KWin is not installed")
        binary = os.path.join(self.session.home, "kwin_wayland")
        shutil.copy(installed, binary)
        kwin = KWin(self.session.runtime_dir, binary)
        self.addCleanup(kwin.close)
        self.session.display = kwin
        # GTK tells KWin through its server-decoration protocol which side draws the
        # window's decoration: 1 the client (no title bar from KWin), 2 the server.
        app = self.start_app(extra_env={"WAYLAND_DEBUG": "client"})
        self.show_palette(app)
        requests = [line for line in app.output() if "org_kde_kwin_server_decoration@" in line and
                    ".request_mode(" in line]
        self.assertTrue(requests, "the palette never told KWin who decorates it")
        self.assertEqual([line for line in requests if ".request_mode(1)" not in line], [],
                         "the palette asked KWin to decorate it")


if __name__ == "__main__":
    unittest.main(verbosity=2)
