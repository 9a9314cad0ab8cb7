// The start-up's sign-in state against a real keyring and the GitHub stand-in, through
// the headless host: a token GitHub refuses signs the user out, a server failure does
// not, and a keyring that answers late or opens later still signs the user in.
#include <gtest/gtest.h>

#include <fstream>

#include "eventually.hpp"
#include "headless.hpp"
#include "standin.hpp"

namespace revlane {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::HeadlessHost;
using testing::KeptHome;

// The tests start a host with a token already in its keyring and then disturb the start: GitHub
// answers with an error, the keyring answers too late, or it is locked. windows_of() takes a new
// snapshot of the windows on each call, so it can be polled until a change made in the background
// becomes visible. expect_signed_in_with_palette() is the shared end state for the late and the
// locked keyring. Where the stored token matters afterwards, a KeptHome outlives the host, and the
// keyring is read once the host is gone.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The host's windows, asked for anew; `label` → the window's record.
std::map<std::string, Json> windows_of(HeadlessHost& host) {
    // The counter lives across calls, giving "windows-1", "windows-2" and so on. Polling sends
    // this request many times, and a new id keeps one answer from being taken for another.
    static int next = 0;
    const std::string id = "windows-" + std::to_string(++next);
    host.send({{"id", id}, {"inspect", "windows"}});
    const Json reply = host.reply(id);
    std::map<std::string, Json> out;
    for (const auto& window : reply["ok"]) out[window["label"].get<std::string>()] = window;
    return out;
}

// Signed in as the stand-in's user, with the palette and no setup window in the way.
void expect_signed_in_with_palette(HeadlessHost& host) {
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(eventually([&] { return windows_of(host).contains("Main"); })) << "no palette";
    auto windows = windows_of(host);
    // A setup window may remain after a late sign-in, provided it is hidden.
    if (windows.contains("Setup")) EXPECT_EQ(windows["Setup"]["visible"], false) << windows["Setup"];
    host.send({{"id", "who"}, {"cmd", "is_authenticated"}});
    EXPECT_EQ(host.reply("who")["ok"]["login"], "mhartley");
    bool announced = false;
    // host.events() holds what has been read so far, so it is searched after the requests above
    // have been answered.
    for (const auto& event : host.events())
        if (event["event"] == "AuthMessage" && event["payload"]["authMessage"]["ok"] == true) announced = true;
    EXPECT_TRUE(announced) << "the pages were not told of the sign-in";
}

TEST(StartupHeadless, ARefusedTokenSignsOutButAServerFailureDoesNot) {
    struct Case {
        const char* name;
        Json answer;
        std::string error;
        bool signs_out;
    };
    // Of the three answers, the 401 alone signs the user out. The two spaces after "invalid
    // request:" belong to the expected text.
    const std::vector<Case> cases = {
        {"401, a revoked or expired token", {{"status", 401}, {"body", {{"message", "Bad credentials"}}}},
         "invalid request:  Bad credentials", true},
        {"502 with an HTML page", {{"status", 502}, {"body_text", "<html>Bad Gateway</html>"}}, "parse error", false},
        {"503 with GitHub's error body", {{"status", 503}, {"body", {{"message", "Service Unavailable"}}}},
         "invalid request:  Service Unavailable", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::Standin standin;
        // Declared outside the block below so that the home is still there when the keyring is
        // read after the host's end.
        KeptHome home("revlane-startup-refused");
        const std::string token = "ghp_checked_at_start";
        Json answer = c.answer;
        answer["match"] = {{"operationName", "UserProfile"}};
        standin.script(answer);
        {
            HeadlessHost host({.stored_token = token, .environment = standin.github_environment(), .home = home.path()});
            // The palette is there although the token has not been checked yet. The refusal comes
            // with the first request below.
            ASSERT_TRUE(windows_of(host).contains("Main"));
            host.send({{"id", 1}, {"cmd", "is_authenticated"}});
            auto first = host.reply(1);
            ASSERT_TRUE(first.contains("err")) << first;
            EXPECT_TRUE(contains(first["err"].get<std::string>(), c.error)) << first;
            if (c.signs_out) {
                // Signing out may finish after the error reply has been sent, so the setup window
                // is waited for.
                ASSERT_TRUE(eventually([&] { return windows_of(host).contains("Setup"); })) << "no setup window";
                EXPECT_EQ(windows_of(host)["Main"]["visible"], false);
                // The refused token is not sent again.
                host.send({{"id", 2}, {"cmd", "is_authenticated"}});
                EXPECT_EQ(host.reply(2)["err"], "token is missing");
                EXPECT_EQ(standin.requests_for("UserProfile"), 1u);
            } else {
                // The same token now succeeds, which shows that the failure before did not make
                // the host drop it.
                host.send({{"id", 2}, {"cmd", "is_authenticated"}});
                EXPECT_EQ(host.reply(2)["ok"]["login"], "mhartley");
                EXPECT_FALSE(windows_of(host).contains("Setup"));
            }
            EXPECT_EQ(host.finish(), 0);
        }
        // A refused token is gone from the keyring too; any other failure keeps it.
        EXPECT_EQ(testing::stored_token(home.path()), c.signs_out ? "" : token);
    }
}

TEST(StartupHeadless, AKeyringThatAnswersAfterTheBoundSignsInThen) {
    testing::Standin standin;
    auto environment = standin.github_environment();
    // Every read outlives a bound of nothing: the first window is the setup window.
    environment["REVLANE_HEADLESS_VAULT_BOUND_MS"] = "0";
    HeadlessHost host({.stored_token = "ghp_from_a_slow_keyring", .environment = environment});
    expect_signed_in_with_palette(host);
    // The token itself is compared, so the sign-in is known to rest on the keyring's late answer.
    host.send({{"id", "token"}, {"cmd", "get_token"}});
    EXPECT_EQ(host.reply("token")["ok"]["value"], "ghp_from_a_slow_keyring");
    EXPECT_EQ(host.finish(), 0);
}

TEST(StartupHeadless, ALockedKeyringIsUnavailableAndReadAgainOnceItOpens) {
    testing::Standin standin;
    KeptHome home("revlane-startup-locked");
    // The file does not exist yet. Creating it later is the signal for the session to unlock the
    // keyring.
    const fs::path unlock = home.path() / "unlock-now";
    auto environment = standin.github_environment();
    environment["REVLANE_TEST_LOCK_KEYRING"] = "1";
    environment["REVLANE_TEST_UNLOCK_KEYRING_ON"] = unlock.string();
    {
        HeadlessHost host({.stored_token = "ghp_behind_the_lock", .environment = environment, .home = home.path()});
        auto windows = windows_of(host);
        ASSERT_EQ(windows.size(), 1u);
        ASSERT_TRUE(windows.contains("Setup"));
        host.send({{"id", 1}, {"cmd", "is_authenticated"}});
        // While the keyring is locked, a command gets the same error as when no token is stored.
        // The real cause appears in the log, which is checked at the end.
        EXPECT_EQ(host.reply(1)["err"], "token is missing");

        // Written after the checks of the locked state, since from here on the host may sign in at
        // any moment.
        std::ofstream(unlock) << "now";
        expect_signed_in_with_palette(host);
        EXPECT_EQ(host.finish(), 0);
    }
    const std::string log = testing::read_file_text(home.path() / "host.log");
    EXPECT_TRUE(contains(log, "Credential store unavailable, starting without a token: "
                              "the keyring that holds the token is locked"))
        << log;
    // A locked keyring is not a refusal by GitHub: after a 401 the token is deleted, but here it
    // must still be stored.
    EXPECT_EQ(testing::stored_token(home.path()), "ghp_behind_the_lock") << "the stored token is kept";
}

}  // namespace
}  // namespace revlane
