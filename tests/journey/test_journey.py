"""Revlane tried the way a new user tries it: the INSTALLED program (`cmake --install`
into a private HOME, whose XDG directories get the desktop entry and the revlane://
handler) on Xvfb with openbox, a private session bus with gnome-keyring, the test
notification server, a tray host's watcher, the GitHub stand-in and a browser that
records what it is asked to open.

The tests act through the keyboard and the mouse only (xdotool, XTest), or as the
desktop would (a notification clicked, a tray menu entry chosen, a URL handed to
xdg-open). They read what a user would see or what reaches the outside: windows,
the stand-in's requests, the browser's pages, notifications, files and the keyring.

Every step leaves a screenshot in $REVLANE_JOURNEY_ARTIFACTS/<scenario>/<nn-step>.png
(build/journey-artifacts by default); a failing step says its name and keeps its
screenshot as <nn-step>-FAILED.png.
"""
import base64
import contextlib
import copy
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))

from gi.repository import GLib  # noqa: E402

from desktop_harness import (App, Display, GithubStandin, NotificationServer, Session, clear_token,  # noqa: E402
                             install_program, screenshot, stop, store_token, wait_until)
# The module's set-up starts an unlocked keyring on this session bus.
from desktop_harness import setUpModule, stored_token, tearDownModule  # noqa: E402,F401
from test_tray_shortcut import StandIn, call  # noqa: E402

BUILD_DIR = os.environ.get("REVLANE_BUILD_DIR", os.path.join(ROOT, "build"))
ARTIFACTS = os.environ.get("REVLANE_JOURNEY_ARTIFACTS", os.path.join(BUILD_DIR, "journey-artifacts"))
FIXTURES = os.path.join(ROOT, "tools", "github-standin", "fixtures", "graphql")
TOKEN = "ghp_journey0token0pasted0by0the0user00"
SETTINGS = {"theme": "system", "globalShortcut": "cmd+G", "autoUpdate": True, "displayRateLimit": False,
            "monitorPullRequests": True, "monitorInterval": 20}



def post(url, payload):
    request = urllib.request.Request(url, data=json.dumps(payload).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as answer:
        return answer.read()


def get_json(url):
    with urllib.request.urlopen(url, timeout=10) as answer:
        return json.loads(answer.read())


def review_requests():
    with open(os.path.join(FIXTURES, "SearchPullRequest.json")) as f:
        return json.load(f)


def pull_request_like(node, number, title):
    """Another pull request of `node`'s repository."""
    other = copy.deepcopy(node)
    other["id"] = "PR_journey%d" % number
    other["number"] = number
    other["title"] = title
    other["url"] = node["repository"]["url"] + "/pull/%d" % number
    other["headRefName"] = "journey/change-%d" % number
    return other


class Tray:
    """A tray host: sees the item register on its StatusNotifierWatcher and clicks its
    menu's entries over com.canonical.dbusmenu, as a panel does."""

    def __init__(self):
        self.watcher = StandIn("sni_watcher", "org.kde.StatusNotifierWatcher")

    def click(self, label):
        items = wait_until(lambda: self.watcher.state()["items"], timeout=30)
        if not items:
            raise AssertionError("the tray item did not register")
        item = items[-1]
        (menu_path,) = call(item["sender"], item["path"], "org.freedesktop.DBus.Properties", "Get",
                            GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")), "(v)")
        _revision, layout = call(item["sender"], menu_path, "com.canonical.dbusmenu", "GetLayout",
                                 GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        ids = [child[0] for child in layout[2] if child[1].get("label") == label]
        if len(ids) != 1:
            raise AssertionError("no single %r entry in the tray menu: %s" % (label, layout))
        call(item["sender"], menu_path, "com.canonical.dbusmenu", "Event",
             GLib.Variant("(isvu)", (ids[0], "clicked", GLib.Variant("s", ""), 0)))

    def close(self):
        self.watcher.close()


class JourneyCase(unittest.TestCase):
    """One scenario: its own X server, HOME, installed program, stand-in and services."""

    def setUp(self):
        self.scenario = self._testMethodName[len("test_"):]
        self.artifacts = os.path.join(ARTIFACTS, self.scenario)
        shutil.rmtree(self.artifacts, ignore_errors=True)
        os.makedirs(self.artifacts)
        self.steps = 0
        self.display = Display()
        self.addCleanup(self.display.close)
        clear_token()
        self.addCleanup(clear_token)

    @contextlib.contextmanager
    def step(self, name):
        """One step a user takes; its screenshot is taken once it is done, or on failure."""
        self.steps += 1
        label = "%02d-%s" % (self.steps, name)
        try:
            yield
        except Exception as error:
            shot = screenshot(self.display, os.path.join(self.artifacts, label + "-FAILED.png"))
            raise AssertionError("%s: step %r failed (screenshot %s): %s" % (self.scenario, label, shot, error)) \
                from error
        screenshot(self.display, os.path.join(self.artifacts, label + ".png"))

    def start(self, token=None, settings=None, extra_env=None, prepare=None):
        """Installs the program into a fresh HOME and starts it against a fresh stand-in;
        `prepare(program)` runs before the start and may return more environment."""
        if token:
            store_token(token)
        self.standin = GithubStandin()
        self.addCleanup(self.standin.close)
        self.session = Session(self.display, real_page=True, mapping_browser=True,
                               settings_file=json.dumps(settings or SETTINGS, indent=2))
        self.addCleanup(self.session.close)
        self._quiet_caret()
        self.program = install_program(BUILD_DIR, self.session.home)
        self.notifications = NotificationServer()
        self.addCleanup(self.notifications.close)
        self.tray = Tray()
        self.addCleanup(self.tray.close)
        oauth = get_json(self.standin.url + "/__standin/oauth")
        env = self.standin.env()
        env.update({
            "REVLANE_FEEDBACK_URL": self.standin.url,
            "REVLANE_OAUTH_AUTHORIZE_URL": self.standin.url + "/login/oauth/authorize",
            "REVLANE_OAUTH_TOKEN_URL": self.standin.url + "/login/oauth/access_token",
            "REVLANE_OAUTH_CLIENT_ID": oauth["client_id"],
            "REVLANE_OAUTH_CLIENT_SECRET": oauth["client_secret"],
        })
        env.update(extra_env or {})
        if prepare:
            env.update(prepare(self.program) or {})
        self.app_env = env
        self.app = App(self.session, extra_env=env, executable=self.program)
        self.addCleanup(self.app.close)
        return self.app

    def _quiet_caret(self):
        # A blinking caret would keep the screen from ever settling.
        gtk = os.path.join(self.session.home, ".config", "gtk-3.0")
        os.makedirs(gtk, exist_ok=True)
        with open(os.path.join(gtk, "settings.ini"), "w") as f:
            f.write("[Settings]\ngtk-cursor-blink=false\n")

    # What a user does.

    def key(self, *keys):
        for k in keys:
            self.display.x(["xdotool", "key", "--clearmodifiers", k])

    def type(self, text):
        self.display.x(["xdotool", "type", "--delay", "40", text])

    def paste(self, text):
        """Copies `text` to the clipboard (xclip owns it) and presses Ctrl+V."""
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"], stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.display.env())
        self.addCleanup(stop, owner)
        owner.stdin.write(text.encode())
        owner.stdin.close()
        owner_ready = wait_until(lambda: self.display.x(["xclip", "-o", "-selection", "clipboard"]) == text, timeout=10)
        self.assertTrue(owner_ready, "the clipboard does not hold the text")
        self.key("ctrl+v")

    # What a user sees.

    def window(self, title, timeout=30):
        ids = wait_until(lambda: self.display.window_ids(title), timeout=timeout)
        self.assertTrue(ids, "no %r window" % title)
        return ids[-1]

    def assert_shown(self, window, timeout=30):
        self.assertTrue(wait_until(lambda: self.display.is_viewable(window), timeout=timeout), "window not shown")
        self.assertTrue(wait_until(lambda: self.display.active_window() == window, timeout=timeout),
                        "window shown without the focus")

    def assert_hidden(self, window, timeout=15):
        self.assertTrue(wait_until(lambda: not self.display.is_viewable(window), timeout=timeout),
                        "window still shown")

    def look(self, window):
        shot = subprocess.run(["import", "-window", str(window), "rgb:-"], env=self.display.env(),
                              capture_output=True, timeout=30).stdout
        return hashlib.sha1(shot).hexdigest()

    def wait_settled(self, window, timeout=20):
        """Until the window's picture stays the same for three looks in a row."""
        looks = []

        def settled():
            looks.append(self.look(window))
            return len(looks) >= 3 and len(set(looks[-3:])) == 1
        self.assertTrue(wait_until(settled, timeout=timeout, interval=0.2), "the window never settled")

    def act(self, window, action):
        """Does `action`, then waits until the window shows its effect and settles."""
        before = self.look(window)
        action()
        self.assertTrue(wait_until(lambda: self.look(window) != before, timeout=15), "nothing changed on the screen")
        self.wait_settled(window)

    def click(self, window, x, y):
        """A click at (x, y) inside the window's client area."""
        self.display.x(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1"])

    def wait_opened(self, count, timeout=20):
        urls = wait_until(lambda: len(self.session.opened_urls()) >= count and self.session.opened_urls(),
                          timeout=timeout)
        self.assertTrue(urls, "the browser was not asked to open a page; it opened %s" % self.session.opened_urls())
        return urls[count - 1]

    def operations(self, name):
        return [r for r in self.standin.requests() if r.get("operationName") == name]

    def assert_palette_loaded_hidden(self, app):
        self.assertTrue(wait_until(lambda: self.operations("Homepage"), timeout=30), "no palette page loaded")
        # Once loaded it draws itself once where no screen is, then hides again.
        app.wait_line("Window 'Main' drew its page once, hidden", timeout=60)
        self.display.barrier()
        self.assertEqual(self.display.window_ids("Revlane", only_visible=True), [], "the palette showed")

    def show_palette(self):
        # A user waits for the app to be there; its hidden palette has asked for the home page.
        self.assertTrue(wait_until(lambda: self.operations("Homepage"), timeout=60), "the palette's page never loaded")
        self.key("super+g")
        palette = self.window("Revlane")
        self.assert_shown(palette)
        # A window is mapped before its page first draws into it.
        self.assertTrue(wait_until(lambda: self.colours(palette) > 1, timeout=30), "the palette stays blank")
        return palette

    def colours(self, window):
        counted = subprocess.run(["import", "-window", str(window), "-format", "%k", "info:"], env=self.display.env(),
                                 capture_output=True, text=True, timeout=30).stdout.strip()
        return int(counted) if counted.isdigit() else 0


class FirstStart(JourneyCase):
    def test_first_start(self):
        app = self.start()
        with self.step("setup-window"):
            setup = self.window("Welcome to Revlane")
            self.assert_shown(setup)
            self.assertEqual(self.display.window_ids("Revlane"), [], "a palette before signing in")
        with self.step("configure-via-pat"):
            # The first stop is "Login with GitHub", the second "Configure via PAT".
            self.key("Tab", "Tab", "Return")
            self.assertTrue(wait_until(lambda: self.display.active_window() == setup))
        with self.step("paste-token"):
            self.paste(TOKEN)
            self.key("Return")
            self.assertEqual(wait_until(stored_token, timeout=30), TOKEN, "the token was not stored")
            checked = [r for r in self.operations("UserProfile")
                       if any(k.lower() == "authorization" and v == "Bearer " + TOKEN for k, v in r["headers"])]
            self.assertTrue(checked, "the pasted token was not used with GitHub")
        with self.step("palette-exists-hidden"):
            # The hidden palette's page has loaded: it asked GitHub for the home page,
            # and no palette is on the screen.
            self.assert_palette_loaded_hidden(app)
        with self.step("super-g-shows-palette"):
            self.show_palette()
        self.assertIsNone(app.process.poll())


class HomePage(JourneyCase):
    def test_home_page(self):
        self.start(token=TOKEN)
        with self.step("palette-home"):
            palette = self.show_palette()
        with self.step("type-filters"):
            # Keys reach the page in order: the list is filtered before Enter arrives.
            self.type("signed URL")
        with self.step("enter-opens-pull-request"):
            self.key("Return")
            self.assertEqual(self.wait_opened(1), "https://github.com/lumen-works/ferry/pull/412")
            self.assert_hidden(palette)
        with self.step("shown-again-on-home-page"):
            palette = self.show_palette()
        with self.step("repository-from-home-page"):
            # Typed into the home page's empty search, a repository's name finds it.
            repository = self._home_repositories()[-1]
            self.type(repository["name"])
            self.key("Return")
            self.assertEqual(self.wait_opened(2), repository["url"])

    def _home_repositories(self):
        with open(os.path.join(FIXTURES, "Homepage.json")) as f:
            viewer = json.load(f)["data"]["viewer"]
        return [node for node in viewer["topRepositories"]["nodes"] if node]


class ReviewRequests(JourneyCase):
    def test_review_requests(self):
        answer = review_requests()
        nodes = answer["data"]["search"]["nodes"]
        # A second pull request of the first repository, after one of another repository.
        nodes.append(pull_request_like(nodes[0], 420, "Stream large uploads to disk"))
        settings = dict(SETTINGS, monitorInterval=2)
        self.start(token=TOKEN, settings=settings)
        post(self.standin.url + "/__standin/script",
             {"match": {"operationName": "SearchPullRequest"}, "body": answer, "repeat": True})
        with self.step("review-requested-page"):
            palette = self.show_palette()
            self.type("Review Requested")
            self.key("Return")
            searches = [r["json"]["variables"]["query"] for r in self.operations("SearchPullRequest")]
            self.assertTrue(any("review-requested:mhartley" in q for q in searches), searches)
        with self.step("grouped-by-repository"):
            # Grouped, the second entry is the first repository's second pull request.
            self.key("Down", "Return")
            self.assertEqual(self.wait_opened(1), nodes[-1]["url"])
            self.assert_hidden(palette)
        with self.step("new-request-notifies-once"):
            # The monitor starts a little after the page; two of its checks go by first.
            before = len(self.operations("SearchPullRequest"))
            monitored = wait_until(lambda: len(self.operations("SearchPullRequest")) >= before + 2, timeout=60)
            self.assertTrue(monitored, "the monitor did not look for review requests")
            self.assertEqual(self.notifications.calls(), [], "requests the user has seen were notified")
            newer = pull_request_like(nodes[1], 1300, "Sign every webhook delivery")
            later = copy.deepcopy(answer)
            later["data"]["search"]["nodes"].insert(0, newer)
            post(self.standin.url + "/__standin/reset", {})
            post(self.standin.url + "/__standin/script",
                 {"match": {"operationName": "SearchPullRequest"}, "body": later, "repeat": True})
            notified = wait_until(self.notifications.calls, timeout=60)
            self.assertTrue(notified, "no notification for the new request")
            # Two more checks find nothing new.
            self.assertTrue(wait_until(lambda: len(self.operations("SearchPullRequest")) >= 3, timeout=60))
            calls = self.notifications.calls()
            self.assertEqual(len(calls), 1, calls)
            self.assertEqual(calls[0]["summary"], "Review Requested: harbor-api")
            self.assertEqual(calls[0]["body"], "Sign every webhook delivery")
        with self.step("click-opens-pull-request"):
            self.notifications.invoke(calls[0]["id"], "default")
            self.assertEqual(self.wait_opened(2), newer["url"])


class BrowserSignIn(JourneyCase):
    def test_browser_sign_in(self):
        app = self.start()
        with self.step("setup-window"):
            setup = self.window("Welcome to Revlane")
            self.assert_shown(setup)
        with self.step("login-with-github"):
            self.key("Tab", "Return")
            authorize = self.wait_opened(1)
            self.assertTrue(authorize.startswith(self.standin.url + "/login/oauth/authorize?"), authorize)
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(authorize).query)
            self.assertEqual(query["redirect_uri"], ["revlane://github/auth-callback"])
            self.assertEqual(query["code_challenge_method"], ["S256"])
        with self.step("user-approves"):
            # The user approves in the browser; GitHub sends the browser to the callback.
            opener = urllib.request.build_opener(NoRedirect)
            try:
                opener.open(authorize, timeout=10)
                self.fail("the authorization page did not redirect")
            except urllib.error.HTTPError as redirect:
                self.assertEqual(redirect.code, 302)
                callback = redirect.headers["Location"]
            self.assertTrue(callback.startswith("revlane://github/auth-callback?"), callback)
            handed = subprocess.run(["xdg-open", callback], env=self.session.env(), capture_output=True, text=True,
                                    timeout=60)
            self.assertEqual(handed.returncode, 0, handed.stderr)
        with self.step("signed-in"):
            issued = wait_until(lambda: get_json(self.standin.url + "/__standin/oauth")["issued"], timeout=30)
            self.assertTrue(issued, "no token was asked for")
            self.assertEqual(wait_until(stored_token, timeout=30), issued[-1])
            self.assert_palette_loaded_hidden(app)
        with self.step("super-g-shows-palette"):
            self.show_palette()


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args):
        return None


# The settings window's tabs, in its client area.
SECURITY_TAB = (83, 82)
FEEDBACK_TAB = (83, 134)
EMAIL_FIELD = (441, 261)
MESSAGE_FIELD = (441, 368)
SEND_BUTTON = (441, 447)


class SettingsFromTray(JourneyCase):
    def settings_window(self):
        settings = self.window("Settings")
        self.assert_shown(settings)
        self.wait_settled(settings)
        return settings

    def test_settings_from_tray(self):
        app = self.start(token=TOKEN)
        autostart = os.path.join(self.session.home, ".config", "autostart", "dev.revlane.app.desktop")
        with self.step("open-settings"):
            self.tray.click("Settings")
            settings = self.settings_window()
        with self.step("launch-at-login-on"):
            # The tab list first (General, Security, Feedback, About), then the switch.
            self.key("Tab", "Tab", "Tab", "Tab", "Tab", "space")
            self.assertTrue(wait_until(lambda: os.path.isfile(autostart)), "no autostart entry")
            # The launcher, as the desktop entry starts it, not the full program behind it.
            with open(autostart) as f:
                self.assertIn("Exec=%s\n" % self.program, f.read())
        with self.step("launch-at-login-off"):
            self.key("space")
            self.assertTrue(wait_until(lambda: not os.path.exists(autostart)), "the autostart entry stayed")
        with self.step("record-shortcut"):
            self.key("Tab", "ctrl+alt+k", "Return")
            # Saved, the recorder shows its mark for a moment.
            self.wait_settled(settings)
        with self.step("new-shortcut-shows-palette"):
            self.key("ctrl+alt+k")
            palette = self.window("Revlane")
            self.assert_shown(palette)
            self.key("Escape")
            self.assert_hidden(palette)
        with self.step("feedback"):
            self.tray.click("Settings")
            settings = self.settings_window()
            self.act(settings, lambda: self.click(settings, *FEEDBACK_TAB))
            # The kind stays Idea; the e-mail and the message fields are clicked into.
            # The page takes keys and clicks on separate queues: each field's text is on
            # the screen before the next click.
            self.click(settings, *EMAIL_FIELD)
            self.act(settings, lambda: self.type("maya.hartley@example.org"))
            self.click(settings, *MESSAGE_FIELD)
            self.act(settings, lambda: self.type("The palette is quick."))
            self.click(settings, *SEND_BUTTON)
            sent = wait_until(lambda: [r for r in self.standin.requests() if r["path"] == "/api/feedback"])
            self.assertTrue(sent, "no feedback reached the service")
            self.assertEqual(json.loads(sent[0]["body"]), {"kind": "feature_request", "email": "maya.hartley@example.org",
                                                           "body": "The palette is quick."})
        with self.step("delete-token"):
            self.act(settings, lambda: self.click(settings, *SECURITY_TAB))
            # From the clicked tab: the two tabs after it, then show, copy, Login with
            # GitHub, Configure via PAT and Delete Token.
            self.act(settings, lambda: self.key(*["Tab"] * 7, "Return"))
        with self.step("confirm-delete"):
            # The confirmation opens on Cancel; Delete is next.
            self.key("Tab", "Return")
            self.assertTrue(wait_until(lambda: stored_token() is None), "the token is still stored")


RELEASE_GUIDE = os.path.join("docs", "releasing.md")
RELEASE_SECTION = "## Building a release and publishing an update"
# Where the release guide's document points; the stand-in serves the release instead.
RELEASE_GUIDE_SERVER = "https://releases.example.org/revlane/"


def release_guide_blocks():
    """The shell blocks of the release guide's steps, as a publisher copies them: the
    indented code under the numbered steps, by the command they run."""
    with open(os.path.join(ROOT, RELEASE_GUIDE)) as f:
        text = f.read()
    section = text.split("\n" + RELEASE_SECTION + "\n", 1)[1].split("\n## ", 1)[0]
    blocks, current = [], []
    for line in section.splitlines() + ["end"]:
        if line.startswith(" " * 7):
            current.append(line[7:])
        elif not line.strip() and current:
            current.append("")
        elif current:
            blocks.append("\n".join(current).strip("\n") + "\n")
            current = []

    def the_block(command):
        found = [block for block in blocks if command in block]
        if len(found) != 1:
            raise AssertionError("the release guide's steps have %d blocks with %r" % (len(found), command))
        return found[0]
    return {"key": the_block("minisign -G"), "sign": the_block("minisign -S")}


class Update(JourneyCase):
    """A release published with the release guide's own commands (the real minisign, a
    fresh key pair, the trusted comment, the release document), which the installed
    program downloads, installs and restarts into."""

    def publish_as_the_guide_says(self, program):
        work = tempfile.mkdtemp(prefix="revlane-release-")
        self.addCleanup(shutil.rmtree, work, True)
        # The guide's build step is this build: its commands find it where they look.
        os.symlink(BUILD_DIR, os.path.join(work, "build-release"))
        blocks = release_guide_blocks()

        def run(block, passwords):
            # minisign asks for the key's password once per use: twice when it makes the key.
            done = subprocess.run(["bash", "-euo", "pipefail", "-c", block], cwd=work, text=True, capture_output=True,
                                  input="journey password\n" * passwords, timeout=120)
            self.assertEqual(done.returncode, 0, "%s\n%s%s" % (block, done.stdout, done.stderr))

        run(blocks["key"], 2)
        self.assertIn(RELEASE_GUIDE_SERVER, blocks["sign"])
        run(blocks["sign"].replace(RELEASE_GUIDE_SERVER, self.standin.url + "/releases/"), 1)
        with open(os.path.join(work, "latest.json")) as f:
            document = json.load(f)
        self.artifact = os.path.join(work, os.path.basename(document["platforms"]["linux-x86_64"]["url"]))
        # The upload: the artifact, then the document.
        releases = os.path.join(work, "releases")
        os.makedirs(releases)
        shutil.copy2(self.artifact, releases)
        shutil.copy2(os.path.join(work, "latest.json"), releases)
        post(self.standin.url + "/__standin/releases", {"directory": releases})

        self.installed_app = os.path.join(os.path.dirname(program), "revlane-app")
        self.installed_before = os.stat(self.installed_app)
        with open(os.path.join(work, "revlane.pub"), "rb") as f:
            public_key = base64.b64encode(f.read()).decode()
        return {"REVLANE_UPDATE_URL": self.standin.url + "/releases/latest.json", "REVLANE_UPDATE_PUBKEY": public_key}

    def start_with_published_release(self):
        app = self.start(token=TOKEN, prepare=self.publish_as_the_guide_says)
        with self.step("update-installed"):
            app.wait_line("update installed", timeout=120)
            installed = os.stat(self.installed_app)
            self.assertNotEqual(installed.st_ino, self.installed_before.st_ino, "the installed program was not replaced")
            self.assertEqual(installed.st_mode & 0o7777, 0o755)
            with open(self.installed_app, "rb") as new, open(self.artifact, "rb") as published:
                self.assertTrue(new.read() == published.read(), "the installed program is not the published one")
            # Nothing of the download is left beside the program.
            self.assertEqual([n for n in os.listdir(os.path.dirname(self.installed_app)) if ".update-" in n], [])
        return app

    def test_update_is_installed(self):
        app = self.start_with_published_release()
        lines = [line for line in app.output() if "downloaded" in line or "download finished" in line
                 or "update installed" in line]
        self.assertTrue(lines[-1].endswith("update installed") and lines[-2].endswith("download finished"), lines)
        # Tens of megabytes, and a line per tenth of them at most.
        progress = [line for line in lines if " downloaded " in line]
        self.assertTrue(1 <= len(progress) <= 10, progress)
        self.assertTrue(progress[-1].endswith("downloaded %d from Some(%d)" % ((os.path.getsize(self.artifact),) * 2)),
                        progress)
        self.assertTrue(any(r["path"] == "/releases/" + os.path.basename(self.artifact)
                            for r in self.standin.requests()))

    def test_an_interrupted_download_is_removed_at_the_next_start(self):
        def publish_with_a_hanging_download(program):
            env = self.publish_as_the_guide_says(program)
            post(self.standin.url + "/__standin/script",
                 {"match": {"path": "/releases/" + os.path.basename(self.artifact)}, "stall": True})
            return env
        app = self.start(token=TOKEN, prepare=publish_with_a_hanging_download)
        bin_dir = os.path.dirname(self.installed_app)

        def downloads():
            return [name for name in os.listdir(bin_dir) if name.startswith(".revlane-app.update-")]
        with self.step("killed-while-downloading"):
            self.assertTrue(wait_until(downloads, timeout=60), "no download began")
            app.process.kill()
            app.process.wait()
            left = downloads()
            self.assertEqual(len(left), 1, left)
        with self.step("next-start-removes-it-and-installs"):
            again = App(self.session, extra_env=self.app_env, executable=self.program)
            self.addCleanup(again.close)
            again.wait_line("removed an interrupted update download: " + os.path.join(bin_dir, left[0]), timeout=60)
            self.assertNotIn(left[0], os.listdir(bin_dir))
            again.wait_line("update installed", timeout=120)
            self.assertEqual(downloads(), [])

    # The update lands a moment after start-up, usually before the palette's page listens
    # for it; the page still offers the restart.
    def test_restart_to_update(self):
        app = self.start_with_published_release()
        pid = app.process.pid
        # Until the restart, the running program is the file the update replaced.
        self.assertTrue(os.readlink("/proc/%d/exe" % pid).endswith(" (deleted)"))
        with self.step("restart-to-update"):
            # The notice glows without end: the page is there once it asked for the home page.
            self.show_palette()
            self.assertTrue(wait_until(lambda: self.operations("Homepage"), timeout=30), "no home page asked for")
        with self.step("restarted-into-new-version"):
            asked = len(self.operations("Homepage"))
            # The notice's key: Ctrl+U.
            self.key("ctrl+u")
            installed = os.stat(self.installed_app)

            def running_the_new_program():
                try:
                    running = os.stat("/proc/%d/exe" % pid)
                except OSError:
                    return False
                return (running.st_dev, running.st_ino) == (installed.st_dev, installed.st_ino)
            self.assertTrue(wait_until(running_the_new_program, timeout=20), "the new version did not start")
            self.assertEqual(os.readlink("/proc/%d/exe" % pid), self.installed_app)
            self.assertIsNone(app.process.poll(), "the program ended instead of restarting")
            # The new version's palette loads its page, and the shortcut brings it up.
            self.assertTrue(wait_until(lambda: len(self.operations("Homepage")) > asked, timeout=60),
                            "the restarted program's palette never loaded")
            self.key("super+g")
            # The old program's windows went with it (X may hand the new one the same id).
            new_palette = wait_until(lambda: self.display.window_ids("Revlane", only_visible=True), timeout=30)
            self.assertTrue(new_palette, "the restarted program shows no palette")
            self.assert_shown(new_palette[-1])


class DesktopEntry(unittest.TestCase):
    """The installed desktop entry, as xdg-open's own launcher reads it."""

    def install_entry(self, prefix):
        destdir = tempfile.mkdtemp(prefix="revlane-entry-")
        self.addCleanup(shutil.rmtree, destdir, True)
        subprocess.run(["cmake", "-DCMAKE_INSTALL_PREFIX=" + prefix, "-DREVLANE_DATADIR=share", "-DREVLANE_BINDIR=bin",
                        "-DREVLANE_DESKTOP_ENTRY=" + os.path.join(ROOT, "packaging", "dev.revlane.app.desktop"),
                        "-P", os.path.join(ROOT, "packaging", "install_desktop_entry.cmake")],
                       env=dict(os.environ, DESTDIR=destdir), check=True, capture_output=True, timeout=60)
        with open(destdir + prefix + "/share/applications/dev.revlane.app.desktop") as f:
            return [line for line in f.read().splitlines() if line.startswith("Exec=")]

    def test_the_program_is_quoted_only_when_its_path_needs_it(self):
        """The entry's own line and its Settings and Quit actions all run the installed launcher."""
        self.assertEqual(self.install_entry("/opt/revlane"),
                         ["Exec=/opt/revlane/bin/revlane %u", "Exec=/opt/revlane/bin/revlane --settings",
                          "Exec=/opt/revlane/bin/revlane --quit"])
        self.assertEqual(self.install_entry("/opt/my apps"),
                         ['Exec="/opt/my apps/bin/revlane" %u', 'Exec="/opt/my apps/bin/revlane" --settings',
                          'Exec="/opt/my apps/bin/revlane" --quit'])

    def test_xdg_open_hands_a_revlane_url_to_the_installed_program(self):
        home = tempfile.mkdtemp(prefix="revlane-entry-home-")
        self.addCleanup(shutil.rmtree, home, True)
        prefix = os.path.join(home, ".local")
        program = os.path.join(prefix, "bin", "revlane")
        os.makedirs(os.path.dirname(program))
        with open(program, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$@\" > '%s/handed'\n" % home)
        os.chmod(program, 0o755)
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        # xdg-open looks for a URL scheme's handler only when there is a display; it
        # needs no connection to it.
        env.update(HOME=home, DISPLAY=":0")
        subprocess.run(["cmake", "-DCMAKE_INSTALL_PREFIX=" + prefix, "-DREVLANE_DATADIR=share", "-DREVLANE_BINDIR=bin",
                        "-DREVLANE_DESKTOP_ENTRY=" + os.path.join(ROOT, "packaging", "dev.revlane.app.desktop"),
                        "-P", os.path.join(ROOT, "packaging", "install_desktop_entry.cmake")],
                       env=env, check=True, capture_output=True, timeout=60)
        url = "revlane://github/auth-callback?code=c&state=s"
        opened = subprocess.run(["xdg-open", url], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(opened.returncode, 0, opened.stderr)
        self.assertTrue(wait_until(lambda: os.path.exists(os.path.join(home, "handed")), timeout=20))
        with open(os.path.join(home, "handed")) as f:
            self.assertEqual(f.read(), url + "\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
