"""Drives the real revlane program on a private X server, session bus and HOME.

Every process started here is ended by its own process id. The whole test file runs
inside `dbus-run-session` with ../support/bus-without-services.conf, so the session bus
(and the keyring daemon on it) goes away with the test, and the bus starts nothing on
demand: only the services the test starts are on it.
"""
import ast
import http.server
import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
APP = os.environ.get("REVLANE_APP", os.path.join(HERE, "..", "..", "build", "bin", "revlane"))
PAGE = os.path.join(HERE, "page")
PROBE = os.path.join(HERE, "map_probe.py")
STANDIN = os.path.join(HERE, "..", "..", "tools", "github-standin", "standin.py")
REPORT = "CONSOLE LOG REVLANE-TEST "


def wait_until(predicate, timeout=15.0, interval=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return predicate()


def stop(process, sig=signal.SIGTERM, timeout=10):
    if process is None or process.poll() is not None:
        return
    process.send_signal(sig)
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Display:
    """One Xvfb on a display number of its own, optionally with openbox (and xcompmgr)."""

    # Other suites start X servers at the same time and take display numbers from the
    # same pool; now and then a new server's display does not answer its first client.
    # Such a start is tried again on a new server, a few times, each failure kept.
    ATTEMPTS = 5

    def __init__(self, window_manager=True, compositor=False):
        self.helpers = []
        self.window_manager = None
        failures = []
        for _ in range(self.ATTEMPTS):
            failure = self._start_server(window_manager)
            if failure is None:
                break
            failures.append(failure)
            self.close()
        else:
            raise AssertionError("no X server with a window manager came up:\n" + "\n".join(failures))
        if compositor:
            self.helpers.append(self._start(["xcompmgr"]))

    def _start_server(self, window_manager):
        """Starts Xvfb (and openbox); None once both answer, else why not."""
        read_fd, write_fd = os.pipe()
        # The server and the window manager keep their messages, to say why if either
        # ever leaves in the middle of a test.
        self.xvfb_log = tempfile.TemporaryFile(mode="w+")
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=self.xvfb_log)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        self.name = ":" + number
        answers = lambda: subprocess.run(["xprop", "-root", "-len", "0"], env=self.env(), capture_output=True,
                                         timeout=10).returncode == 0
        if not number or not wait_until(answers, timeout=10):
            return "display %r did not answer (Xvfb: %s)" % (self.name, self._said(self.xvfb_log))
        if window_manager:
            # Openbox leaves on most signals with status 1 and says which only in its
            # debugging output (a few lines per window).
            self.window_manager_log = tempfile.TemporaryFile(mode="w+")
            self.window_manager = subprocess.Popen(["openbox", "--sm-disable", "--debug"], env=self.env(),
                                                   stdout=self.window_manager_log, stderr=subprocess.STDOUT)
            self.helpers.append(self.window_manager)
            managed = lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.x(["xprop", "-root"])
            if not wait_until(lambda: managed() or self.window_manager.poll() is not None, timeout=20) or not managed():
                return "openbox did not take display %s (openbox: %s; Xvfb: %s)" % (
                    self.name, self._said(self.window_manager_log), self._said(self.xvfb_log))
        return None

    @staticmethod
    def _said(log):
        log.seek(0)
        return log.read()[-2000:].strip() or "nothing"

    def _start(self, argv):
        return subprocess.Popen(argv, env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def env(self, base=None):
        env = dict(base or os.environ)
        env["DISPLAY"] = self.name
        return env

    def x(self, argv):
        result = subprocess.run(argv, env=self.env(), capture_output=True, text=True, timeout=10)
        return result.stdout

    def window_ids(self, title, only_visible=False):
        argv = ["xdotool", "search"] + (["--onlyvisible"] if only_visible else []) + ["--name", "^%s$" % title]
        # GTK's hidden client-leader window carries the application name too, and so does
        # the tray's hidden helper window; neither has a window type.
        return [int(w) for w in self.x(argv).split() if not self.is_client_leader(int(w)) and self.has_type(int(w))]

    def has_type(self, window_id):
        return "_NET_WM_WINDOW_TYPE(ATOM)" in self.x(["xprop", "-id", str(window_id), "_NET_WM_WINDOW_TYPE"])

    def is_client_leader(self, window_id):
        leader = self.x(["xprop", "-id", str(window_id), "WM_CLIENT_LEADER"])
        return leader.strip().endswith("# " + hex(window_id))

    def is_viewable(self, window_id):
        return "IsViewable" in self.x(["xwininfo", "-id", str(window_id)])

    def barrier(self):
        """Returns once the X server and the window manager have handled every map and
        unmap asked for before this call (a window of our own, mapped after them)."""
        probe = subprocess.run(["/usr/bin/python3", PROBE, "barrier"], env=self.env(), capture_output=True, text=True,
                               timeout=60)
        if probe.returncode != 0:
            raise AssertionError("the map probe failed: %s" % probe.stderr)

    def active_window(self):
        out = self.x(["xdotool", "getactivewindow"]).strip()
        return int(out) if out else None

    def window_manager_gone(self):
        """Why the X server or the window manager is no longer running, for a failure
        message; "" while both run."""
        gone = ""
        for name, process, log in (("Xvfb", self.xvfb, self.xvfb_log),
                                   ("openbox", self.window_manager, getattr(self, "window_manager_log", None))):
            if process is None or process.poll() is None:
                continue
            gone += " (%s exited with %s: %s)" % (name, process.returncode, self._said(log))
        return gone

    def close(self):
        for helper in reversed(self.helpers):
            stop(helper)
        stop(self.xvfb)
        self.xvfb_log.close()
        if self.window_manager is not None:
            self.window_manager_log.close()
        self.helpers = []
        self.window_manager = None


class LoopbackServer:
    """A plain HTTP server on 127.0.0.1 that records the paths asked of it."""

    def __init__(self):
        self.paths = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.paths.append(self.path)
                body = b"<!doctype html><script>console.log('REVLANE-TEST ' + JSON.stringify({kind: 'foreign', "\
                       b"bridge: typeof window.revlane}))</script>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class GithubStandin:
    """The local stand-in for GitHub's APIs, on a loopback port of its own."""

    def __init__(self):
        self.process = subprocess.Popen(["/usr/bin/python3", STANDIN], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        self.url = "http://127.0.0.1:%d" % int(self.process.stdout.readline())

    def env(self):
        return {"REVLANE_GRAPHQL_URL": self.url + "/graphql", "REVLANE_REST_URL": self.url + "/"}

    def requests(self):
        with urllib.request.urlopen(self.url + "/__standin/requests", timeout=10) as answer:
            return json.loads(answer.read())

    def stats(self):
        with urllib.request.urlopen(self.url + "/__standin/stats", timeout=10) as answer:
            return json.loads(answer.read())

    def close(self):
        stop(self.process)


class App:
    """One running revlane with its standard output collected line by line."""

    def __init__(self, session, args=(), extra_env=None, executable=None):
        self.session = session
        env = session.env()
        env.update(extra_env or {})
        self.lines = []
        self.times = []
        self.cond = threading.Condition()
        self.started = time.monotonic()
        self.stopped = None
        self.process = subprocess.Popen([executable or APP, *args], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            with self.cond:
                self.lines.append(line)
                self.times.append(time.monotonic())
                self.cond.notify_all()

    def seconds_until(self, needle, timeout=30, count=1):
        """Time from the exec to the line with `needle`, by the clock of the reader."""
        line = self.wait_line(needle, timeout=timeout, count=count)
        with self.cond:
            return self.times[self.lines.index(line)] - self.started

    def output(self):
        with self.cond:
            return list(self.lines)

    def wait_line(self, needle, timeout=20, count=1):
        with self.cond:
            end = time.monotonic() + timeout
            while True:
                found = [line for line in self.lines if needle in line]
                if len(found) >= count:
                    return found[count - 1]
                left = end - time.monotonic()
                if left <= 0:
                    raise AssertionError("no line with %r in output:\n%s" % (needle, "\n".join(self.lines[-60:])))
                self.cond.wait(left)

    def reports(self, kind=None, view=None):
        """The page's reports, of one kind and from one window's page when named."""
        out = []
        for line in self.output():
            at = line.find(REPORT)
            if at >= 0:
                report = json.loads(line[at + len(REPORT):])
                if (kind is None or report["kind"] == kind) and (view is None or report.get("view") == view):
                    out.append(report)
        return out

    def visibility_states(self, view=None):
        """Each visibility the page has been in: the one it loaded in, then every change."""
        loaded = self.reports("loaded", view)
        if not loaded:
            return []
        return [loaded[0]["visibility"]] + [r["state"] for r in self.reports("visibility", view)]

    def wait_report(self, kind, view=None, count=1, timeout=20):
        def found():
            matching = self.reports(kind, view)
            return matching if len(matching) >= count else None
        result = wait_until(found, timeout=timeout)
        if not result:
            raise AssertionError("no %r report for %r; output:\n%s" % (kind, view, "\n".join(self.output()[-60:])))
        return result[count - 1]

    def launch_again(self, *args, extra_env=None, timeout=20):
        env = self.session.env()
        env.update(extra_env or {})
        return subprocess.run([APP, *args], env=env, capture_output=True, text=True, timeout=timeout)

    def close(self):
        if self.stopped is None and self.process.poll() is None:
            self.stopped = time.monotonic()
        stop(self.process)

    def criticals(self):
        """The GLib criticals the program and its web processes printed, once they have ended,
        each with when it came and the lines before it."""
        self.close()
        # The web processes share the program's output and end just after it.
        self.reader.join(timeout=15)
        with self.cond:
            lines, times = list(self.lines), list(self.times)
        found = []
        for index, line in enumerate(lines):
            if "CRITICAL **" not in line:
                continue
            when = "%.2f s after the start" % (times[index] - self.started)
            if self.stopped is not None:
                when += ", %.2f s %s the stop" % (abs(times[index] - self.stopped),
                                                   "after" if times[index] >= self.stopped else "before")
            found.append("%s\n    (%s; before it:)\n      %s" % (line, when, "\n      ".join(lines[max(0, index - 8):index])))
        return found


def lines_of(path):
    """The lines of a file the test browser writes; none before it has run."""
    try:
        with open(path) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


class Session:
    """A private HOME with its XDG directories, a test UI folder and a recording browser."""

    def __init__(self, display, page_config=None, settings_file=None, real_page=False, mapping_browser=False):
        """`real_page` serves the program's own built page instead of the test page;
        `mapping_browser` makes the default browser one that shows a window."""
        self.display = display
        self.home = tempfile.mkdtemp(prefix="revlane-desktop-")
        self.runtime_dir = os.path.join(self.home, "run")
        os.makedirs(self.runtime_dir, mode=0o700)
        self.ui_dir = None
        if not real_page:
            self.ui_dir = os.path.join(self.home, "ui")
            shutil.copytree(PAGE, self.ui_dir)
            with open(os.path.join(self.ui_dir, "test-config.js"), "w") as f:
                f.write("window.revlaneTest = %s;\n" % json.dumps(page_config or {}))
        self.mapping_browser = mapping_browser
        if settings_file is not None:
            config_dir = os.path.join(self.home, ".config", "revlane")
            os.makedirs(config_dir, exist_ok=True)
            with open(os.path.join(config_dir, "settings.json"), "w") as f:
                f.write(settings_file)
        self.opened_file = os.path.join(self.home, "opened-urls")
        self.browser_environment_file = os.path.join(self.home, "browser-environment")
        self._install_browser()

    def _install_browser(self):
        bin_dir = os.path.join(self.home, "bin")
        os.makedirs(bin_dir)
        browser = os.path.join(bin_dir, "fake-browser")
        with open(browser, "w") as f:
            if self.mapping_browser:
                f.write("#!/bin/sh\nexec /usr/bin/python3 '%s' browser '%s' \"$@\"\n" % (PROBE, self.opened_file))
            else:
                f.write("#!/bin/sh\nenv | grep '^WEBKIT_' >> '%s'\n"
                        "for url in \"$@\"; do printf '%%s\\n' \"$url\" >> '%s'; done\n"
                        % (self.browser_environment_file, self.opened_file))
        os.chmod(browser, 0o755)
        apps = os.path.join(self.home, ".local", "share", "applications")
        os.makedirs(apps)
        with open(os.path.join(apps, "fake-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=%s %%u\nNoDisplay=true\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;"
                    "x-scheme-handler/tel;\n" % browser)
            # A browser that shows a window takes part in startup notification.
            if self.mapping_browser:
                f.write("StartupNotify=true\n")
        config = os.path.join(self.home, ".config")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for scheme in ("http", "https", "mailto", "tel"):
                f.write("x-scheme-handler/%s=fake-browser.desktop\n" % scheme)

    def env(self):
        env = self.display.env()
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
            env.pop(key, None)
        env.pop("REVLANE_UI_DIR", None)
        # The tests read criticals from the program's output themselves (`App.criticals`),
        # where the lines around them say what led there; a stop at the first would not.
        env.pop("G_DEBUG", None)
        # The program chooses its web engine's settings, some through WEBKIT_ variables;
        # one inherited from the shell that runs the tests would change what is tested.
        for key in [key for key in env if key.startswith("WEBKIT_")]:
            del env[key]
        if self.ui_dir:
            env["REVLANE_UI_DIR"] = self.ui_dir
        # A critical the program prints comes with the stack that raised it.
        if os.environ.get("REVLANE_TRACE_CRITICALS"):
            env["LD_PRELOAD"] = os.environ["REVLANE_TRACE_CRITICALS"]
        env.update({
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "REVLANE_PAGE_CONSOLE": "1",
            "NO_AT_BRIDGE": "1",
            "PATH": os.path.join(self.home, "bin") + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
        })
        return env

    def opened_urls(self):
        lines = lines_of(self.opened_file)
        return [line.split(" ", 2)[2] for line in lines] if self.mapping_browser else lines

    def browser_engine_environment(self):
        """The WEBKIT_ variables the recording browser was started with."""
        return lines_of(self.browser_environment_file)

    def browser_startup_ids(self):
        """The startup notification id each test browser was launched with ("-" for none)."""
        with open(self.opened_file) as f:
            return [line.split(" ", 2)[1] for line in f.read().splitlines()]

    def browser_pids(self):
        if not self.mapping_browser:
            return []
        try:
            with open(self.opened_file) as f:
                return sorted({int(line.split(" ", 1)[0]) for line in f.read().splitlines()})
        except FileNotFoundError:
            return []

    def close(self):
        # The test browsers were started by the program under test, for this test.
        for pid in self.browser_pids():
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.home, ignore_errors=True)


def store_token(token="test-token"):
    subprocess.run(["secret-tool", "store", "--label=x", "service", "revlane", "account", "token"],
                   input=token, text=True, check=True, timeout=10)


def clear_token():
    subprocess.run(["secret-tool", "clear", "service", "revlane", "account", "token"], timeout=10)


# A suite's keyring: one unlocked login keyring for the whole module. Suites import
# these two as their own module fixtures.
_module_keyring_home = None


def setUpModule():
    global _module_keyring_home
    _module_keyring_home = start_keyring()


def tearDownModule():
    shutil.rmtree(_module_keyring_home, ignore_errors=True)


def stored_token():
    """The token Revlane keeps in the keyring, or None."""
    found = subprocess.run(["secret-tool", "lookup", "service", "revlane", "account", "token"], capture_output=True,
                           text=True, timeout=10)
    return found.stdout if found.returncode == 0 else None


BUS_CONFIG = os.path.join(HERE, "..", "support", "bus-without-services.conf")


def require_bus_without_activation():
    """Stops a run on a session bus that starts services on demand: there an installed
    desktop portal, notification server or keyring would answer in place of the test's
    own, and outlive the test."""
    out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                          "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ListActivatableNames"],
                         capture_output=True, text=True, timeout=10, check=True).stdout
    on_demand = sorted(set(ast.literal_eval(out)[0]) - {"org.freedesktop.DBus"})
    if on_demand:
        raise AssertionError("this session bus starts %s on demand: run on the tests' own bus, "
                             "dbus-run-session --config-file=%s -- ..." % (", ".join(on_demand),
                                                                           os.path.abspath(BUS_CONFIG)))


def start_keyring():
    """An unlocked login keyring on this session bus; it ends with the bus."""
    require_bus_without_activation()
    home = tempfile.mkdtemp(prefix="revlane-keyring-")
    env = dict(os.environ, HOME=home)
    subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"], input="pw", text=True, env=env,
                   stdout=subprocess.DEVNULL, check=True, timeout=20)
    # Nothing starts a keyring on demand: the first lookup waits for this one.
    subprocess.run(["gdbus", "wait", "--session", "--timeout", "20", "org.freedesktop.secrets"], check=True,
                   timeout=30)
    return home


class DisplayTestCase(unittest.TestCase):
    """Tests of one class share one X server, with a window manager unless they say otherwise."""

    window_manager = True

    @classmethod
    def setUpClass(cls):
        cls.display = Display(window_manager=cls.window_manager)

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def refuse_criticals(self, app):
        """GLib, GTK and WebKit refuse a wrong call with a critical on standard error and go
        on without it: the test fails if the program or its web processes printed one."""
        self.addCleanup(lambda: self.assertEqual(app.criticals(), [], "the program printed GLib criticals"))

    def other_window(self):
        """A window of another program, which the focus can go to."""
        other = subprocess.Popen(["display", "-geometry", "+0+0", "-size", "120x120", "xc:gray"],
                                 env=self.display.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(stop, other)
        self.assertTrue(wait_until(lambda: self.display.x(["xdotool", "search", "--onlyvisible", "--class",
                                                            "display"]).strip()))


NOTIFICATION_SERVER = os.path.join(HERE, "..", "support", "notification_server.py")


class NotificationServer:
    """The test notification server on this session bus (or the one `env` names): records
    every Notify call and plays a user's click on a notification on request. `capabilities`
    is what it says it can do; a `hang`ing server holds every call until `release`."""

    NAME = "org.freedesktop.Notifications"
    PATH = "/org/freedesktop/Notifications"
    CONTROL = "dev.revlane.test.NotificationServer"

    def __init__(self, env=None, capabilities=None, hang=False):
        self.env = env
        argv = ["/usr/bin/python3", NOTIFICATION_SERVER]
        if capabilities is not None:
            argv.append("--capabilities=" + ",".join(capabilities))
        if hang:
            argv.append("--hang")
        self.process = subprocess.Popen(argv, stdout=subprocess.PIPE, text=True, env=env)
        # "ready" comes once the name is owned (after a server of an earlier test has left it).
        if self.process.stdout.readline().strip() != "ready":
            raise AssertionError("the notification server did not start")

    def _gdbus(self, method, *args):
        result = subprocess.run(["gdbus", "call", "--session", "--dest", self.NAME, "--object-path", self.PATH,
                                 "--method", "%s.%s" % (self.CONTROL, method), *args],
                                capture_output=True, text=True, timeout=10, check=True, env=self.env)
        return result.stdout

    def held(self):
        """The methods of the calls a hung server holds unanswered."""
        # gdbus prints an empty array with its type: (@as [],)
        return list(ast.literal_eval(self._gdbus("Held").strip().replace("@as ", ""))[0])

    def release(self):
        self._gdbus("Release")

    def calls(self):
        out = self._gdbus("Calls").strip()
        # gdbus prints the one string result as a GVariant tuple: ('...',)
        return json.loads(ast.literal_eval(out)[0])

    def invoke(self, notification_id, key="default"):
        self._gdbus("InvokeAction", str(notification_id), key)

    def close(self):
        stop(self.process)


def install_program(build_dir, home):
    """`cmake --install` of the built program into `home`/.local, as the user would: the
    desktop entry and the revlane:// handler land in that HOME's XDG directories.
    Returns the installed program's path."""
    prefix = os.path.join(home, ".local")
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    env["HOME"] = home
    result = subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix], env=env, capture_output=True,
                            text=True, timeout=120)
    if result.returncode != 0:
        raise AssertionError("cmake --install failed:\n" + result.stdout + result.stderr)
    return os.path.join(prefix, "bin", "revlane")


def screenshot(display, path):
    """The whole screen of `display` as a PNG (imagemagick's `import`)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["import", "-window", "root", path], env=display.env(), capture_output=True, timeout=30)
    return path
