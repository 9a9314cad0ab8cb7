// The review-request monitor through the headless host: its own session bus with the
// test notification server, the local stand-in as GitHub and a recording "browser"
// registered as the desktop's default for web addresses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "eventually.hpp"
#include "headless.hpp"
#include "notification_server.hpp"
#include "pull_request_node.hpp"
#include "standin.hpp"

namespace revlane {
namespace {

using namespace std::chrono_literals;

// The monitor's checks come within 20 s.
bool eventually(const std::function<bool()>& done) { return testing::eventually(done, 20s); }

Json pull_request(const std::string& id, const std::string& repository, const std::string& title) {
    return testing::pull_request_node(id, repository, title, "https://github.com/lumen-works/" + repository + "/pull/1");
}

// A "browser" that writes each URL it is started with to a file, made the default
// application for http and https in the given XDG directories.
struct RecordingBrowser {
    explicit RecordingBrowser(const std::filesystem::path& root)
        : data(root / "data"), config(root / "config"), log(root / "opened.txt") {
        // An output stream does not create directories, so both must exist before the files below
        // are written.
        std::filesystem::create_directories(data / "applications");
        std::filesystem::create_directories(config);
        const auto script = root / "browser.sh";
        // The script appends one line per start, so the log keeps the URLs in the order they were
        // opened. The stream is a temporary and closes at the end of the statement, which means
        // the script is complete before it is made executable.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log.string() << "'\n";
        ::chmod(script.c_str(), 0755);
        // `%u` stands for the URL the desktop passes and becomes `$1` in the script. This entry
        // says the program can handle http and https; the mimeapps.list written next makes it the
        // default for them.
        std::ofstream(data / "applications" / "revlane-test-browser.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test Browser\nNoDisplay=true\nExec=" << script.string()
            << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
        std::ofstream(config / "mimeapps.list") << "[Default Applications]\n"
                                                   "x-scheme-handler/http=revlane-test-browser.desktop\n"
                                                   "x-scheme-handler/https=revlane-test-browser.desktop\n";
    }
    std::string opened() const { return testing::read_file_text(log); }

    std::filesystem::path data, config, log;
};

TEST(MonitorHeadless, ReviewRequestsBecomeNotificationsAndAClickOpensThePullRequest) {
    testing::Standin standin;
    // With `repeat` the same two pull requests answer each search, however many times the monitor
    // asks.
    standin.script({{"match", {{"operationName", "SearchPullRequest"}}},
                    {"repeat", true},
                    {"body", {{"data", {{"search", {{"nodes", Json::array({pull_request("PR_x", "ferry", "Fix the tide tables"),
                                                                            pull_request("PR_y", "harbour", "Add buoys")})}}}}}}}});
    const auto root = testing::make_temp_directory("revlane-monitor-desktop");
    RecordingBrowser browser(root);
    // The two XDG variables lead the search for a default browser to the directories
    // RecordingBrowser has filled, so it must be constructed before the host starts.
    testing::HeadlessHost host({.stored_token = "ghp_stored",
                                .environment = {{"REVLANE_GRAPHQL_URL", standin.graphql_url()},
                                                {"REVLANE_REST_URL", standin.rest_url()},
                                                {"XDG_DATA_HOME", browser.data.string()},
                                                {"XDG_CONFIG_HOME", browser.config.string()},
                                                {"REVLANE_TEST_NOTIFICATION_SERVER", "1"}}});
    // Shows that the stored token works before the monitor has to depend on it.
    host.send({{"id", 1}, {"cmd", "is_authenticated"}});
    ASSERT_TRUE(host.reply(1).contains("ok"));
    host.send({{"id", 2}, {"cmd", "monitor_review_requested"}});
    auto started = host.reply(2);
    ASSERT_TRUE(started.contains("ok")) << started;
    EXPECT_TRUE(started["ok"].is_null());

    // The test joins the host's own session bus, whose address is kept in the home directory. It
    // is read after the first replies, when the session is known to be up.
    testing::NotificationServer server(testing::read_file_text(host.home() / ".session-bus-address"));
    Json calls;
    // `calls` is assigned within the condition, so the lines below look at the very list that
    // satisfied it. The notifications are expected in the order of the scripted nodes: ferry, then
    // harbour.
    ASSERT_TRUE(eventually([&] { return (calls = server.calls()).size() >= 2; })) << calls;
    EXPECT_EQ(calls[0]["summary"], "Review Requested: ferry");
    EXPECT_EQ(calls[0]["body"], "Fix the tide tables");
    EXPECT_EQ(calls[1]["summary"], "Review Requested: harbour");
    EXPECT_EQ(calls[1]["hints"]["category"], "dev.revlane.app.review.requested");

    // The second notification is answered first. A host that mixed up the ids would open ferry's
    // page, and the comparison with harbour's URL would fail.
    server.invoke_action(calls[1]["id"].get<std::uint32_t>(), "dev.revlane.app.action.review");
    ASSERT_TRUE(eventually([&] { return browser.opened() == "https://github.com/lumen-works/harbour/pull/1\n"; }))
        << browser.opened();
    // "default" is the action key the desktop notification standard uses for a click on the
    // notification itself. The log is cumulative, so harbour's line must still come first and
    // neither URL may appear twice.
    server.invoke_action(calls[0]["id"].get<std::uint32_t>(), "default");
    ASSERT_TRUE(eventually([&] {
        return browser.opened() ==
               "https://github.com/lumen-works/harbour/pull/1\nhttps://github.com/lumen-works/ferry/pull/1\n";
    })) << browser.opened();

    host.send({{"id", 3}, {"cmd", "notification_ask_permissions"}});
    auto asked = host.reply(3);
    EXPECT_TRUE(asked.contains("ok")) << asked;
    // Stopping replies with null, as starting did, and is done while the host is still running.
    host.send({{"id", 4}, {"cmd", "stop_monitoring"}});
    auto stopped = host.reply(4);
    ASSERT_TRUE(stopped.contains("ok")) << stopped;
    EXPECT_TRUE(stopped["ok"].is_null());
    EXPECT_EQ(host.finish(), 0);
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace revlane
