"""Real desktop sessions for the desktop suites: GNOME Shell 43 headless and KWin 5.27
virtual, each on Wayland with its own HOME, XDG_RUNTIME_DIR, session bus (which starts the
desktop's own services on demand: dconf, the portals, kglobalaccel) and a private stand-in
for the system bus, on which nothing starts.

A session offers what a test needs from the desktop: keys pressed as a user presses them
(GNOME: org.gnome.Mutter.RemoteDesktop; KWin: its fake-input protocol through
revlane-test-kwin-keys), screenshots (org.gnome.Shell.Screenshot; org.kde.KWin.ScreenShot2),
and the compositor's own view of its windows (where each is, its size, whether it has the
focus and a title bar), never GTK's belief about them.

Everything a session starts is ended by its process id when it stops: the processes it
started itself, then every process that runs on its session bus (those the bus started on
demand), the compositor last, then the two buses.

Run one session at a time: GNOME Shell renders in software and takes a core of its own.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import gi

gi.require_version("Gio", "2.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gio, GLib  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from desktop_harness import wait_until  # noqa: E402,F401  (the suites import it from here)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
BUILD_DIR = os.environ.get("REVLANE_BUILD_DIR", os.path.join(ROOT, "build"))
NO_SERVICES_BUS = os.path.join(ROOT, "tests", "support", "bus-without-services.conf")
WIDTH, HEIGHT = 1280, 800


def end(process, timeout=10):
    """Ends a process this harness started, by its id."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class SessionError(AssertionError):
    pass


class Bus:
    """A connection of the harness to a session's bus, with a main loop of its own in a
    thread: signals and the methods the harness serves are handled there. `setup(bus)`
    subscribes and exports before the loop starts."""

    def __init__(self, address, setup=None):
        self.context = GLib.MainContext()
        self.context.push_thread_default()
        try:
            flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
            self.connection = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
            if setup:
                setup(self)
        finally:
            self.context.pop_thread_default()
        self.loop = GLib.MainLoop(self.context)
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        # What `in_loop` subscribes is handled in the thread-default context of this thread.
        self.context.push_thread_default()
        self.loop.run()
        self.context.pop_thread_default()

    def in_loop(self, work):
        """Runs `work()` on the bus's thread and returns its result: signals subscribed
        there are handled there."""
        done = threading.Event()
        result = []

        def run(*_):
            result.append(work())
            done.set()
            return GLib.SOURCE_REMOVE
        source = GLib.idle_source_new()
        source.set_callback(run)
        source.attach(self.context)
        if not done.wait(timeout=20):
            raise SessionError("the harness's bus thread does not answer")
        return result[0]

    def call(self, name, path, interface, method, args=None, reply_type=None, timeout=20):
        reply_type = GLib.VariantType(reply_type) if reply_type else None
        reply = self.connection.call_sync(name, path, interface, method, args, reply_type, Gio.DBusCallFlags.NONE,
                                          timeout * 1000, None)
        return reply.unpack() if reply is not None else None

    def has_owner(self, name):
        try:
            return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                             GLib.Variant("(s)", (name,)), "(b)")[0]
        except GLib.Error:
            return False

    def wait_for_name(self, name, timeout=60):
        if not wait_until(lambda: self.has_owner(name), timeout=timeout):
            raise SessionError("nothing owns %s on the session bus" % name)

    def close(self):
        self.loop.quit()
        self.thread.join(timeout=10)
        self.connection.close_sync(None)


def start_bus(env, address_path, config=None):
    """A dbus-daemon on a socket of its own; returns (process, address)."""
    argv = ["dbus-daemon", "--nofork", "--nopidfile", "--print-address=1", "--address=unix:path=" + address_path]
    argv.append("--config-file=" + config if config else "--session")
    process = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = process.stdout.readline().strip()
    if not address:
        raise SessionError("dbus-daemon did not start")
    return process, address


def processes_on_bus(address):
    """The ids of the processes whose environment names this session bus."""
    wanted = ("DBUS_SESSION_BUS_ADDRESS=" + address).encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                if wanted in f.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            pass
    return found


class CompositorSession:
    """What both desktops share: the directories, the buses, the keyring, the stop."""

    name = None
    desktop = None

    def __init__(self, home, runtime_dir, artifacts):
        """`home` and `runtime_dir` are the private ones the test made (a desktop_harness
        Session's); `artifacts` is where screenshots and the compositor's log go."""
        self.home = home
        self.runtime_dir = runtime_dir
        self.artifacts = artifacts
        os.makedirs(artifacts, exist_ok=True)
        self.state = tempfile.mkdtemp(prefix="revlane-%s-" % self.name)
        self.socket = "revlane-%s-%d" % (self.name, os.getpid())
        self.started = []  # processes started here, ended in reverse order
        self.compositor = None
        self.session_bus = self.system_bus = None
        self.bus = None
        self.session_address = self.system_address = None
        self.shots = 0

    # The environment.

    def base_env(self):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "WAYLAND_", "GDK_", "QT_", "KDE_", "WEBKIT_", "G_DEBUG"))}
        env.pop("DISPLAY", None)
        env.pop("LD_PRELOAD", None)
        env.update({
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_SESSION_TYPE": "wayland",
            "XDG_CURRENT_DESKTOP": self.desktop,
            "WAYLAND_DISPLAY": self.socket,
            "NO_AT_BRIDGE": "1",
            # The installed program, for the desktop's own launchers (a custom shortcut's `revlane`).
            "PATH": os.path.join(self.home, ".local", "bin") + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
        })
        if self.session_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.session_address
        if self.system_address:
            env["DBUS_SYSTEM_BUS_ADDRESS"] = self.system_address
        return env

    def env(self, base=None):
        """A program's environment in this session (desktop_harness.Session calls this as
        its display's): a Wayland client of this compositor on this session's buses."""
        env = dict(base or os.environ)
        for key in [k for k in env if k.startswith(("XDG_", "DBUS_", "WAYLAND_", "QT_", "KDE_"))]:
            del env[key]
        env.pop("DISPLAY", None)
        session = self.base_env()
        for key in ("DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE",
                    "XDG_CURRENT_DESKTOP", "XDG_RUNTIME_DIR"):
            env[key] = session[key]
        env["GDK_BACKEND"] = "wayland"
        env.update(self.extra_client_env())
        return env

    def extra_client_env(self):
        return {}

    # Start and stop.

    def start(self):
        for path in (".config", ".local/share/applications", ".cache"):
            os.makedirs(os.path.join(self.home, path), exist_ok=True)
        os.makedirs(self.runtime_dir, mode=0o700, exist_ok=True)
        try:
            env = self.base_env()
            self.system_bus, self.system_address = start_bus(env, os.path.join(self.state, "system-bus"),
                                                             NO_SERVICES_BUS)
            self.prepare()
            # The session bus starts the desktop's services with this environment.
            self.session_bus, self.session_address = start_bus(self.base_env(),
                                                               os.path.join(self.state, "session-bus"))
            self.bus = Bus(self.session_address, self.bus_setup)
            self.start_keyring()
            self.before_compositor()
            self.start_compositor()
            self.after_compositor()
        except BaseException:
            self.stop()
            raise
        return self

    def prepare(self):
        """Files the desktop reads at its start, before the session bus exists."""

    def bus_setup(self, bus):
        """Subscriptions and objects of the harness on the session bus."""

    def before_compositor(self):
        pass

    def after_compositor(self):
        pass

    def spawn(self, argv, log_name=None, env=None, **kwargs):
        log = open(os.path.join(self.artifacts, log_name), "w") if log_name else subprocess.DEVNULL
        process = subprocess.Popen(argv, env=env or self.base_env(), stdout=log, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, **kwargs)
        self.started.append(process)
        return process

    def start_keyring(self):
        """An unlocked login keyring before anything asks for the Secret Service."""
        keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                                   env=self.base_env(), stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        keyring.stdin.write(b"test")
        keyring.stdin.close()
        self.started.append(keyring)
        self.bus.wait_for_name("org.freedesktop.secrets", timeout=30)

    def compositor_argv(self):
        raise NotImplementedError

    def start_compositor(self):
        self.compositor_log = os.path.join(self.artifacts, "%s-compositor.log" % self.name)
        log = open(self.compositor_log, "w")
        env = self.base_env()
        # The compositor makes the Wayland socket; its own clients find it.
        env.pop("WAYLAND_DISPLAY")
        self.compositor = subprocess.Popen(self.compositor_argv(), env=env, stdout=log, stderr=subprocess.STDOUT,
                                           stdin=subprocess.DEVNULL)
        socket = os.path.join(self.runtime_dir, self.socket)
        if not wait_until(lambda: os.path.exists(socket) or self.compositor.poll() is not None, timeout=90) \
                or self.compositor.poll() is not None:
            raise SessionError("%s did not start: %s" % (self.name, self.compositor_said()))

    def compositor_said(self):
        try:
            with open(self.compositor_log) as f:
                return f.read()[-3000:]
        except OSError:
            return "nothing"

    def stop(self):
        if self.bus:
            self.bus.close()
            self.bus = None
        for process in reversed(self.started):
            end(process)
        self.started = []
        if self.session_address:
            # What the bus started on demand: portals, dconf, kglobalaccel, ...
            compositor_pid = self.compositor.pid if self.compositor else None
            on_bus = [pid for pid in processes_on_bus(self.session_address) if pid != compositor_pid]
            for pid in on_bus:
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            wait_until(lambda: not [p for p in on_bus if os.path.exists("/proc/%d" % p)
                                    and not _is_zombie(p)], timeout=10)
            for pid in on_bus:
                if os.path.exists("/proc/%d" % pid) and not _is_zombie(pid):
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
        end(self.compositor, timeout=20)
        end(self.session_bus)
        end(self.system_bus)
        shutil.rmtree(self.state, ignore_errors=True)

    # Screens.

    def screenshot(self, label):
        """Saves the whole screen as <artifacts>/<nn>-<label>.png and returns its path."""
        self.shots += 1
        path = os.path.join(self.artifacts, "%02d-%s.png" % (self.shots, label))
        self.capture(path)
        return path

    def windows(self, title=None):
        """The compositor's own records of its windows (`state_now()`), of one title when named."""
        return [w for w in self.state_now()["windows"] if title is None or w["title"] == title]

    def monitor(self):
        state = self.state_now()
        return state["monitor"], state["workArea"]


def _is_zombie(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


# GNOME Shell 43.

# One window as mutter sees it, for GnomeSession.windows().
GNOME_WINDOWS_JS = """
(() => {
  const rect = r => ({x: r.x, y: r.y, width: r.width, height: r.height});
  const monitor = global.display.get_current_monitor();
  return {
    monitor: rect(global.display.get_monitor_geometry(monitor)),
    workArea: rect(Main.layoutManager.getWorkAreaForMonitor(monitor)),
    overview: Main.overview.visible,
    windows: global.get_window_actors().map(a => a.meta_window).map(w => ({
      title: w.get_title(), wmClass: w.get_wm_class(), frame: rect(w.get_frame_rect()),
      buffer: rect(w.get_buffer_rect()), focused: w.has_focus(), hidden: w.is_hidden() || w.minimized,
      decorated: w.decorated, type: w.get_window_type()})),
  };
})()
"""


class GnomeSession(CompositorSession):
    """`gnome-shell --headless --wayland --no-x11 --virtual-monitor 1280x800`, as Debian 12's
    default desktop without a GlobalShortcuts portal: the session's portal sees GNOME's own
    back ends only, whatever else the machine has installed.

    The shell runs in its unsafe mode, which opens its debugging and screenshot calls
    (Eval, org.gnome.Shell.Screenshot) to any caller on the session bus: the harness reads
    mutter's own window records with it. It changes nothing else the shell does.
    """

    name = "gnome"
    desktop = "GNOME"

    def __init__(self, home, runtime_dir, artifacts, extensions=()):
        super().__init__(home, runtime_dir, artifacts)
        self.extensions = list(extensions)
        self.remote = None

    def base_env(self):
        env = super().base_env()
        env["GSETTINGS_BACKEND"] = "dconf"
        env["XDG_DESKTOP_PORTAL_DIR"] = os.path.join(self.state, "portals")
        return env

    def prepare(self):
        # GNOME's own portal back ends only: another desktop's, installed beside them,
        # would give this session a GlobalShortcuts portal a real GNOME 43 does not have.
        portals = os.path.join(self.state, "portals")
        os.makedirs(portals)
        for name in ("gnome.portal", "gtk.portal"):
            source = os.path.join("/usr/share/xdg-desktop-portal/portals", name)
            if os.path.exists(source):
                shutil.copy(source, portals)

    def before_compositor(self):
        self.gsettings("set", "org.gnome.shell", "enabled-extensions", repr(self.extensions))
        # A blinking caret would keep the screen from settling, and an idle session blanks it.
        self.gsettings("set", "org.gnome.desktop.interface", "cursor-blink", "false")
        self.gsettings("set", "org.gnome.desktop.session", "idle-delay", "uint32 0")
        # An injected key held a little long on a busy machine would repeat ("sigggggned").
        self.gsettings("set", "org.gnome.desktop.peripherals.keyboard", "repeat", "false")

    def compositor_argv(self):
        return ["gnome-shell", "--headless", "--wayland", "--no-x11", "--unsafe-mode",
                "--wayland-display", self.socket, "--virtual-monitor", "%dx%d" % (WIDTH, HEIGHT)]

    def after_compositor(self):
        for name in ("org.gnome.Shell", "org.gnome.Mutter.RemoteDesktop", "org.gnome.Shell.Screenshot"):
            self.bus.wait_for_name(name, timeout=90)
        # The shell's start-up animation ends in the overview; a user's session goes on
        # from the desktop.
        if not wait_until(lambda: self.eval("Main.layoutManager._startingUp === false"), timeout=60):
            raise SessionError("the shell did not finish starting")
        self.eval("Main.overview.hide()")
        # The shell's own notices about this session (run as root, without GDM) would cover
        # the screenshots; applications' notifications stay.
        self.eval("""(() => {
            const System = imports.ui.messageTray.SystemNotificationSource;
            const drop = source => { if (source instanceof System) source.destroy(); };
            Main.messageTray.getSources().forEach(drop);
            Main.messageTray.connect('source-added', (tray, source) => drop(source));
        })()""")
        if not wait_until(lambda: not self.state_now()["overview"], timeout=30):
            raise SessionError("the overview stays open")
        self.remote = RemoteDesktop(self.bus)
        # Custom keyboard shortcuts are gnome-settings-daemon's media-keys plugin's.
        self.spawn(["/usr/libexec/gsd-media-keys"], "gsd-media-keys.log")
        self.bus.wait_for_name("org.gnome.SettingsDaemon.MediaKeys", timeout=60)

    def stop(self):
        if self.remote:
            self.remote.close()
            self.remote = None
        super().stop()

    def gsettings(self, *args):
        done = subprocess.run(["gsettings", *args], env=self.base_env(), capture_output=True, text=True, timeout=30)
        if done.returncode != 0:
            raise SessionError("gsettings %s: %s" % (" ".join(args), done.stderr))
        return done.stdout.strip()

    def eval(self, code):
        ok, result = self.bus.call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                                   GLib.Variant("(s)", (code,)), "(bs)")
        if not ok:
            raise SessionError("the shell could not run %r: %s" % (code[:80], result))
        return json.loads(result) if result else None

    def state_now(self):
        return self.eval(GNOME_WINDOWS_JS)

    def capture(self, path):
        ok, _ = self.bus.call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                              "org.gnome.Shell.Screenshot", "Screenshot", GLib.Variant("(bbs)", (False, False, path)),
                              "(bs)", timeout=60)
        if not ok:
            raise SessionError("the shell took no screenshot")

    def keys(self, *chords):
        """Presses each chord ("super+g", "Escape", "ctrl+v") as a keyboard would."""
        for chord in chords:
            self.remote.chord(chord)

    def type(self, text):
        self.remote.type(text)

    def paste(self, text):
        """Offers `text` as the desktop's clipboard and presses Ctrl+V."""
        self.remote.offer_clipboard(text)
        self.keys("ctrl+v")


class RemoteDesktop:
    """One org.gnome.Mutter.RemoteDesktop session: a virtual keyboard and a clipboard."""

    SERVICE = "org.gnome.Mutter.RemoteDesktop"
    MODIFIERS = {"super": "Super_L", "ctrl": "Control_L", "alt": "Alt_L", "shift": "Shift_L"}

    def __init__(self, bus):
        self.bus = bus
        (self.path,) = bus.call(self.SERVICE, "/org/gnome/Mutter/RemoteDesktop", self.SERVICE, "CreateSession", None,
                                "(o)")
        self.clipboard_text = None
        # Matched on the session's path alone: the signal comes from the shell's unique name.
        self.subscription = bus.in_loop(lambda: bus.connection.signal_subscribe(
            None, self.SERVICE + ".Session", "SelectionTransfer", self.path, None,
            Gio.DBusSignalFlags.NONE, self._on_transfer))
        self._session("Start")
        # The keyboard exists once the session runs; a first key can still be lost, so the
        # first one is one that nothing reacts to.
        self._key(Gdk.KEY_Shift_L, True)
        self._key(Gdk.KEY_Shift_L, False)

    def _session(self, method, args=None, reply_type=None):
        return self.bus.call(self.SERVICE, self.path, self.SERVICE + ".Session", method, args, reply_type)

    def _key(self, keysym, pressed):
        self._session("NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, pressed)))
        time.sleep(0.02)

    def chord(self, chord):
        parts = chord.split("+")
        syms = []
        for part in parts:
            name = self.MODIFIERS.get(part.lower(), part)
            sym = Gdk.keyval_from_name(name)
            if sym == Gdk.KEY_VoidSymbol or sym == 0:
                raise SessionError("no key named %r" % part)
            syms.append(sym)
        for sym in syms:
            self._key(sym, True)
        for sym in reversed(syms):
            self._key(sym, False)
        time.sleep(0.03)

    def type(self, text):
        for ch in text:
            sym = Gdk.unicode_to_keyval(ord(ch))
            self._key(sym, True)
            self._key(sym, False)

    def offer_clipboard(self, text):
        self.clipboard_text = text
        self._session("EnableClipboard", GLib.Variant("(a{sv})", ({},)))
        mime_types = ["text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING", "TEXT"]
        self._session("SetSelection", GLib.Variant("(a{sv})", ({"mime-types": GLib.Variant("as", mime_types)},)))

    def _on_transfer(self, connection, sender, path, interface, signal_name, parameters):
        _mime_type, serial = parameters.unpack()
        # Runs on the bus's own thread: the answer must not wait on it, so it is sent from
        # a thread of its own.
        threading.Thread(target=self._write_selection, args=(serial,), daemon=True).start()

    def _write_selection(self, serial):
        try:
            reply, fds = self.bus.connection.call_with_unix_fd_list_sync(
                self.SERVICE, self.path, self.SERVICE + ".Session", "SelectionWrite", GLib.Variant("(u)", (serial,)),
                GLib.VariantType("(h)"), Gio.DBusCallFlags.NONE, 10000, None, None)
            fd = fds.get(reply.unpack()[0])
            with os.fdopen(fd, "wb") as pipe:
                pipe.write((self.clipboard_text or "").encode())
            ok = True
        except (GLib.Error, OSError):
            ok = False
        self._session("SelectionWriteDone", GLib.Variant("(ub)", (serial, ok)))

    def close(self):
        self.bus.connection.signal_unsubscribe(self.subscription)
        try:
            self._session("Stop")
        except GLib.Error:
            pass


# KWin 5.27.

# Reports every window to the harness: its caption, KWin's frame (with any title bar it
# draws) and the client's buffer (with any shadow the client draws itself).
KWIN_WINDOWS_SCRIPT = """
const rect = r => ({x: r.x, y: r.y, width: r.width, height: r.height});
const screen = workspace.clientArea(KWin.ScreenArea, workspace.activeScreen, workspace.currentDesktop);
const work = workspace.clientArea(KWin.PlacementArea, workspace.activeScreen, workspace.currentDesktop);
const windows = workspace.clientList().map(c => ({
  title: c.caption, resourceClass: String(c.resourceClass), frame: rect(c.frameGeometry),
  buffer: rect(c.bufferGeometry), focused: c.active, hidden: c.minimized || c.hidden,
  normal: c.normalWindow}));
callDBus("dev.revlane.Test.KWin", "/dev/revlane/Test", "dev.revlane.Test.KWin", "Report", "%(token)s",
         JSON.stringify({monitor: rect(screen), workArea: rect(work), windows: windows}));
"""

REPORT_XML = """
<node>
  <interface name="dev.revlane.Test.KWin">
    <method name="Report"><arg type="s" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>"""

# Linux input event codes (linux/input-event-codes.h) of the keys the suites press.
EVDEV = {"esc": 1, "escape": 1, "tab": 15, "return": 28, "enter": 28, "ctrl": 29, "shift": 42, "alt": 56,
         "space": 57, "super": 125, "meta": 125, "backspace": 14, "down": 108, "up": 103}
EVDEV.update({ch: code for ch, code in zip("qwertyuiop", range(16, 26))})
EVDEV.update({ch: code for ch, code in zip("asdfghjkl", range(30, 39))})
EVDEV.update({ch: code for ch, code in zip("zxcvbnm", range(44, 51))})
EVDEV.update({ch: code for ch, code in zip("1234567890", range(2, 12))})


class KwinSession(CompositorSession):
    """`kwin_wayland --virtual` with the real xdg-desktop-portal and its KDE back end, and
    kglobalaccel, all started on demand by the session bus as in a Plasma session."""

    name = "kwin"
    desktop = "KDE"

    def __init__(self, home, runtime_dir, artifacts):
        super().__init__(home, runtime_dir, artifacts)
        self.keys_tool = os.path.join(BUILD_DIR, "bin", "revlane-test-kwin-keys")
        self.screenshot_tool = os.path.join(BUILD_DIR, "bin", "revlane-test-kwin-screenshot")
        for tool in (self.keys_tool, self.screenshot_tool):
            if not os.access(tool, os.X_OK):
                raise SessionError("no %s: build it after `scripts/install-deps.sh --desktops`" % tool)
        self.reports = {}
        self.reports_cond = threading.Condition()
        self.scripts = 0

    def base_env(self):
        env = super().base_env()
        env.update({"KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5", "QT_QPA_PLATFORM": "wayland"})
        return env

    def prepare(self):
        # KWin lends its fake-input protocol and its screenshots only to programs that a
        # desktop file names, by their executable: the two test tools.
        applications = os.path.join(self.home, ".local", "share", "applications")
        with open(os.path.join(applications, "revlane-test-kwin-keys.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Revlane test keys\nNoDisplay=true\nExec=%s\n"
                    "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n" % self.keys_tool)
        with open(os.path.join(applications, "revlane-test-kwin-screenshot.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Revlane test screenshots\nNoDisplay=true\nExec=%s\n"
                    "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n" % self.screenshot_tool)
        subprocess.run(["kbuildsycoca5", "--noincremental"], env=self.base_env(), capture_output=True, timeout=120)
        # /usr/bin/kwin_wayland carries a file capability that exec refuses in a container
        # without it; a copy has none and is otherwise the same program.
        self.kwin = os.path.join(self.state, "kwin_wayland")
        shutil.copy("/usr/bin/kwin_wayland", self.kwin)

    def bus_setup(self, bus):
        info = Gio.DBusNodeInfo.new_for_xml(REPORT_XML)
        bus.connection.register_object("/dev/revlane/Test", info.interfaces[0], self._on_report, None, None)
        bus.connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "RequestName", GLib.Variant("(su)", ("dev.revlane.Test.KWin", 4)),
                                 GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 10000, None)

    def _on_report(self, connection, sender, path, interface, method, parameters, invocation):
        token, text = parameters.unpack()
        with self.reports_cond:
            self.reports[token] = json.loads(text)
            self.reports_cond.notify_all()
        invocation.return_value(None)

    def compositor_argv(self):
        return [self.kwin, "--virtual", "--no-lockscreen", "--socket", self.socket, "--width", str(WIDTH),
                "--height", str(HEIGHT)]

    def after_compositor(self):
        for name in ("org.kde.KWin", "org.kde.KWin.ScreenShot2"):
            self.bus.wait_for_name(name, timeout=90)

    def state_now(self):
        """KWin's own record of its windows, through a script it runs."""
        self.scripts += 1
        token = "r%d" % self.scripts
        path = os.path.join(self.state, "windows-%s.js" % token)
        with open(path, "w") as f:
            f.write(KWIN_WINDOWS_SCRIPT % {"token": token})
        plugin = "revlane-windows-%s" % token
        (script_id,) = self.bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                                     GLib.Variant("(ss)", (path, plugin)), "(i)")
        if script_id < 0:
            raise SessionError("KWin did not load the window script")
        try:
            self._run_script(script_id)
            with self.reports_cond:
                if not self.reports_cond.wait_for(lambda: token in self.reports, timeout=20):
                    raise SessionError("KWin's window script did not report: %s" % self.compositor_said()[-800:])
                return self.reports.pop(token)
        finally:
            self.bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
                          GLib.Variant("(s)", (plugin,)), "(b)")

    def _run_script(self, script_id):
        # KWin 5.27 exports a loaded script as /Scripting/Script<id>; older ones as /<id>.
        for path in ("/Scripting/Script%d" % script_id, "/%d" % script_id):
            try:
                self.bus.call("org.kde.KWin", path, "org.kde.kwin.Script", "run")
                return
            except GLib.Error as error:
                last = error
        raise SessionError("KWin did not run the window script: %s" % last.message)

    def capture(self, path):
        raw = os.path.join(self.state, "screenshot.raw")
        done = self.run_tool(self.screenshot_tool, raw)
        width, height, stride, _format = (int(n) for n in done.stdout.split())
        with open(raw, "rb") as f:
            data = f.read()
        os.unlink(raw)
        # QImage's 32-bit formats on a little-endian machine: B, G, R, A.
        rows = b"".join(data[y * stride:y * stride + width * 4] for y in range(height))
        converted = subprocess.run(["convert", "-size", "%dx%d" % (width, height), "-depth", "8", "bgra:-",
                                    "-alpha", "off", path], input=rows, capture_output=True, timeout=60)
        if converted.returncode != 0:
            raise SessionError("the screenshot was not written: %s" % converted.stderr.decode())

    def run_tool(self, *argv):
        """Runs one of the test tools KWin lends its restricted interfaces to. KWin looks
        the tool up in its service cache at each use, and finds nothing while it refreshes
        that cache (a change to an applications directory): such a refusal is tried again."""
        outcome = []

        def ran():
            done = subprocess.run(argv, env=self.base_env(), capture_output=True, text=True, timeout=60)
            outcome.append(done)
            refused = "NoAuthorized" in done.stderr or "offers no org_kde_kwin_fake_input" in done.stderr
            if done.returncode != 0 and not refused:
                raise SessionError("%s failed: %s" % (os.path.basename(argv[0]), done.stderr))
            return done.returncode == 0
        if not wait_until(ran, timeout=20, interval=0.5):
            raise SessionError("KWin refuses %s: %s" % (os.path.basename(argv[0]), outcome[-1].stderr))
        return outcome[-1]

    def keys(self, *chords):
        """Presses each chord ("meta+g", "Escape", "ctrl+alt+k") as a keyboard would."""
        argv = [self.keys_tool]
        for chord in chords:
            try:
                argv.append("+".join(str(EVDEV[part.lower()]) for part in chord.split("+")))
            except KeyError as missing:
                raise SessionError("no key code for %s in %r" % (missing, chord))
        self.run_tool(*argv)

    def type(self, text):
        chords = []
        for ch in text:
            if ch == " ":
                chords.append("space")
            elif ch.isupper():
                chords.append("shift+" + ch.lower())
            else:
                chords.append(ch)
        self.keys(*chords)

    def global_shortcuts(self):
        """Every shortcut kglobalaccel holds, as (component, action id, action name, [Qt key
        codes]); an application's come from the portal's session."""
        if not self.bus.has_owner("org.kde.kglobalaccel"):
            return []
        (components,) = self.bus.call("org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel",
                                      "allComponents", None, "(ao)")
        found = []
        for component in components:
            (infos,) = self.bus.call("org.kde.kglobalaccel", component, "org.kde.kglobalaccel.Component",
                                     "allShortcutInfos", None)
            for info in infos:
                # (action id, action name, component id, component name, context id,
                #  context name, keys, default keys)
                found.append((info[2], info[0], info[1], list(info[6])))
        return found


def qt_keys(chord):
    """A chord as Qt's key code, the way kglobalaccel stores it ("meta+g" -> Meta|Key_G)."""
    modifiers = {"shift": 0x02000000, "ctrl": 0x04000000, "alt": 0x08000000, "meta": 0x10000000,
                 "super": 0x10000000}
    code = 0
    for part in chord.lower().split("+"):
        code |= modifiers.get(part, 0) or ord(part.upper())
    return code


def centred(window, monitor, work_area, slack=2):
    """Whether a window's frame is centred on the monitor: horizontally on its middle,
    vertically between the monitor's middle and its work area's (a panel may take a strip
    off the top, and centring in the rest is as good)."""
    frame = window["frame"]
    centre_x = frame["x"] + frame["width"] / 2
    centre_y = frame["y"] + frame["height"] / 2
    middles = (monitor["y"] + monitor["height"] / 2, work_area["y"] + work_area["height"] / 2)
    return (abs(centre_x - (monitor["x"] + monitor["width"] / 2)) <= slack
            and min(middles) - slack <= centre_y <= max(middles) + slack)


def describe(windows):
    return "; ".join("%r at %s %dx%d%s" % (w["title"], "(%d,%d)" % (w["frame"]["x"], w["frame"]["y"]),
                                           w["frame"]["width"], w["frame"]["height"],
                                           " focused" if w["focused"] else "") for w in windows) or "no windows"
