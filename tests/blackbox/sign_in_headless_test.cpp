// The browser sign-in end to end: the headless host on a private session bus with a
// real gnome-keyring, the desktop's default browser (a test browser registered with
// xdg-mime in the private HOME) that asks the local stand-in for the authorization
// page, and the redirect handed back as the deep-link event.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "headless.hpp"
#include "standin.hpp"

namespace revlane {
namespace {

using testing::HeadlessHost;
namespace fs = std::filesystem;

std::vector<std::string> lines_of(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Waits (bounded) until the file holds at least `count` lines.
std::vector<std::string> wait_for_lines(const fs::path& path, std::size_t count) {
    // Once the time is up, the lines found so far are returned, perhaps fewer than asked for, so a
    // caller has to check the size. The steady clock keeps the limit independent of changes to the
    // system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto lines = lines_of(path);
    while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lines = lines_of(path);
    }
    return lines;
}

class SignInHeadless : public ::testing::Test {
protected:
    void SetUp() override {
        m_home = testing::make_temp_directory("revlane-sign-in-home");
        auto app = m_standin.oauth();
        // Kept apart from the environment so that a test can search the logs for it.
        m_secret = app["client_secret"].get<std::string>();
        m_environment = {
            {"REVLANE_GRAPHQL_URL", m_standin.graphql_url()},
            {"REVLANE_REST_URL", m_standin.rest_url()},
            {"REVLANE_OAUTH_AUTHORIZE_URL", m_standin.base_url() + "/login/oauth/authorize"},
            {"REVLANE_OAUTH_TOKEN_URL", m_standin.base_url() + "/login/oauth/access_token"},
            {"REVLANE_OAUTH_CLIENT_ID", app["client_id"].get<std::string>()},
            {"REVLANE_OAUTH_CLIENT_SECRET", m_secret},
            // No application of the machine (a real browser) is ever the handler.
            {"XDG_DATA_DIRS", (m_home / "no-system-applications").string()},
        };
    }
    void TearDown() override {
        // With an error_code, remove_all reports a failure there and does not throw out of the
        // teardown.
        std::error_code ignored;
        fs::remove_all(m_home, ignored);
    }

    // Every call gives the same home, which is what makes a second host a restart and not a new
    // user.
    HeadlessHost::Options options() const { return {.environment = m_environment, .home = m_home}; }

    // The test browser becomes the default for http and https, as a user's is.
    void install_browser() {
        fs::create_directories(m_home / "bin");
        // copy_file throws if the target is already there, so this method can run once per home.
        fs::copy_file(REVLANE_TEST_BROWSER, m_home / "bin" / "test-browser");
        const fs::path applications = m_home / ".local" / "share" / "applications";
        fs::create_directories(applications);
        std::ofstream(applications / "revlane-test-browser.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" << (m_home / "bin" / "test-browser").string()
            << " %u\nNoDisplay=true\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
        // The two XDG variables are removed because they would take precedence over HOME, and
        // xdg-mime would then change the settings of whoever runs the tests.
        const std::string command = "env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME='" + m_home.string() +
                                    "' xdg-mime default revlane-test-browser.desktop x-scheme-handler/http "
                                    "x-scheme-handler/https";
        // A failed ASSERT returns from this method, not from the test that called it, but the test
        // is still marked as failed.
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // Reads until the next AuthMessage event.
    static Json next_auth_message(HeadlessHost& host) {
        while (auto line = host.next()) {
            // Replies have no `event`, so value() gives an empty string for them and they are
            // passed over, as are other events.
            if (line->value("event", "") == "AuthMessage") return (*line)["payload"];
        }
        ADD_FAILURE() << "no AuthMessage";
        return nullptr;
    }

    // Everything the program wrote to its logs and its standard error.
    std::string all_logs() const {
        std::string text;
        // The host's standard error and two log files, in one string so that a single search
        // covers them.
        for (const fs::path& file : {m_home / "host.log", m_home / ".config" / "revlane" / "revlane.log",
                                     m_home / ".local" / "share" / "dev.revlane.app" / "logs" / "revlane.log"})
            text += testing::read_file_text(file);
        return text;
    }

    std::string keyring_lookup() const {
        // Runs secret-tool in a private session of its own on the same home, so it sees the
        // keyring as stored there and not the host's memory. The added `echo` ends the secret with
        // a newline, so that there is a full line to read. It also makes the shell's exit status
        // that of `echo`: the check for 0 does not say that a token was found, and a missing one
        // shows as an empty line.
        std::vector<std::string> argv = testing::private_bus_command();
        argv.insert(argv.end(), {REVLANE_PRIVATE_SESSION, "/bin/sh", "-c",
                                 "secret-tool lookup service revlane account token; echo"});
        // Its standard error goes to lookup.log, which leaves host.log as the host wrote it.
        testing::Subprocess lookup(argv, {{"HOME", m_home.string()}}, (m_home / "lookup.log").string());
        auto line = lookup.read_line(std::chrono::seconds(30));
        EXPECT_EQ(lookup.wait(), 0);
        return line.value_or("<nothing>");
    }

    testing::Standin m_standin;
    fs::path m_home;
    std::string m_secret;
    std::map<std::string, std::string> m_environment;
};

TEST_F(SignInHeadless, SignInThroughTheBrowserSurvivesARestart) {
    // Declared outside the blocks because both values are needed again after the restart.
    std::string token;
    std::string code;
    {
        HeadlessHost host(options());
        // Must come before start_oauth_flow, which opens the page in the default browser.
        install_browser();
        host.send({{"id", "start"}, {"cmd", "start_oauth_flow"}});
        // This reply says no more than that the flow was started. Whether the sign-in worked is
        // told later by an event.
        EXPECT_EQ(host.reply("start")["ok"], nullptr);
        auto callbacks = wait_for_lines(m_home / "browser-callbacks", 1);
        ASSERT_EQ(callbacks.size(), 1u) << "the browser was not opened, or did not come back";
        auto opened = lines_of(m_home / "browser-opened");
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_TRUE(opened[0].starts_with(m_standin.base_url() + "/login/oauth/authorize?response_type=code&"));
        code = callbacks[0].substr(callbacks[0].find("code=") + 5, 20);

        host.send({{"deeplink", {callbacks[0]}}});
        EXPECT_EQ(next_auth_message(host), (Json{{"authMessage", {{"msg", nullptr}, {"ok", true}}}}));
        token = m_standin.oauth()["issued"][0].get<std::string>();

        host.send({{"id", "who"}, {"cmd", "is_authenticated"}});
        EXPECT_EQ(host.reply("who")["ok"]["login"], "mhartley");
        host.send({{"id", "token"}, {"cmd", "get_token"}});
        EXPECT_EQ(host.reply("token")["ok"]["value"], token);
        host.send({{"id", "w"}, {"inspect", "windows"}});
        auto windows = host.reply("w")["ok"];
        // Signing in adds the palette after the setup window, which is still listed. After the
        // restart below, Main is the one window left.
        ASSERT_EQ(windows.size(), 2u) << windows.dump();
        EXPECT_EQ(windows[0]["label"], "Setup");
        EXPECT_EQ(windows[1]["label"], "Main");
        EXPECT_EQ(host.finish(), 0);
    }
    // The restart writes its standard error afresh.
    const std::string first_run_logs = all_logs();
    // Other tools of the desktop find the token where Revlane put it.
    EXPECT_EQ(keyring_lookup(), token);

    {
        // No browser and no deep link this time: the token has to come from what the first run
        // stored.
        HeadlessHost host(options());
        host.send({{"id", "w"}, {"inspect", "windows"}});
        auto windows = host.reply("w")["ok"];
        ASSERT_EQ(windows.size(), 1u) << windows.dump();
        EXPECT_EQ(windows[0]["label"], "Main");
        host.send({{"id", "who"}, {"cmd", "is_authenticated"}});
        ASSERT_TRUE(host.reply("who").contains("ok"));
        host.send({{"id", "token"}, {"cmd", "get_token"}});
        EXPECT_EQ(host.reply("token")["ok"]["value"], token);
        EXPECT_EQ(host.finish(), 0);
    }

    const std::string logs = first_run_logs + all_logs();
    // Finding this message proves that the logs were captured. Without it, the search for secrets
    // below would also pass on empty text.
    EXPECT_NE(logs.find("successfully authenticated"), std::string::npos) << logs;
    for (const std::string& secret : {token, code, m_secret})
        EXPECT_EQ(logs.find(secret), std::string::npos) << "a log holds " << secret;
}

TEST_F(SignInHeadless, WithoutABrowserNothingIsPending) {
    HeadlessHost host(options());
    // No handler for http: the desktop cannot open the page.
    host.send({{"id", "start"}, {"cmd", "start_oauth_flow"}});
    EXPECT_EQ(host.reply("start")["ok"], nullptr);
    // The code is made up but has the usual 20 characters, so that the log check at the end has
    // something definite to look for.
    host.send({{"deeplink", {"revlane://github/auth-callback?code=0123456789abcdef0123&state=x"}}});
    EXPECT_EQ(next_auth_message(host),
              (Json{{"authMessage", {{"msg", "failed to authenticated: pending auth state missing"}, {"ok", false}}}}));
    EXPECT_EQ(host.finish(), 0);
    EXPECT_TRUE(m_standin.oauth()["authorizations"].empty());
    // A code from a link that was turned down must stay out of the logs as well.
    EXPECT_EQ(all_logs().find("0123456789abcdef0123"), std::string::npos);
}

TEST(StartupVault, AKeyringThatNeverAnswersDoesNotHoldUpStartUp) {
    const fs::path home = testing::make_temp_directory("revlane-silent-keyring-home");
    {
        std::vector<std::string> argv = testing::private_bus_command();
        // The private bus command comes first, then the session with the silent keyring, then the
        // host as the program to run in it.
        argv.insert(argv.end(), {REVLANE_SILENT_KEYRING_SESSION, REVLANE_HEADLESS_PATH});
        testing::Subprocess host(argv, {{"HOME", home.string()}}, (home / "host.log").string());
        host.write_line(R"({"id":1,"inspect":"windows"})");
        // Start-up waits a few seconds for the keyring, not D-Bus's 25 s.
        auto line = host.read_line(std::chrono::seconds(15));
        // The 15 seconds lie between the 3000 ms named in the log message and D-Bus's 25 s, so a
        // host that sat out the longer wait would fail here.
        ASSERT_TRUE(line) << testing::read_file_text(home / "host.log");
        auto windows = parse_json(*line).value()["ok"];
        ASSERT_EQ(windows.size(), 1u) << *line;
        EXPECT_EQ(windows[0]["label"], "Setup");
        host.close_input();
        EXPECT_EQ(host.wait(), 0);
    }
    // Read after the host has exited, when its log is complete. The message shows that the setup
    // window came from the time limit and not from an empty keyring.
    EXPECT_NE(testing::read_file_text(home / "host.log")
                  .find("Credential store unavailable, starting without a token: the credential store did not answer "
                        "within 3000 ms"),
              std::string::npos)
        << testing::read_file_text(home / "host.log");
    std::error_code ignored;
    fs::remove_all(home, ignored);
}

}  // namespace
}  // namespace revlane
