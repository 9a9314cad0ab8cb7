"""The browser sign-in in the real program: the setup page presses the sign-in
button, the desktop's default browser (a test browser) asks the local GitHub stand-in
for the authorization page and launches `revlane URL` with the redirect, as a browser
does; the running instance completes the sign-in."""
import os
import shutil
import subprocess
import unittest

import desktop_harness
from desktop_harness import App, Display, Session, clear_token, start_keyring, stop, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
STANDIN = os.path.join(HERE, "..", "..", "tools", "github-standin", "standin.py")
TEST_BROWSER = os.path.join(HERE, "..", "support", "test-browser")


def lookup_token():
    done = subprocess.run(["secret-tool", "lookup", "service", "revlane", "account", "token"], capture_output=True,
                          text=True, timeout=10)
    return done.stdout


class SignInTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.keyring_home = start_keyring()
        cls.display = Display()
        cls.standin = subprocess.Popen(["/usr/bin/python3", STANDIN], stdout=subprocess.PIPE, text=True)
        cls.base = "http://127.0.0.1:%s" % cls.standin.stdout.readline().strip()

    @classmethod
    def tearDownClass(cls):
        stop(cls.standin)
        cls.display.close()
        shutil.rmtree(cls.keyring_home, ignore_errors=True)

    def setUp(self):
        clear_token()
        self.session = Session(self.display, page_config={"mode": "sign-in"})
        # The default browser of this HOME follows the redirect back to Revlane.
        shutil.copyfile(TEST_BROWSER, os.path.join(self.session.home, "bin", "fake-browser"))
        self.app = None

    def tearDown(self):
        if self.app:
            self.app.close()
        self.session.close()
        clear_token()

    def oauth_state(self):
        import json
        import urllib.request
        with urllib.request.urlopen(self.base + "/__standin/oauth", timeout=10) as answer:
            return json.load(answer)

    def test_sign_in_through_the_browser_and_a_second_launch(self):
        oauth = self.oauth_state()
        secret = oauth["client_secret"]
        self.app = App(self.session, extra_env={
            "REVLANE_GRAPHQL_URL": self.base + "/graphql",
            "REVLANE_REST_URL": self.base + "/",
            "REVLANE_WEB_URL": "https://github.example.com/",
            "REVLANE_OAUTH_AUTHORIZE_URL": self.base + "/login/oauth/authorize",
            "REVLANE_OAUTH_TOKEN_URL": self.base + "/login/oauth/access_token",
            "REVLANE_OAUTH_CLIENT_ID": oauth["client_id"],
            "REVLANE_OAUTH_CLIENT_SECRET": secret,
            "REVLANE_TEST_BROWSER_LAUNCH": desktop_harness.APP,
        })
        self.assertEqual(self.app.wait_report("web_url", view="setup")["webUrl"], "https://github.example.com")
        started = self.app.wait_report("start_oauth_flow", view="setup", timeout=30)
        self.assertNotIn("err", started)
        self.assertIsNone(started["ok"])
        event = self.app.wait_report("event", view="setup", timeout=60)
        self.assertEqual(event["payload"], {"authMessage": {"msg": None, "ok": True}})

        issued = self.oauth_state()["issued"]
        self.assertEqual(len(issued), 1)
        token = issued[0]
        self.assertEqual(lookup_token(), token)
        # The palette now exists, hidden, and the setup window stays in front.
        self.assertTrue(wait_until(lambda: self.display.window_ids("Revlane"), timeout=20))
        setup = self.display.window_ids("Welcome to Revlane", only_visible=True)
        self.assertEqual(len(setup), 1)
        self.assertFalse(self.display.window_ids("Revlane", only_visible=True))

        output = "\n".join(self.app.output())
        self.assertIn("successfully authenticated", output)
        with open(os.path.join(self.session.home, "browser-callbacks")) as callbacks:
            callback = callbacks.read().strip()
        code = callback.split("code=", 1)[1].split("&", 1)[0]
        self.assertTrue(code)
        for text in (token, secret, code):
            self.assertNotIn(text, output)
        with open(os.path.join(self.session.home, ".config", "revlane", "revlane.log")) as log:
            logged = log.read()
        for text in (token, secret, code):
            self.assertNotIn(text, logged)


if __name__ == "__main__":
    unittest.main(verbosity=2)
