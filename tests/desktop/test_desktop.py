"""End-to-end tests of the desktop shell: the real program, real WebKit, a real
window manager on Xvfb, a private session bus with an unlocked keyring."""
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import urllib.request

import desktop_harness
from desktop_harness import setUpModule, stored_token, tearDownModule  # noqa: E402,F401
from desktop_harness import (App, Display, DisplayTestCase, GithubStandin, LoopbackServer, NotificationServer, Session, clear_token, start_keyring, stop,
                             store_token, wait_until)

GRAB = os.path.join(os.path.dirname(desktop_harness.APP), "revlane-test-keyboard-grab")
# The program's own built page, as the build embeds it.
BUILT_PAGE = os.path.join(desktop_harness.HERE, "..", "..", "ui", "dist")



class DesktopTest(DisplayTestCase):
    def setUp(self):
        self.apps = []
        self.sessions = []
        clear_token()

    def tearDown(self):
        for app in self.apps:
            app.close()
        for session in self.sessions:
            session.close()
        clear_token()

    def start(self, token=False, page_config=None, settings_file=None, args=(), extra_env=None, real_page=False,
              mapping_browser=False):
        if token:
            store_token()
        session = Session(self.display, page_config=page_config, settings_file=settings_file, real_page=real_page,
                          mapping_browser=mapping_browser)
        self.sessions.append(session)
        app = App(session, args=args, extra_env=extra_env)
        self.apps.append(app)
        self.refuse_criticals(app)
        return app

    def palette_window(self):
        ids = wait_until(lambda: self.display.window_ids("Revlane"), timeout=30)
        self.assertTrue(ids, "no palette window")
        return ids[-1]

    def assert_palette_shown(self):
        window = self.palette_window()
        self.assertTrue(wait_until(lambda: self.display.is_viewable(window), timeout=30), "palette is not shown")
        self.assertTrue(wait_until(lambda: self.display.active_window() == window, timeout=30),
                        "palette has no focus" + self.display.window_manager_gone())
        return window


class StartTest(DesktopTest):
    def test_without_token_only_the_setup_window_shows(self):
        app = self.start(token=False)
        app.wait_line("should do setup")
        loaded = app.wait_report("loaded", view="setup")
        self.assertEqual(loaded["path"], "/setup")
        shown = app.wait_report("show_window", view="setup")
        self.assertIn("ok", shown, shown)
        self.assertIsNone(shown["ok"])
        setup = wait_until(lambda: self.display.window_ids("Welcome to Revlane", only_visible=True))
        self.assertEqual(len(setup), 1)
        geometry = self.display.x(["xdotool", "getwindowgeometry", str(setup[0])])
        self.assertIn("800x600", geometry)
        self.assertEqual(self.display.window_ids("Revlane"), [], "no palette while signed out")
        # WebKit keeps its storage under the application's own directories only.
        home = self.sessions[-1].home
        self.assertTrue(os.path.isdir(os.path.join(home, ".cache", "dev.revlane.app", "webkit")))
        self.assertTrue(os.path.isdir(os.path.join(home, ".local", "share", "dev.revlane.app", "webkit")))
        self.assertFalse(os.path.exists(os.path.join(home, ".cache", "revlane")))
        self.assertFalse(os.path.exists(os.path.join(home, ".local", "share", "revlane")))

    def test_closing_the_setup_window_ends_the_program(self):
        app = self.start(token=False)
        app.wait_report("show_window", view="setup")
        setup = self.display.window_ids("Welcome to Revlane")[0]
        self.display.x(["xdotool", "windowactivate", "--sync", str(setup)])
        self.display.x(["xdotool", "key", "alt+F4"])  # the window manager turns it into a close request
        try:
            status = app.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.fail("the program still runs 60 s after the close (the setup window is %s)%s; its output:\n%s"
                      % ("still there" if self.display.window_ids("Welcome to Revlane") else "gone",
                         self.display.window_manager_gone(), "\n".join(app.output()[-40:])))
        self.assertEqual(status, 0)

    def test_with_token_the_palette_is_created_hidden_with_its_page_loaded(self):
        app = self.start(token=True)
        app.wait_line("No need to do setup")
        loaded = app.wait_report("loaded", view="palette")
        self.assertEqual(loaded["path"], "/palette")
        self.assertEqual(loaded["bridge"], "object")
        self.assertFalse(loaded["handlerVisible"], "the message handler is visible to the page's world")
        app.wait_report("done", view="palette")
        # The palette draws itself once off-screen after loading, then hides again.
        app.wait_line("Window 'Main' drew its page once, hidden", timeout=60)
        # Anything the start-up mapped has been handled by the window manager after this.
        self.display.barrier()
        # A palette that was never shown may not even have an X window yet.
        self.assertEqual(self.display.window_ids("Revlane", only_visible=True), [])
        self.assertEqual(self.display.window_ids("Welcome to Revlane"), [])

    def test_settings_value_with_a_double_quote_reaches_the_page_intact(self):
        settings = {"theme": "dark", "globalShortcut": "ctrl+\"x\\y", "autoUpdate": False, "displayRateLimit": True,
                    "monitorPullRequests": False, "monitorInterval": 45}
        app = self.start(settings_file=json.dumps(settings, indent=2))
        loaded = app.wait_report("loaded", view="setup")
        self.assertEqual(loaded["settings"], settings)
        self.assertEqual(loaded["currentView"], "setup")
        self.assertEqual(loaded["appVersion"], "0.0.1")


class BridgeTest(DesktopTest):
    def test_commands_replies_and_events_reach_the_page(self):
        app = self.start(page_config={"changeTheme": "light"})
        got = app.wait_report("get_settings", view="setup")
        self.assertEqual(got["ok"]["monitorInterval"], 20)
        self.assertEqual(app.wait_report("unknown")["err"], "Command no_such_command not found")
        self.assertEqual(app.wait_report("update_setting")["ok"]["theme"], "light")
        # The handler receives the payload itself, as the page's bridge module expects.
        payload = app.wait_report("event")["payload"]
        self.assertEqual(payload, {"themeChanged": "light"})

    def test_an_event_before_the_first_listener_reaches_it(self):
        app = self.start(page_config={"mode": "late-listener", "changeTheme": "dark"})
        self.assertEqual(app.wait_report("update_setting")["ok"]["theme"], "dark")
        self.assertEqual(app.wait_report("event")["payload"], {"themeChanged": "dark"})
        self.assertEqual(len(app.reports("event")), 1)

    def test_open_url_uses_the_default_application_and_refuses_other_schemes(self):
        app = self.start(page_config={"mode": "open", "url": "https://example.test/a?b=1&c=%20d",
                                      "linkUrl": "https://example.test/link"})
        self.assertEqual(app.wait_report("open_url")["ok"], None)
        refused = app.wait_report("open_refused")
        self.assertIn("err", refused)
        self.assertIn("Not allowed to open url", refused["err"])
        session = self.sessions[-1]
        opened = wait_until(lambda: len(session.opened_urls()) >= 2 and session.opened_urls())
        self.assertEqual(sorted(opened), ["https://example.test/a?b=1&c=%20d", "https://example.test/link"])

    def test_foreign_pages_never_load_in_a_window(self):
        server = LoopbackServer()
        self.addCleanup(server.close)
        app = self.start(page_config={"mode": "foreign", "foreignUrl": server.url})
        still = app.wait_report("still_here", view="setup")
        self.assertTrue(still["href"].startswith("revlane-app://app/"))
        app.wait_line("refused to navigate to http://127.0.0.1")
        self.assertEqual(app.reports("foreign"), [])
        self.assertEqual(server.paths, [], "a foreign page was requested")

    def test_malformed_messages_get_their_error_and_the_program_goes_on(self):
        cases = [
            ({"kind": 5}, "invalid bridge message: `kind`: invalid type: integer `5`, expected a string"),
            ({"kind": None}, "invalid bridge message: `kind`: invalid type: null, expected a string"),
            ({"name": "get_settings"}, "invalid bridge message: `kind`: missing field `kind`"),
            ({"kind": "open_url", "url": 5}, "invalid bridge message: `url`: invalid type: integer `5`, expected a string"),
            ({"kind": "open_url", "url": ["https://example.test/"]},
             "invalid bridge message: `url`: invalid type: sequence, expected a string"),
            ({"kind": "invoke", "name": {"a": 1}}, "invalid bridge message: `name`: invalid type: map, expected a string"),
            ({"kind": "teleport"}, "unknown bridge message `teleport`"),
        ]
        app = self.start(page_config={"mode": "malformed", "messages": [message for message, _ in cases]})
        replies = app.wait_report("malformed", view="setup")["replies"]
        self.assertEqual([(r or {}).get("error") for r in replies], [error for _, error in cases])
        self.assertTrue(all(r["ok"] is False for r in replies), replies)
        self.assertEqual(app.wait_report("get_settings", view="setup")["ok"]["monitorInterval"], 20)
        self.assertIsNone(app.process.poll(), "a malformed message ended the program")
        self.assertEqual(self.sessions[-1].opened_urls(), [])

    def test_hide_window_hides_the_calling_window(self):
        app = self.start(page_config={"mode": "hide"})
        self.assertEqual(app.wait_report("hide", view="setup")["ok"], None)
        self.assertTrue(wait_until(lambda: not self.display.window_ids("Welcome to Revlane", only_visible=True)))
        self.assertIsNone(app.process.poll(), "hiding the window ended the program")


class PaletteTest(DesktopTest):
    def show_by_second_launch(self, app, *args):
        second = app.launch_again(*args)
        self.assertEqual(second.returncode, 0, second.stderr)
        return second

    def test_show_app_shows_and_focuses_and_never_toggles(self):
        app = self.start(token=True)
        first = app.wait_report("loaded", view="palette")
        self.show_by_second_launch(app)
        window = self.assert_palette_shown()
        self.show_by_second_launch(app)
        self.display.barrier()
        self.assertTrue(self.display.is_viewable(window), "a second show hid the palette")
        self.assertEqual(self.display.active_window(), window)
        self.assertEqual(len(app.reports("loaded")), 1, "the page was reloaded")
        self.assertEqual(app.reports("loaded")[0]["pageId"], first["pageId"])
        state = self.display.x(["xprop", "-id", str(window), "_NET_WM_STATE"])
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
        self.assertIn("_NET_WM_STATE_ABOVE", state)

    def test_focus_loss_and_close_hide_the_palette_without_reloading_it(self):
        app = self.start(token=True)
        app.wait_report("done", view="palette")
        # Another application's window to click on.
        other = subprocess.Popen(["display", "-geometry", "+0+0", "-size", "200x200", "xc:gray"],
                                 env=self.display.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(stop, other)
        self.assertTrue(wait_until(lambda: self.display.x(["xdotool", "search", "--onlyvisible", "--class",
                                                            "display"]).strip()))
        self.show_by_second_launch(app)
        window = self.assert_palette_shown()

        self.display.x(["xdotool", "mousemove", "50", "50", "click", "1"])
        self.assertTrue(wait_until(lambda: not self.display.is_viewable(window)), "focus loss did not hide it")
        app.wait_report("visibility", view="palette")

        self.show_by_second_launch(app)
        self.assert_palette_shown()
        self.display.x(["xdotool", "key", "alt+F4"])  # the window manager turns it into a close request
        self.assertTrue(wait_until(lambda: not self.display.is_viewable(window)), "close did not hide it")
        self.assertIsNone(app.process.poll(), "closing the palette ended the program")
        self.assertEqual(self.display.window_ids("Revlane"), [window], "the palette window was replaced")

        self.show_by_second_launch(app)
        self.assert_palette_shown()
        self.assertEqual(len(app.reports("loaded")), 1, "showing the palette again reloaded its page")

    def test_second_launch_while_signed_out_shows_the_setup_window(self):
        app = self.start(token=False)
        app.wait_report("show_window", view="setup")
        setup = self.display.window_ids("Welcome to Revlane")[0]
        self.display.x(["xdotool", "windowminimize", "--sync", str(setup)])
        self.show_by_second_launch(app)
        self.assertTrue(wait_until(lambda: self.display.active_window() == setup))
        self.assertEqual(self.display.window_ids("Revlane"), [], "show app created a palette while signed out")

    def test_callback_urls_reach_the_running_instance_as_the_deep_link_event(self):
        app = self.start(token=True, args=["revlane://github/auth-callback?code=first"])
        app.wait_line("deep-link://new-url with 1 URL(s)")
        app.wait_report("loaded", view="palette")
        second = self.show_by_second_launch(app, "revlane://github/auth-callback?code=1&state=2%20x", "--not-a-url",
                                            "https://example.test/", "revlane://b")
        self.assertEqual(second.stdout, "")
        app.wait_line("deep-link://new-url with 2 URL(s)")
        self.assert_palette_shown()


class SchemeHandlerTest(DesktopTest):
    def test_the_desktop_entry_hands_revlane_urls_to_the_running_instance(self):
        app = self.start(token=True)
        app.wait_report("done", view="palette")
        session = self.sessions[-1]
        entry = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging",
                             "dev.revlane.app.desktop")
        with open(entry) as f:
            text = f.read().replace("Exec=revlane ", "Exec=%s " % os.path.abspath(desktop_harness.APP))
        with open(os.path.join(session.home, ".local", "share", "applications", "dev.revlane.app.desktop"), "w") as f:
            f.write(text)
        env = session.env()
        subprocess.run(["xdg-mime", "default", "dev.revlane.app.desktop", "x-scheme-handler/revlane"], env=env,
                       check=True, timeout=20)
        opened = subprocess.run(["xdg-open", "revlane://github/auth-callback?code=9&state=x"], env=env,
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(opened.returncode, 0, opened.stderr)
        app.wait_line("deep-link://new-url with 1 URL(s)")
        self.assert_palette_shown()


class WebProcessTest(DesktopTest):
    def test_windows_come_back_when_the_web_process_dies(self):
        app = self.start(token=True, page_config={"changeTheme": "light"})
        first = app.wait_report("loaded", view="palette")
        self.assertEqual(first["settings"]["theme"], "system")
        self.assertEqual(app.wait_report("update_setting", view="palette")["ok"]["theme"], "light")
        children = subprocess.run(["ps", "-o", "pid=,comm=", "--ppid", str(app.process.pid)], capture_output=True,
                                  text=True).stdout.split("\n")
        web = [int(line.split()[0]) for line in children if "WebKitWebProces" in line]
        self.assertEqual(len(web), 1, children)
        os.kill(web[0], signal.SIGKILL)
        app.wait_line("recreating the windows")
        again = app.wait_report("loaded", view="palette", count=2)
        self.assertNotEqual(again["pageId"], first["pageId"])
        # The rebuilt window starts with the settings of now, not of the first start.
        self.assertEqual(again["settings"]["theme"], "light")
        app.wait_report("done", view="palette", count=2)
        self.assertIsNone(app.process.poll())


    def test_a_web_process_that_keeps_dying_is_left_until_the_next_show(self):
        server = NotificationServer()
        self.addCleanup(server.close)
        app = self.start(token=True)
        app.wait_report("loaded", view="palette")

        def web_processes():
            children = subprocess.run(["ps", "-o", "pid=,stat=,comm=", "--ppid", str(app.process.pid)],
                                      capture_output=True, text=True).stdout.split("\n")
            return [int(line.split()[0]) for line in children
                    if "WebKitWebProces" in line and not line.split()[1].startswith("Z")]

        # An end now and then is rebuilt at once, as before.
        for count in (1, 2):
            os.kill(wait_until(web_processes, timeout=30)[0], signal.SIGKILL)
            app.wait_line("recreating the windows", count=count)
            app.wait_report("loaded", view="palette", count=count + 1)
        # The third within a minute is not: a page that takes its process down on every
        # load would otherwise be rebuilt in a loop. The user hears of it once.
        os.kill(wait_until(web_processes, timeout=30)[0], signal.SIGKILL)
        app.wait_line("3 times within a minute; the windows are rebuilt when one is next shown")
        told = wait_until(lambda: [c for c in server.calls() if c["summary"] == "Revlane stopped reloading its windows"],
                          timeout=30)
        self.assertEqual(len(told), 1, server.calls())
        self.assertTrue(wait_until(lambda: web_processes() == [], timeout=30), "a web process still runs")
        self.assertEqual(sum("recreating the windows" in line for line in app.output()), 2)
        # The next show builds the windows again.
        second = app.launch_again()
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assert_palette_shown()
        app.wait_report("loaded", view="palette", count=4)
        self.assertEqual(len(web_processes()), 1)
        self.assertIsNone(app.process.poll())


class RealPageTest(DesktopTest):
    """The program's own built page in the real shell, against the local GitHub stand-in."""

    PULL_REQUEST = "https://github.com/lumen-works/ferry/pull/412"

    def start_real(self, token, mapping_browser=False):
        standin = GithubStandin()
        self.addCleanup(standin.close)
        app = self.start(token=token, real_page=True, mapping_browser=mapping_browser, extra_env=standin.env())
        return app, standin

    def assert_nothing_refused(self, app):
        """The page did all it does under its content security policy: WebKit reports
        every refusal on the console, which these tests print."""
        refused = [line for line in app.output() if "Content Security Policy" in line]
        self.assertEqual(refused, [], "the page's own loads were refused")

    def show_palette(self, app):
        second = app.launch_again()
        self.assertEqual(second.returncode, 0, second.stderr)
        return self.assert_palette_shown()

    def test_the_first_start_without_a_token_shows_the_welcome_window(self):
        app, _ = self.start_real(token=False)
        app.wait_line("should do setup")
        self.assertTrue(wait_until(lambda: self.display.window_ids("Welcome to Revlane", only_visible=True), timeout=30),
                        "the setup window never became visible")
        self.assertEqual(self.display.window_ids("Revlane"), [], "no palette while signed out")

    def focused_welcome_window(self):
        setup = wait_until(lambda: self.display.window_ids("Welcome to Revlane", only_visible=True), timeout=30)
        self.assertTrue(setup, "the setup window never became visible")
        self.assertTrue(wait_until(lambda: self.display.active_window() == setup[0], timeout=30),
                        "the setup window did not get the focus" + self.display.window_manager_gone())
        return setup[0]

    def test_pasting_a_token_in_the_welcome_window_signs_in(self):
        token = "ghp_pasted_into_the_welcome_window"
        app, standin = self.start_real(token=False)
        self.focused_welcome_window()
        # Keyboard only. This build has no OAuth application, so the first button is
        # "Configure via PAT", whose dialog puts the focus in the token field.
        self.display.x(["xdotool", "key", "Tab", "Return"])
        self.display.x(["xdotool", "type", "--delay", "20", token])
        self.display.x(["xdotool", "key", "Return"])

        def profile_asked_with_token():
            return any(name.lower() == "authorization" and value == "Bearer " + token
                       for request in standin.requests() for name, value in request.get("headers", []))

        self.assertTrue(wait_until(profile_asked_with_token, timeout=30),
                        "GitHub was never asked with the pasted token:\n" + "\n".join(app.output()[-30:]))
        # Signed in: the palette exists (hidden), the setup window stays in front, and
        # the keyring holds the token for the next start.
        # The palette is created hidden (never mapped): its page reports that it loaded.
        app.wait_line("Window 'Main' loaded its page", timeout=30)
        self.assertTrue(self.display.window_ids("Welcome to Revlane", only_visible=True))
        stored = wait_until(lambda: subprocess.run(["secret-tool", "lookup", "service", "revlane", "account", "token"],
                                                   capture_output=True, text=True, timeout=10).stdout == token,
                            timeout=15)
        self.assertTrue(stored, "the keyring does not hold the pasted token")
        self.assert_nothing_refused(app)

    def test_the_welcome_window_offers_the_browser_sign_in_only_with_an_oauth_application(self):
        # The build without one is the test above: its first button is the token's.
        # With one, the first button starts the browser sign-in.
        standin = GithubStandin()
        self.addCleanup(standin.close)
        env = dict(standin.env(), REVLANE_OAUTH_CLIENT_ID="Iv1.0123456789abcdef",
                   REVLANE_OAUTH_AUTHORIZE_URL=standin.url + "/login/oauth/authorize")
        app = self.start(token=False, real_page=True, extra_env=env)
        self.focused_welcome_window()
        self.display.x(["xdotool", "key", "Tab", "Return"])
        session = self.sessions[-1]
        self.assertTrue(wait_until(session.opened_urls, timeout=30),
                        "the first button opened no browser:\n" + "\n".join(app.output()[-30:]))
        self.assertTrue(session.opened_urls()[0].startswith(standin.url + "/login/oauth/authorize?"),
                        session.opened_urls())

    def test_the_pages_load_nothing_from_a_foreign_host(self):
        """The built page with a foreign stylesheet, font, image and request planted in
        it: each is refused before it leaves the machine, and the page still draws and
        reaches the backend."""
        server = LoopbackServer()
        self.addCleanup(server.close)
        ui = tempfile.mkdtemp(prefix="revlane-planted-page-")
        self.addCleanup(shutil.rmtree, ui, True)
        shutil.copytree(BUILT_PAGE, ui, dirs_exist_ok=True)
        # A script of the page's own origin reports each refusal, then asks the foreign host.
        with open(os.path.join(ui, "planted.js"), "w") as f:
            f.write("document.addEventListener('securitypolicyviolation', (e) => console.log('REVLANE-TEST ' + "
                    "JSON.stringify({kind: 'refused', uri: e.blockedURI, directive: e.effectiveDirective})));\n"
                    "fetch(%s).catch(() => {});\n" % json.dumps(server.url + "/planted-request"))
        with open(os.path.join(ui, "index.html")) as f:
            html = f.read()
        html = html.replace("<head>", '<head><script src="/planted.js"></script>'
                            '<link rel="stylesheet" href="{0}/planted.css">'
                            '<style>@font-face {{ font-family: Planted; src: url({0}/planted.woff2); }}</style>'
                            .format(server.url), 1)
        html = html.replace("<body>", '<body><p style="font-family: Planted">planted</p>'
                            '<img src="{0}/planted.png" alt="">'.format(server.url), 1)
        with open(os.path.join(ui, "index.html"), "w") as f:
            f.write(html)

        app = self.start(token=False, real_page=True, extra_env={"REVLANE_UI_DIR": ui})
        self.assertTrue(wait_until(lambda: self.display.window_ids("Welcome to Revlane", only_visible=True), timeout=30),
                        "the setup window never showed itself:\n" + "\n".join(app.output()[-30:]))

        def refused_paths():
            paths = {report["uri"].replace(server.url, "") for report in app.reports("refused")}
            return paths if len(paths) == 4 else None

        self.assertTrue(wait_until(refused_paths, timeout=30),
                        "not every foreign load was refused: %s; the foreign host was asked for %s\n%s"
                        % (app.reports("refused"), server.paths, "\n".join(app.output()[-30:])))
        self.assertEqual(refused_paths(), {"/planted.css", "/planted.woff2", "/planted.png", "/planted-request"})
        self.assertEqual(server.paths, [])

    def test_with_a_token_the_palette_filters_opens_a_pull_request_and_hides(self):
        app, standin = self.start_real(token=True, mapping_browser=True)
        app.wait_line("No need to do setup")
        # The page asks for its home page once it has drawn the palette.
        self.assertTrue(wait_until(lambda: any(r.get("operationName") == "Homepage" for r in standin.requests()),
                                   timeout=30), "the palette never asked for its home page")
        palette = self.show_palette(app)
        # The rows' avatars come from the stand-in too: nothing is fetched off the machine.
        self.assertTrue(wait_until(lambda: standin.stats().get("avatars", 0) > 0, timeout=30),
                        "the palette's rows fetched no avatar from the stand-in")
        self.display.x(["xdotool", "key", "Escape"])
        self.assertTrue(wait_until(lambda: not self.display.is_viewable(palette), timeout=15),
                        "Escape did not hide the palette:\n" + "\n".join(app.output()[-30:]))

        self.show_palette(app)
        # Typing the pull request's title leaves it as the first entry; Enter opens it.
        session = self.type_and_open("Retry uploads")
        # The launch carries the Enter key's time, which the window manager weighs
        # against the palette's last input when it decides on the focus.
        startup_id = session.browser_startup_ids()[0]
        self.assertRegex(startup_id, r"_TIME[1-9][0-9]*$")
        browser = wait_until(lambda: self.display.window_ids("Test Browser", only_visible=True), timeout=30)
        self.assertTrue(browser, "the browser showed no window:\n" + "\n".join(app.output()[-30:]))
        self.assertTrue(wait_until(lambda: self.display.active_window() == browser[0], timeout=30),
                        "the browser window did not get the focus")
        self.assertTrue(wait_until(lambda: not self.display.is_viewable(palette), timeout=15),
                        "the palette stayed up over the browser")
        self.assert_nothing_refused(app)


    def web_process_maps(self, app):
        children = subprocess.run(["ps", "-o", "pid=,comm=", "--ppid", str(app.process.pid)], capture_output=True,
                                  text=True).stdout.split("\n")
        web = [int(line.split()[0]) for line in children if "WebKitWebProces" in line]
        self.assertEqual(len(web), 1, children)
        with open("/proc/%d/maps" % web[0]) as f:
            return f.read()

    @staticmethod
    def thread_names(app):
        task = "/proc/%d/task" % app.process.pid
        names = []
        for tid in os.listdir(task):
            try:
                with open(os.path.join(task, tid, "comm")) as f:
                    names.append(f.read().strip())
            except (FileNotFoundError, ProcessLookupError):  # the thread ended meanwhile
                pass
        return names

    def test_the_engines_memory_monitor_stays_off_unless_asked_for(self):
        # WebKit's own monitor of the machine's memory wakes a hidden tray app every few
        # seconds; the program turns it off. Its thread starts with the engine and lives
        # until the program ends. With the monitor asked back the thread must show, so
        # that its absence below means something.
        standin = GithubStandin()
        self.addCleanup(standin.close)
        with_monitor = self.start(token=True, real_page=True,
                                  extra_env=dict(standin.env(), REVLANE_ENGINE_DEFAULTS="monitor"))
        self.assertTrue(wait_until(lambda: "PressureMonitor" in self.thread_names(with_monitor), timeout=60),
                        "no monitor thread among %s; output:\n%s"
                        % (sorted(set(self.thread_names(with_monitor))), "\n".join(with_monitor.output()[-30:])))
        with_monitor.close()

        # Every thread the program had from its start until it first gave memory back.
        app, _ = self.start_real(token=True)
        seen = set()

        def released():
            seen.update(self.thread_names(app))
            return any("the engine gave memory back" in line for line in app.output())
        self.assertTrue(wait_until(released, timeout=60), "\n".join(app.output()[-30:]))
        self.assertNotIn("PressureMonitor", seen)

    def drawn_colours(self, window):
        """How many colours the window shows: a page not yet drawn is one flat colour."""
        shot = os.path.join(self.sessions[-1].home, "palette.png")
        self.display.x(["import", "-window", str(window), shot])
        counted = subprocess.run(["identify", "-format", "%k", shot], capture_output=True, text=True, timeout=30)
        return int(counted.stdout or 0)

    def test_after_giving_memory_back_while_hidden_the_palette_draws_and_works(self):
        app, _ = self.start_real(token=True)
        # Once after the hidden first drawing, and again after each hide.
        app.wait_line("the engine gave memory back", timeout=60)
        self.assertIn("revlane-web-process.so", self.web_process_maps(app),
                      "the web process did not load the module that gives its memory back")
        # The module finds WebKit's own collection and heap release by name; an engine
        # without them would keep every page the palette freed while hidden.
        self.assertFalse([line for line in app.output() if "keeps its free heap pages" in line],
                         "\n".join(app.output()[-30:]))
        palette = self.show_palette(app)
        self.display.x(["xdotool", "type", "--delay", "40", "Retry"])
        self.display.x(["xdotool", "key", "Escape", "Escape"])
        self.assertTrue(wait_until(lambda: not self.display.is_viewable(palette), timeout=15),
                        "Escape did not hide the palette:\n" + "\n".join(app.output()[-30:]))
        app.wait_line("the engine gave memory back", count=2, timeout=30)

        self.show_palette(app)
        self.assertTrue(wait_until(lambda: self.drawn_colours(palette) >= 16, timeout=15),
                        "the palette shows no drawn page after giving memory back")
        self.type_and_open("Retry uploads")

    def type_and_open(self, text):
        """Types into the shown palette and presses Enter until the first entry opens: the
        list may draw the fetched entries a moment after the answer. The pull request
        must be what opened; returns the session that opened it."""
        self.display.x(["xdotool", "type", "--delay", "40", text])
        session = self.sessions[-1]
        for _ in range(3):
            self.display.x(["xdotool", "key", "Return"])
            if wait_until(session.opened_urls, timeout=10):
                break
        self.assertEqual(session.opened_urls(), [self.PULL_REQUEST])
        # What the program sets for its own web engine stays out of the browser's.
        self.assertEqual(session.browser_engine_environment(), [])
        return session


class ProfileCheckTest(DesktopTest):
    """The palette's profile check at start failing, in the program's own built page."""

    def start_real(self, script):
        standin = GithubStandin()
        self.addCleanup(standin.close)
        # The answer is in place before the page's first check.
        self.control(standin, "/__standin/script", script)
        app = self.start(token=True, real_page=True, extra_env=dict(standin.env(), REVLANE_PAGE_CONSOLE="1"))
        return app, standin

    @staticmethod
    def control(standin, path, body=None):
        request = urllib.request.Request(standin.url + path, data=json.dumps(body or {}).encode(), method="POST",
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            answer.read()

    @staticmethod
    def palette_story(app):
        """What the palette's window and page did, for a failure's message."""
        return "\n".join(line for line in app.output() if "Window 'Main'" in line or "console" in line.lower()
                         or "page" in line.lower())

    @staticmethod
    def asked(standin, operation):
        return sum(1 for request in standin.requests() if request.get("operationName") == operation)

    def test_a_server_failure_is_said_and_the_palette_recovers_when_shown(self):
        app, standin = self.start_real({"match": {"operationName": "UserProfile"}, "status": 503,
                                        "body": {"message": "Service Unavailable"}, "repeat": True})
        self.assertTrue(wait_until(lambda: self.asked(standin, "UserProfile") >= 1, timeout=60),
                        "the page never checked the profile:\n" + "\n".join(app.output()[-30:]))
        # The user calls the palette up later, once it has drawn itself hidden, while
        # GitHub is still down: the check's retries, which wait while the window is
        # hidden, go on; they fail, and the page says so instead of drawing nothing.
        app.wait_line("Window 'Main' drew its page once, hidden", timeout=60)
        self.show_palette(app)
        self.assertTrue(wait_until(lambda: self.asked(standin, "UserProfile") >= 4, timeout=60),
                        "the page did not retry its profile check: %s\n" % [r.get("operationName") for r in standin.requests()]
                        + self.palette_story(app))
        app.wait_line("Revlane page failed to start: invalid request:  Service Unavailable", timeout=30)
        # GitHub is back; Retry brings the palette with its home page, without a restart.
        self.control(standin, "/__standin/reset")
        self.display.x(["xdotool", "key", "Tab", "Return"])
        self.assertTrue(wait_until(lambda: self.asked(standin, "Homepage") > 0, timeout=30),
                        "the palette did not recover:\n" + "\n".join(app.output()[-30:]))
        self.assertEqual(self.display.window_ids("Welcome to Revlane", only_visible=True), [],
                         "a server failure is no sign-out")
        self.assertEqual(stored_token(), "test-token")

    def test_a_refused_token_brings_up_the_welcome_window_and_is_not_used_again(self):
        app, standin = self.start_real({"match": {"operationName": "UserProfile"}, "status": 401,
                                        "body": {"message": "Bad credentials"}})
        setup = wait_until(lambda: self.display.window_ids("Welcome to Revlane", only_visible=True), timeout=60)
        self.assertTrue(setup, "no welcome window after GitHub refused the token:\n" + "\n".join(app.output()[-30:]))
        self.assertTrue(wait_until(lambda: stored_token() is None, timeout=15), "the refused token is still stored")
        # The palette's own retries and a call from the user find no token to send.
        self.show_palette_or_setup(app, setup[0])
        self.assertEqual(self.asked(standin, "UserProfile"), 1)

    def show_palette_or_setup(self, app, setup):
        second = app.launch_again()
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertTrue(wait_until(lambda: self.display.active_window() == setup, timeout=30),
                        "signed out, a launch brings the welcome window" + self.display.window_manager_gone())
        self.assertEqual(self.display.window_ids("Revlane", only_visible=True), [])

    def show_palette(self, app):
        second = app.launch_again()
        self.assertEqual(second.returncode, 0, second.stderr)
        return self.assert_palette_shown()


class NoWindowManagerTest(DesktopTest):
    window_manager = False

    @staticmethod
    def focus_outs(app):
        return sum("Window 'Main' got a focus-out" in line for line in app.output())

    @staticmethod
    def focus_out_decided(app):
        """True when the latest focus-out, if any, has been followed by the shell's decision."""
        lines = app.output()
        last = lambda needles: max([i for i, line in enumerate(lines) if any(n in line for n in needles)], default=-1)
        return last(["Window 'Main' got a focus-out"]) < last(["Window 'Main' has the focus back",
                                                                "Window 'Main' lost the focus"]) or \
            last(["Window 'Main' got a focus-out"]) == -1

    def test_palette_stays_shown_through_passing_focus_outs(self):
        app = self.start(token=True)
        app.wait_report("done", view="palette")
        # The page loads in the window mapped off-screen for its first drawing. Shown just
        # as that ends, the page would never see itself hidden, nor then shown again.
        app.wait_line("Window 'Main' drew its page once, hidden", timeout=60)
        self.assertTrue(wait_until(lambda: app.visibility_states("palette")[-1:] == ["hidden"]),
                        app.visibility_states("palette"))
        seen = len(app.visibility_states("palette"))
        # The pointer over the palette's place: mapping there sends a focus-out at once.
        self.display.x(["xdotool", "mousemove", "640", "400"])
        app.launch_again()
        window = self.palette_window()
        self.assertTrue(wait_until(lambda: self.display.is_viewable(window)))
        # The page sees itself shown once the program has handled the map (and the
        # focus events that came with it).
        self.assertTrue(wait_until(lambda: app.visibility_states("palette")[seen:] == ["visible"]),
                        app.visibility_states("palette"))
        self.assertTrue(wait_until(lambda: self.focus_out_decided(app)), "no decision on a focus-out")
        self.assertNotIn("Window 'Main' lost the focus", "\n".join(app.output()))
        self.display.barrier()
        self.assertTrue(self.display.is_viewable(window), "the palette hid on a passing focus-out")
        # Another client's brief keyboard grab (what a shortcut's key grab does) sends one too.
        focus_outs = self.focus_outs(app)
        grab = subprocess.run([os.environ.get("REVLANE_GRAB", GRAB)], env=self.display.env())
        self.assertEqual(grab.returncode, 0)
        self.assertTrue(wait_until(lambda: self.focus_outs(app) > focus_outs), "the grab sent no focus-out")
        self.assertTrue(wait_until(lambda: self.focus_out_decided(app)), "no decision on a focus-out")
        self.assertNotIn("Window 'Main' lost the focus", "\n".join(app.output()))
        self.display.barrier()
        self.assertTrue(self.display.is_viewable(window), "the palette hid on a keyboard grab")


class NoSessionBusTest(DesktopTest):
    def test_one_instance_without_a_session_bus(self):
        no_bus = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/revlane-test-bus"}
        app = self.start(extra_env=no_bus)
        app.wait_report("show_window", view="setup")
        second = app.launch_again("revlane://github/auth-callback?code=3", extra_env=no_bus)
        self.assertEqual(second.returncode, 0, second.stderr)
        app.wait_line("deep-link://new-url with 1 URL(s)")
        self.assertEqual(len(self.display.window_ids("Welcome to Revlane")), 1)
        self.assertTrue(os.path.exists(os.path.join(self.sessions[-1].runtime_dir, "revlane.lock")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
