"""`make demo` as a newcomer runs it, on a private X server standing in for their desktop.

The test plays the user's own session: a HOME with settings, a keyring holding
their token, a session bus with their notification server, a default browser that
records what it is given, and the services a desktop installs for its buses to start
on demand (the portal, the accessibility bus, dconf). The demo must show its palette on
its own with the demo world's data, reach that notification server and browser, leave
every file of that HOME and the user's token as they were, start none of those
services, and end everything it started on Ctrl+C.
"""
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_harness import APP, Display, stop, wait_until  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DEMO = os.path.join(ROOT, "scripts", "demo.sh")
NOTIFICATION_SERVER = os.path.join(ROOT, "tests", "support", "notification_server.py")
USER_TOKEN = "ghp_the0users0own0token"

# Names a desktop's packages offer to every session bus, started on demand.
DESKTOP_SERVICES = ["org.freedesktop.portal.Desktop", "org.freedesktop.portal.Documents",
                    "org.freedesktop.impl.portal.PermissionStore", "org.a11y.Bus", "ca.desrt.dconf",
                    "org.gtk.vfs.Daemon", "org.freedesktop.secrets", "org.freedesktop.Notifications"]
# Each of them here records that it was started, and, as a slow or stuck service does,
# stays after its bus has gone.
DESKTOP_SERVICE = """#!/usr/bin/python3
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib

record, name = sys.argv[1:]
with open(record, "a") as f:
    f.write("%s %d\\n" % (name, os.getpid()))
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.set_exit_on_close(False)
Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.NONE, None, None)
GLib.MainLoop().run()
"""


def snapshot(directory):
    """Every file and directory under `directory`, with a digest and the mtime of each file."""
    out = {}
    for base, dirs, files in os.walk(directory):
        for name in dirs:
            out[os.path.relpath(os.path.join(base, name), directory) + "/"] = None
        for name in files:
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, directory)] = (hashlib.sha256(f.read()).hexdigest(),
                                                         os.stat(path).st_mtime_ns)
    return out


def processes_with_home(home):
    """Process ids (readable by us) whose environment has HOME=`home`."""
    needle = b"\0HOME=" + home.encode() + b"\0"
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if needle in b"\0" + f.read():
                    found.append(int(entry))
        except OSError:
            pass
    return found


def bus_call(*args):
    return subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True, timeout=10)


class DemoTest(unittest.TestCase):
    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.close)
        self.work = tempfile.mkdtemp(prefix="revlane-demo-test-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.home = os.path.join(self.work, "home")
        self.tmp = os.path.join(self.work, "tmp")
        self.opened = os.path.join(self.work, "browser-opened")
        os.makedirs(self.tmp)
        self.make_user_home()
        self.install_desktop_services()
        # The user's keyring, on the user's bus (this test's session), in the user's HOME.
        subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"], input="pw", text=True,
                       env=dict(os.environ, HOME=self.home), stdout=subprocess.DEVNULL, check=True, timeout=20)
        subprocess.run(["gdbus", "wait", "--session", "--timeout", "20", "org.freedesktop.secrets"], check=True)
        subprocess.run(["secret-tool", "store", "--label=Revlane GitHub token", "service", "revlane", "account",
                        "token"], input=USER_TOKEN, text=True, check=True, timeout=10)
        self.notifications = subprocess.Popen(["/usr/bin/python3", NOTIFICATION_SERVER], stdout=subprocess.DEVNULL,
                                              stderr=subprocess.DEVNULL)
        self.addCleanup(stop, self.notifications)
        subprocess.run(["gdbus", "wait", "--session", "--timeout", "20", "org.freedesktop.Notifications"], check=True)
        self.before = snapshot(self.home)

    def make_user_home(self):
        config = os.path.join(self.home, ".config")
        os.makedirs(os.path.join(config, "revlane"))
        with open(os.path.join(config, "revlane", "settings.json"), "w") as f:
            f.write('{\n  "theme": "light",\n  "shortcut": "ctrl+alt+R"\n}')
        with open(os.path.join(config, "revlane", "revlane.log"), "w") as f:
            f.write("the user's own log\n")
        # The user's default browser records the pages it is asked to open.
        apps = os.path.join(self.home, ".local", "share", "applications")
        os.makedirs(apps)
        browser = os.path.join(self.home, ".local", "bin", "recording-browser")
        os.makedirs(os.path.dirname(browser))
        with open(browser, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % self.opened)
        os.chmod(browser, 0o755)
        with open(os.path.join(apps, "recording-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recording browser\nExec=%s %%u\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n" % browser)
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/http=recording-browser.desktop\n"
                    "x-scheme-handler/https=recording-browser.desktop\n")

    def install_desktop_services(self):
        self.data_dir = os.path.join(self.work, "share")
        services = os.path.join(self.data_dir, "dbus-1", "services")
        os.makedirs(services)
        program = os.path.join(self.work, "desktop-service")
        with open(program, "w") as f:
            f.write(DESKTOP_SERVICE)
        os.chmod(program, 0o755)
        self.services_started = os.path.join(self.work, "desktop-services-started")
        for name in DESKTOP_SERVICES:
            with open(os.path.join(services, name + ".service"), "w") as f:
                f.write("[D-BUS Service]\nName=%s\nExec=%s %s %s\n" % (name, program, self.services_started, name))
        self.addCleanup(self.stop_desktop_services)

    def started_desktop_services(self):
        """(name, process id) of each desktop service a bus has started."""
        try:
            with open(self.services_started) as f:
                return [(name, int(pid)) for name, pid in (line.split() for line in f)]
        except FileNotFoundError:
            return []

    def stop_desktop_services(self):
        for _name, pid in self.started_desktop_services():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def start_demo(self):
        env = self.display.env()
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "WAYLAND_DISPLAY"):
            env.pop(key, None)
        env.update({"HOME": self.home, "TMPDIR": self.tmp, "REVLANE_DEMO_APP": APP,
                    # Only released by the test: a request the page has not loaded yet
                    # would count as already seen.
                    "REVLANE_DEMO_FIRST_ARRIVAL": "100000",
                    # Where the desktop's packages put their services, before the system's.
                    "XDG_DATA_DIRS": self.data_dir + ":/usr/local/share:/usr/share"})
        demo = subprocess.Popen(["bash", DEMO], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, start_new_session=True, text=True)
        lines = []
        # Its last lines may still be in the pipe when the demo has ended: stop_demo waits
        # for this reader to reach the end of them.
        demo.reader = threading.Thread(target=lambda: lines.extend(demo.stdout), daemon=True)
        demo.reader.start()
        self.addCleanup(self.stop_demo, demo)
        return demo, lines

    def stop_demo(self, demo):
        if demo.poll() is None:
            os.killpg(demo.pid, signal.SIGINT)  # what Ctrl+C in the terminal sends
            try:
                demo.wait(timeout=60)
            except subprocess.TimeoutExpired:
                os.killpg(demo.pid, signal.SIGKILL)
                demo.wait()
        demo.reader.join(timeout=30)

    def standin_json(self, url, path, data=None):
        request = urllib.request.Request(url + path, data=data, method="POST" if data is not None else "GET")
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.loads(answer.read())

    def opened_urls(self):
        try:
            with open(self.opened) as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    def calls(self):
        out = bus_call("--dest", "org.freedesktop.Notifications", "--object-path", "/org/freedesktop/Notifications",
                       "--method", "dev.revlane.test.NotificationServer.Calls").stdout
        return json.loads(out[out.index("'") + 1:out.rindex("'")]) if "'" in out else []

    def test_the_demo_signs_in_shows_the_palette_notifies_and_leaves_the_users_things_alone(self):
        demo, lines = self.start_demo()
        text = lambda: "".join(lines)  # noqa: E731
        ready = wait_until(lambda: re.search(r"at (http://127\.0\.0\.1:\d+)\.\n", text()), timeout=90)
        self.assertTrue(ready, "the demo did not say it is running; its output:\n" + text())
        standin = ready.group(1)
        demo_home = re.search(r"run (\S+)/revlane\n", text()).group(1)
        self.assertTrue(demo_home.startswith(self.tmp + "/"), demo_home)
        self.assertIn("Super+G", text())
        self.assertIn("Ctrl+C", text())

        # The palette shows by itself, and the app signed in with the demo's token from
        # the demo's keyring and loaded the demo world.
        def app_output():
            try:
                with open(os.path.join(demo_home, "revlane.out"), errors="replace") as f:
                    return "\n".join(f.read().splitlines()[-60:])
            except OSError as error:
                return str(error)
        palette = wait_until(lambda: self.display.window_ids("Revlane", only_visible=True), timeout=60)
        self.assertTrue(palette, "the palette did not show by itself; the app's output:\n" + app_output())

        def signed_in_requests():
            calls = [r for r in self.standin_json(standin, "/__standin/requests") if r.get("operationName")]
            names = {(r["operationName"], dict((k.lower(), v) for k, v in r["headers"]).get("authorization"))
                     for r in calls}
            # The page's first list of review requests, which the monitor counts as seen.
            review_list = any("review-requested:" in json.dumps(r["json"].get("variables")) for r in calls)
            return names if review_list and {"UserProfile", "Homepage"} <= {n for n, _ in names} else None
        seen = wait_until(signed_in_requests, timeout=60)
        self.assertTrue(seen, "the page never asked for the demo world; the app's output:\n" + app_output())
        self.assertEqual({auth for _, auth in seen}, {"Bearer gho_demo0token0for0the0local0standin00"})
        profile = self.standin_json(standin, "/graphql", json.dumps({"operationName": "UserProfile"}).encode())
        self.assertEqual(profile["data"]["viewer"]["login"], "rin-castellanos")
        self.assertGreaterEqual(len(profile["data"]["viewer"]["organizations"]["nodes"]), 3)

        # A review request arrives; the monitor's notification reaches the user's
        # notification server through the relay, and its click the user's browser.
        arrived = self.standin_json(standin, "/__standin/demo/arrive", b"")
        self.assertEqual(arrived["arrived"], 1)
        shown = wait_until(lambda: [c for c in self.calls() if c["summary"].startswith("Review Requested")],
                           timeout=90, interval=0.5)
        self.assertTrue(shown, "no notification reached the user's server; the app's output:\n" + app_output())
        self.assertEqual([(c["summary"], c["body"]) for c in shown],
                         [("Review Requested: harbor-web", "Keyboard navigation for the shipment table")])
        bus_call("--dest", "org.freedesktop.Notifications", "--object-path", "/org/freedesktop/Notifications",
                 "--method", "dev.revlane.test.NotificationServer.InvokeAction", str(shown[0]["id"]), "default")
        opened = wait_until(self.opened_urls, timeout=30)
        self.assertEqual(opened, [standin + "/harborline/harbor-web/pull/907"])
        with urllib.request.urlopen(opened[0], timeout=10) as page:
            self.assertIn(b"Keyboard navigation for the shipment table", page.read())

        # Ctrl+C ends every process of the demo and removes its HOME.
        self.stop_demo(demo)
        self.assertEqual(demo.returncode, 130, text())
        self.assertIn("Revlane demo stopped.", text())
        self.assertEqual(self.started_desktop_services(), [], "the demo's bus started desktop services")
        wait_until(lambda: not processes_with_home(demo_home), timeout=20)
        self.assertEqual(processes_with_home(demo_home), [], "processes of the demo still running")
        self.assertFalse(os.path.exists(demo_home))
        with self.assertRaises(OSError):
            urllib.request.urlopen(standin + "/__standin/stats", timeout=5)

        # The user's HOME and token are as they were.
        self.assertEqual(snapshot(self.home), self.before)
        token = subprocess.run(["secret-tool", "lookup", "service", "revlane", "account", "token"],
                               capture_output=True, text=True, timeout=10).stdout
        self.assertEqual(token, USER_TOKEN)


if __name__ == "__main__":
    unittest.main(verbosity=2)
