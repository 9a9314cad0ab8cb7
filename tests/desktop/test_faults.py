"""Security checks and faults of the desktop, against the real program on Xvfb with a
private session bus and HOME: no secret reaches a log through both ways of signing in
and a palette session, and the files of the user are private whatever the umask; the
webview never leaves the application's pages; without a notification server the
review-request monitor keeps working."""
import glob
import json
import os
import shutil
import signal
import subprocess
import tempfile
import unittest
import urllib.request

import desktop_harness
from desktop_harness import setUpModule, stored_token, tearDownModule  # noqa: E402,F401
from desktop_harness import (App, DisplayTestCase, GithubStandin, LoopbackServer, Session, clear_token, start_keyring,
                             stop, store_token, wait_until)

HERE = os.path.dirname(os.path.abspath(__file__))
TEST_BROWSER = os.path.join(HERE, "..", "support", "test-browser")
BUS_WITHOUT_SERVICES = os.path.join(HERE, "..", "support", "bus-without-services.conf")




def log_files(home):
    """Every file the program logs to: both log directories, rotated files included."""
    return sorted(glob.glob(os.path.join(home, ".config", "revlane", "*.log")) +
                  glob.glob(os.path.join(home, ".local", "share", "dev.revlane.app", "logs", "*")))


class FaultsCase(DisplayTestCase):
    def setUp(self):
        clear_token()
        self.addCleanup(clear_token)

    def session(self, **options):
        session = Session(self.display, **options)
        self.addCleanup(session.close)
        return session

    def run_app(self, session, extra_env=None):
        app = App(session, extra_env=extra_env)
        self.refuse_criticals(app)
        self.addCleanup(app.close)
        return app

    def welcome_window(self, app):
        setup = wait_until(lambda: self.display.window_ids("Welcome to Revlane", only_visible=True), timeout=30)
        self.assertTrue(setup, "the setup window never became visible:\n" + "\n".join(app.output()[-30:]))
        # What this suite checks is not the focus (other suites do): on a loaded machine the
        # window manager may not hand it over, and then the user clicks the window first.
        if not wait_until(lambda: self.display.active_window() == setup[0], timeout=15):
            self.display.x(["xdotool", "windowactivate", str(setup[0])])
        self.assertTrue(wait_until(lambda: self.display.active_window() == setup[0], timeout=15),
                        "the setup window did not get the focus: %s is active%s" % (
                            self.display.active_window(), self.display.window_manager_gone()))
        return setup[0]


class SecretsTest(FaultsCase):
    def test_no_secret_reaches_a_log_and_the_files_are_private(self):
        standin = GithubStandin()
        self.addCleanup(standin.close)
        with urllib.request.urlopen(standin.url + "/__standin/oauth", timeout=10) as answer:
            oauth = json.loads(answer.read())
        env = dict(standin.env(), **{
            "REVLANE_OAUTH_AUTHORIZE_URL": standin.url + "/login/oauth/authorize",
            "REVLANE_OAUTH_TOKEN_URL": standin.url + "/login/oauth/access_token",
            "REVLANE_OAUTH_CLIENT_ID": oauth["client_id"],
            "REVLANE_OAUTH_CLIENT_SECRET": oauth["client_secret"],
            # The browser follows the authorization page back to Revlane, as a user's does.
            "REVLANE_TEST_BROWSER_LAUNCH": os.path.abspath(desktop_harness.APP),
        })
        session = self.session(real_page=True)
        with open(os.path.join(session.home, "bin", "fake-browser"), "w") as f:
            f.write("#!/bin/sh\nexec /bin/sh '%s' \"$@\"\n" % os.path.abspath(TEST_BROWSER))
        # Whatever the umask, what the program creates is not writable by others.
        saved_umask = os.umask(0)
        try:
            app = self.run_app(session, extra_env=env)
        finally:
            os.umask(saved_umask)

        # Through the browser: "Login with GitHub" is the first button.
        self.welcome_window(app)
        self.display.x(["xdotool", "key", "Tab", "Return"])
        app.wait_line("successfully authenticated", timeout=60)
        app.wait_line("Window 'Main' loaded its page", timeout=30)
        with urllib.request.urlopen(standin.url + "/__standin/oauth", timeout=10) as answer:
            issued = json.loads(answer.read())["issued"]
        self.assertEqual(len(issued), 1)
        self.assertTrue(wait_until(lambda: stored_token() == issued[0], timeout=15), "the keyring lacks the token")
        with open(os.path.join(session.home, "browser-callbacks")) as f:
            callback = f.read().strip()
        code = callback.split("code=", 1)[1].split("&", 1)[0]
        first_output = app.output()
        app.close()

        # By a pasted token, in a fresh start without one, then a palette session.
        clear_token()
        pasted = "ghp_pasted_and_never_logged_0123456789"
        app = self.run_app(session, extra_env=env)
        self.welcome_window(app)
        self.display.x(["xdotool", "key", "Tab", "Tab", "Return"])
        self.display.x(["xdotool", "type", "--delay", "20", pasted])
        self.display.x(["xdotool", "key", "Return"])
        self.assertTrue(wait_until(lambda: stored_token() == pasted, timeout=30),
                        "the pasted token did not reach the keyring:\n" + "\n".join(app.output()[-30:]))
        app.wait_line("Window 'Main' loaded its page", timeout=30)
        second = app.launch_again()
        self.assertEqual(second.returncode, 0, second.stderr)
        palette = wait_until(lambda: self.display.window_ids("Revlane", only_visible=True), timeout=30)
        self.assertTrue(palette, "the palette did not show")
        self.assertTrue(wait_until(lambda: self.display.active_window() == palette[0], timeout=15),
                        "the palette has no focus")
        self.display.x(["xdotool", "type", "--delay", "40", "Retry uploads"])
        # The first Escape may only empty the search field; the palette hides at the latest on the next.
        for _ in range(3):
            self.display.x(["xdotool", "key", "Escape"])
            if wait_until(lambda: not self.display.window_ids("Revlane", only_visible=True), timeout=5):
                break
        self.assertFalse(self.display.window_ids("Revlane", only_visible=True), "Escape did not hide the palette")
        second_output = app.output()
        app.close()

        files = log_files(session.home)
        self.assertTrue(any(f.endswith(os.path.join(".config", "revlane", "revlane.log")) for f in files), files)
        texts = {"standard output": "\n".join(first_output + second_output)}
        for path in files:
            with open(path, "rb") as f:
                texts[path] = f.read().decode("utf-8", "replace")
        self.assertIn("successfully authenticated", "".join(texts.values()))
        for name, secret in (("the browser's token", issued[0]), ("the pasted token", pasted),
                             ("the authorization code", code), ("the client secret", oauth["client_secret"])):
            for where, text in texts.items():
                self.assertNotIn(secret, text, "%s is in %s" % (name, where))

        config = os.path.join(session.home, ".config", "revlane")
        logs = os.path.join(session.home, ".local", "share", "dev.revlane.app", "logs")
        for path in [config, logs, os.path.dirname(logs)] + files:
            mode = os.stat(path).st_mode
            self.assertEqual(mode & 0o022, 0, "%s has mode %o" % (path, mode & 0o7777))


class NavigationTest(FaultsCase):
    def test_links_windows_forms_and_redirects_to_other_sites_never_load(self):
        server = LoopbackServer()
        self.addCleanup(server.close)
        urls = [server.url + "/link", "https://example.invalid/window", server.url + "/form",
                server.url + "/refresh", "https://example.invalid/location"]
        app = self.run_app(self.session(page_config={"mode": "escape", "urls": urls}))
        first = app.wait_report("loaded", view="setup")
        still = app.wait_report("still_here", view="setup", timeout=30)
        self.assertTrue(still["href"].startswith("revlane-app://app/"), still)
        self.assertEqual(still["pageId"], first["pageId"], "the page was replaced")
        app.wait_report("done", view="setup")
        self.assertEqual(server.paths, [], "an outside page was requested")
        self.assertEqual(app.reports("foreign"), [])
        self.assertEqual(len(app.reports("loaded")), 1, "another page loaded in a window")
        # The log names the origin only. The link, the form and the refresh go to the
        # loopback server, the location to example.invalid; window.open is dropped.
        refused = [line for line in app.output() if "refused to navigate to " in line]
        self.assertEqual(sum(line.endswith("refused to navigate to http://127.0.0.1") for line in refused), 3, refused)
        self.assertEqual(sum(line.endswith("refused to navigate to https://example.invalid") for line in refused), 1,
                         refused)
        self.assertEqual(app.reports("escape_window"), [dict(app.reports("escape_window")[0], opened=False)])
        # No window was opened for the page either: only the setup window exists.
        self.assertEqual(len(self.display.window_ids("Welcome to Revlane")), 1)
        self.assertIsNone(app.process.poll())


class PrivateBus:
    """A session bus of its own whose activation finds no services (no notification
    server, no keyring started on demand), with an unlocked keyring on it."""

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="revlane-private-bus-")
        # A runtime directory of its own: the keyring's control socket lives there, and
        # another daemon's would take the unlock request instead.
        runtime = os.path.join(self.home, "run")
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, HOME=self.home, XDG_RUNTIME_DIR=runtime)
        self.daemon = subprocess.Popen(["dbus-daemon", "--config-file=" + BUS_WITHOUT_SERVICES, "--nofork",
                                        "--print-address=1"], env=env, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, text=True)
        self.address = self.daemon.stdout.readline().strip()
        self.env = dict(env, DBUS_SESSION_BUS_ADDRESS=self.address)
        subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"], input="pw", text=True,
                       env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=20)
        owned = lambda: "boolean true" in subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"], env=self.env,
            capture_output=True, text=True).stdout
        assert wait_until(owned, timeout=20), "the keyring did not start on the private bus"

    def store_token(self, token):
        subprocess.run(["secret-tool", "store", "--label=x", "service", "revlane", "account", "token"], input=token,
                       text=True, env=self.env, check=True, timeout=10)

    def close(self):
        # The keyring daemon ends when its bus goes away.
        stop(self.daemon)
        shutil.rmtree(self.home, ignore_errors=True)


class NoNotificationServerTest(FaultsCase):
    def test_the_monitor_keeps_checking_and_the_palette_keeps_showing(self):
        bus = PrivateBus()
        self.addCleanup(bus.close)
        bus.store_token("ghp_no_notifications")
        standin = GithubStandin()
        self.addCleanup(standin.close)
        node = {"__typename": "PullRequest", "id": "PR_1", "number": 7, "title": "Fix the tide tables",
                "url": "https://github.com/lumen-works/ferry/pull/7", "isDraft": False, "isInMergeQueue": False,
                "mergeable": "MERGEABLE", "state": "OPEN", "reviewDecision": None, "totalCommentsCount": 0,
                "statusCheckRollup": None, "autoMergeRequest": None, "author": None,
                "repository": {"owner": {"__typename": "Organization", "login": "lumen-works"}, "name": "ferry",
                               "url": "https://github.com/lumen-works/ferry"},
                "baseRefName": "main", "headRefName": "topic", "createdAt": "2026-12-14T16:02:51Z", "mergedAt": None}
        script = {"match": {"operationName": "SearchPullRequest"}, "repeat": True,
                  "body": {"data": {"search": {"nodes": [node]}}}}
        request = urllib.request.Request(standin.url + "/__standin/script", data=json.dumps(script).encode(),
                                         method="POST")
        urllib.request.urlopen(request, timeout=10).read()
        env = dict(standin.env(), DBUS_SESSION_BUS_ADDRESS=bus.address)
        calls = [["is_authenticated", {}], ["update_setting", {"params": {"monitorInterval": 1}}],
                 ["monitor_review_requested", {}], ["notification_ask_permissions", {}]]
        app = self.run_app(self.session(page_config={"mode": "calls", "calls": calls}), extra_env=env)
        app.wait_line("No desktop notifications: ")
        replies = wait_until(lambda: len(app.reports("call")) >= len(calls) and app.reports("call"), timeout=30)
        self.assertTrue(replies, "the page's calls were not all answered")
        self.assertEqual([reply["name"] for reply in replies], [name for name, _ in calls])
        self.assertTrue(all("ok" in reply for reply in replies), replies)
        searches = lambda: sum(r.get("operationName") == "SearchPullRequest" for r in standin.requests())
        self.assertTrue(wait_until(lambda: searches() >= 3, timeout=30), "the monitor stopped checking")
        second = app.launch_again(extra_env={"DBUS_SESSION_BUS_ADDRESS": bus.address})
        self.assertEqual(second.returncode, 0, second.stderr)
        palette = wait_until(lambda: self.display.window_ids("Revlane", only_visible=True), timeout=30)
        self.assertTrue(palette, "the palette did not show")
        self.assertIsNone(app.process.poll())


def pull_request_node(number, title, url):
    return {"__typename": "PullRequest", "id": "PR_%d" % number, "number": number, "title": title, "url": url,
            "isDraft": False, "isInMergeQueue": False, "mergeable": "MERGEABLE", "state": "OPEN",
            "reviewDecision": None, "totalCommentsCount": 0, "statusCheckRollup": None, "autoMergeRequest": None,
            "author": None,
            "repository": {"owner": {"__typename": "Organization", "login": "lumen-works"}, "name": "ferry",
                           "url": "https://github.com/lumen-works/ferry"},
            "baseRefName": "main", "headRefName": "topic-%d" % number, "createdAt": "2026-12-14T16:02:51Z",
            "mergedAt": None}


class NotificationServerTest(FaultsCase):
    """The real program against the test notification server on a bus of its own: a
    server that hangs or comes late, one that renders markup, and clicks on what GitHub
    answered."""

    MONITOR_CALLS = [["is_authenticated", {}], ["update_setting", {"params": {"monitorInterval": 1}}],
                     ["monitor_review_requested", {}]]

    def setUp(self):
        super().setUp()
        self.bus = PrivateBus()
        self.addCleanup(self.bus.close)
        self.bus.store_token("ghp_notifications")
        self.standin = GithubStandin()
        self.addCleanup(self.standin.close)

    def script_review_requests(self, *nodes):
        script = {"match": {"operationName": "SearchPullRequest"}, "repeat": True,
                  "body": {"data": {"search": {"nodes": list(nodes)}}}}
        request = urllib.request.Request(self.standin.url + "/__standin/script", data=json.dumps(script).encode(),
                                         method="POST")
        urllib.request.urlopen(request, timeout=10).read()

    def notification_server(self, **options):
        server = desktop_harness.NotificationServer(env=self.bus.env, **options)
        self.addCleanup(server.close)
        return server

    def start_monitoring(self):
        session = self.session(page_config={"mode": "calls", "calls": self.MONITOR_CALLS})
        app = self.run_app(session, extra_env=dict(self.standin.env(), DBUS_SESSION_BUS_ADDRESS=self.bus.address))
        replies = wait_until(lambda: len(app.reports("call")) >= len(self.MONITOR_CALLS) and app.reports("call"),
                             timeout=30)
        self.assertTrue(replies, "the page's calls were not all answered:\n" + "\n".join(app.output()[-30:]))
        self.assertTrue(all("ok" in reply for reply in replies), replies)
        return session, app

    def notifications(self, server, count):
        """The review requests' notifications, without the one that says where Settings are
        on a desktop without tray icons."""
        def requests():
            return [call for call in server.calls() if call["summary"] != "Revlane is running"]
        shown = wait_until(lambda: len(requests()) >= count and requests(), timeout=30)
        self.assertTrue(shown, "no notification reached the server")
        return shown

    def test_a_hung_server_holds_up_nothing_and_titles_show_as_written(self):
        pull = "https://github.com/lumen-works/ferry/pull/7"
        self.script_review_requests(pull_request_node(7, "Add Vec<T> & more", pull),
                                    pull_request_node(8, '<a href="https://evil.test/">Fix</a>', "file:///etc/passwd"))
        server = self.notification_server(hang=True)
        session, app = self.start_monitoring()
        # The program asked the server and went on without its answer.
        self.assertTrue(wait_until(lambda: server.held(), timeout=30), "the program never asked the server")
        server.release()
        shown = self.notifications(server, 2)
        self.assertEqual([call["body"] for call in shown],
                         ["Add Vec&lt;T&gt; &amp; more",
                          "&lt;a href=&quot;https://evil.test/&quot;&gt;Fix&lt;/a&gt;"])
        # A click on the one whose address is a file opens nothing; one on the pull request opens it.
        server.invoke(shown[1]["id"])
        server.invoke(shown[0]["id"], "dev.revlane.app.action.review")
        self.assertTrue(wait_until(lambda: session.opened_urls(), timeout=30), "the click opened nothing")
        app.wait_line("Notification callback failed to open url: Not allowed to open url file:///etc/passwd")
        self.assertEqual(session.opened_urls(), [pull])
        self.assertIsNone(app.process.poll())

    def test_a_server_that_starts_later_is_used(self):
        self.script_review_requests()
        session, app = self.start_monitoring()
        app.wait_line("No desktop notifications: ")
        # A server that shows the body as plain text; the review request comes after it.
        server = self.notification_server(capabilities=["actions", "body"])
        urllib.request.urlopen(urllib.request.Request(self.standin.url + "/__standin/reset", data=b"",
                                                      method="POST"), timeout=10).read()
        self.script_review_requests(pull_request_node(7, "Add Vec<T> & more",
                                                      "https://github.com/lumen-works/ferry/pull/7"))
        shown = self.notifications(server, 1)
        self.assertEqual(shown[0]["summary"], "Review Requested: ferry")
        self.assertEqual(shown[0]["body"], "Add Vec<T> & more")
        self.assertEqual(shown[0]["hints"]["category"], "dev.revlane.app.review.requested")
        self.assertEqual(shown[0]["actions"], {"default": "Open", "dev.revlane.app.action.review": "Review"})


def descriptors(pid):
    """Each descriptor above the standard three: number -> (what it is open on, its inode,
    whether it closes on exec)."""
    found = {}
    for name in os.listdir("/proc/%d/fd" % pid):
        fd = int(name)
        if fd < 3:
            continue
        try:
            target = os.readlink("/proc/%d/fd/%d" % (pid, fd))
            with open("/proc/%d/fdinfo/%d" % (pid, fd)) as f:
                info = dict(line.split(":", 1) for line in f.read().splitlines() if ":" in line)
        except FileNotFoundError:
            continue  # closed meanwhile
        flags = int(info["flags"].strip(), 8)
        found[fd] = (target, info.get("ino", "").strip(), bool(flags & 0o2000000))
    return found


class RestartTest(FaultsCase):
    def test_a_restart_takes_no_descriptor_along_and_replays_no_address(self):
        store_token("ghp_restarted")
        deep_link = "revlane://github/auth-callback?code=once&state=only"
        calls = [["update_setting", {"params": {"theme": "dark"}}], ["restart_app", {}]]
        session = self.session(page_config={"mode": "calls", "calls": calls, "unlessTheme": "dark",
                                            "afterFile": "restart-now"})
        app = App(session, args=[deep_link])
        self.refuse_criticals(app)
        self.addCleanup(app.close)
        app.wait_report("loaded", view="palette")
        app.wait_line("deep-link://new-url with 1 URL(s)")
        before = descriptors(app.process.pid)
        self.assertTrue(any(target.endswith("revlane.log") for target, _, _ in before.values()), before)
        with open(os.path.join(session.ui_dir, "restart-now"), "w") as f:
            f.write("go")
        # The program that starts again in the same process finds the theme the first set.
        again = app.wait_report("loaded", view="palette", count=2, timeout=60)
        self.assertEqual(again["settings"]["theme"], "dark")
        after = descriptors(app.process.pid)
        # Sockets and pipes are told apart by their inodes: none of the first program's
        # may be open in the second. The log files are opened again, once each.
        first = [target for target, _, _ in before.values()]
        second = [target for target, _, _ in after.values()]
        kept = [target for target in second if target in first and target.startswith(("socket:[", "pipe:["))]
        self.assertEqual(kept, [], "descriptors of the first program survived the restart")
        for log in {target for target in first if target.endswith(".log")}:
            self.assertEqual(second.count(log), first.count(log), log)
        with open("/proc/%d/cmdline" % app.process.pid, "rb") as f:
            arguments = f.read().split(b"\0")
        self.assertNotIn(deep_link.encode(), arguments)
        # The first page's calls ended in the restart; the second one makes none.
        app.wait_report("done", view="palette")
        self.assertEqual(sum("deep-link://new-url" in line for line in app.output()), 1, "the address was replayed")
        self.assertIsNone(app.process.poll())


def keyring_pid():
    """The process of the keyring this suite started on its session bus."""
    reply = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                            "string:org.freedesktop.secrets"], capture_output=True, text=True, timeout=10, check=True)
    return int(reply.stdout.split()[-1])


class ShutdownTest(FaultsCase):
    def test_closing_the_setup_window_as_a_sign_in_completes_ends_the_program(self):
        standin = GithubStandin()
        self.addCleanup(standin.close)
        session = self.session(page_config={"mode": "calls", "calls": [["authenticate", {"token": "ghp_late"}]],
                                            "afterFile": "sign-in-now"})
        app = self.run_app(session, extra_env=standin.env())
        setup = self.welcome_window(app)
        # The keyring holds the sign-in on a worker between GitHub's answer and the
        # window work that follows it.
        keyring = keyring_pid()
        os.kill(keyring, signal.SIGSTOP)
        self.addCleanup(os.kill, keyring, signal.SIGCONT)
        stopped = lambda: open("/proc/%d/stat" % keyring).read().rsplit(")", 1)[1].split()[0] == "T"
        self.assertTrue(wait_until(stopped, timeout=10), "the keyring did not stop")
        with open(os.path.join(session.ui_dir, "sign-in-now"), "w") as f:
            f.write("go")
        self.assertTrue(wait_until(lambda: any(r.get("operationName") == "UserProfile" for r in standin.requests()),
                                   timeout=30), "the token was never checked")
        # The user closes the window: the program ends while the worker still waits.
        self.display.x(["xdotool", "windowactivate", "--sync", str(setup)])
        self.display.x(["xdotool", "key", "alt+F4"])  # the window manager turns it into a close request
        self.assertTrue(wait_until(lambda: not self.display.window_ids("Welcome to Revlane"), timeout=30),
                        "the setup window did not close")
        os.kill(keyring, signal.SIGCONT)
        try:
            status = app.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.fail("the program hangs at exit:\n" + "\n".join(app.output()[-20:]))
        self.assertEqual(status, 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
