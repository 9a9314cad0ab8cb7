// Faults from outside, through the headless host in a session of its own: GitHub
// misbehaving, the Secret Service absent or locked, a settings directory that cannot
// be written, an update server with a bad signature, calls from a foreign page and a
// permissive umask. In every case the host keeps answering, nothing stored is lost,
// and the failure is reported with its own text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "commands/commands.hpp"
#include "core/settings.hpp"
#include "eventually.hpp"
#include "headless.hpp"
#include "release_fixture.hpp"
#include "revlane/updater/release.hpp"
#include "standin.hpp"

namespace revlane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HeadlessHost;
using testing::KeptHome;

using testing::eventually;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Counts occurrences that do not overlap, because each search resumes behind the last match: "aa"
// is found twice in "aaaa". `part` must not be empty, since an empty one is found again at the
// same place and the loop would not end.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Reads the file anew at each call, so a poll inside eventually() sees lines that were added while
// the host runs.
std::string host_log(const fs::path& home) { return testing::read_file_text(home / "host.log"); }

// Each fault takes two homepage calls: the first meets the scripted answer, the second shows that
// neither the connection nor the host's state was spoiled by it. The token is checked once after
// all the faults, in the running host and then in the keyring.
TEST(FaultsHeadless, GithubMisbehavingIsReportedAndTheNextCallWorks) {
    struct Fault {
        const char* name;
        Json answer;
        std::string error;  // the reply's error text contains this
    };
    // Makes the body over 4000 characters long, far more than the 200 given to "reset" and
    // "truncate", so that the answer is still incomplete when the connection goes.
    const std::string padding(4000, 'x');
    // The expected texts tell the layers apart. The 500 has a JSON body, whose message reaches the
    // reply (the two spaces belong to the text); the bodies that are no valid JSON end as a parse
    // error, even with status 200; the stall, the reset and the close give libcurl's own error
    // texts.
    const std::vector<Fault> faults = {
        {"500 with GitHub's error body", {{"status", 500}, {"body", {{"message", "Server Error"}}}},
         "invalid request:  Server Error"},
        {"502 with an HTML page",
         {{"status", 502},
          {"headers", Json::array({Json::array({"Content-Type", "text/html"})})},
          {"body_text", "<html><body><h1>502 Bad Gateway</h1></body></html>"}},
         "parse error"},
        {"200 with JSON cut short", {{"body_text", R"({"data": {"viewer": {"login": "mh)"}}, "parse error"},
        {"200 with bytes that are no JSON", {{"body_base64", "/+7dzLuqmYh3ZlVEMyIRAA=="}}, "parse error"},
        {"a connection that stalls", {{"stall", true}}, "Timeout"},
        {"a reset in the middle of the body", {{"body", {{"data", nullptr}, {"padding", padding}}}, {"reset", 200}},
         "Failure when receiving data from the peer"},
        {"a close in the middle of the body", {{"body", {{"data", nullptr}, {"padding", padding}}}, {"truncate", 200}},
         "Transferred a partial file"},
    };
    // Declared outside the host's block, like the home, so that both outlive the host: it can
    // reach the server until it has finished, and the checks after the block read what it left
    // behind.
    testing::Standin standin;
    KeptHome home("revlane-faults-github");
    const std::string token = "ghp_kept_through_every_fault";
    {
        auto environment = standin.github_environment();
        // A stalled connection is given up after 3 s without a byte instead of a minute.
        environment["REVLANE_HTTP_STALL_TIMEOUT"] = "3";
        HeadlessHost host({.stored_token = token, .environment = environment, .home = home.path()});
        // Every fault uses two numbers, so the seven faults take 1 to 14. The later calls have
        // strings as ids and cannot be confused with them.
        int id = 0;
        for (const auto& fault : faults) {
            SCOPED_TRACE(fault.name);
            Json answer = fault.answer;
            answer["match"] = {{"operationName", "Homepage"}};
            // Scripted without "repeat", unlike the monitor's lasting answer in the next test: it
            // has to be used up by the first call, so that the second gets an ordinary reply.
            standin.script(answer);
            host.send({{"id", ++id}, {"cmd", "homepage"}});
            auto failed = host.reply(id);
            ASSERT_TRUE(failed.contains("err")) << failed;
            EXPECT_TRUE(contains(failed["err"].get<std::string>(), fault.error)) << failed;
            // The next call is answered as if nothing had happened.
            host.send({{"id", ++id}, {"cmd", "homepage"}});
            auto next = host.reply(id);
            ASSERT_TRUE(next.contains("ok")) << next;
            EXPECT_TRUE(next["ok"]["data"].is_object()) << next;
        }
        // A failed request must not count as a refused token: after all the faults the user is
        // still signed in.
        host.send({{"id", "who"}, {"cmd", "is_authenticated"}});
        EXPECT_EQ(host.reply("who")["ok"]["login"], "mhartley");
        host.send({{"id", "token"}, {"cmd", "get_token"}});
        EXPECT_EQ(host.reply("token")["ok"]["value"], token);
        EXPECT_EQ(host.finish(), 0);
    }
    // Read from the keyring once the host has ended, whereas get_token above was answered by the
    // running host.
    EXPECT_EQ(testing::stored_token(home.path()), token);
    EXPECT_FALSE(fs::exists(home.path() / ".config" / "revlane" / "settings.json")) << "nothing wrote settings";
}

// The monitor's first check fails and the later ones succeed, so a loop that gave up at an error
// would show as too few requests. The lack of a notification server is a second fault, present
// during the whole run.
TEST(FaultsHeadless, TheMonitorOutlivesFailedChecksAndAMissingNotificationServer) {
    struct Case {
        const char* name;
        Json first_answer;  // what the first check meets
        std::string error;  // in the one logged failure
    };
    const std::vector<Case> cases = {
        {"an HTML error page", {{"status", 502}, {"body_text", "<html>Bad Gateway</html>"}}, "parse error"},
        // A byte every 0.2 s is progress for ever: only the request's deadline ends it.
        {"an answer that trickles", {{"body_text", std::string(2000, ' ')}, {"trickle", 0.2}}, "Timeout was reached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::Standin standin;
        KeptHome home("revlane-faults-monitor");
        // The first check meets the fault, the next ones find no review request.
        Json first = c.first_answer;
        first["match"] = {{"operationName", "SearchPullRequest"}};
        // Goes in before the lasting answer, which matches the same operation: the fault has to
        // meet the first check.
        standin.script(first);
        standin.script({{"match", {{"operationName", "SearchPullRequest"}}}, {"status", 200}, {"repeat", true},
                        {"body", {{"data", {{"search", {{"nodes", Json::array()}}}}}}}});
        auto environment = standin.github_environment();
        // No display, whatever the caller's: no notification server can start.
        environment["DISPLAY"] = "";
        environment["WAYLAND_DISPLAY"] = "";
        // The trickled answer has 2000 bytes at 0.2 s each and would take 400 s. The deadline of 2
        // s cuts it after about ten bytes, while a limit on silence alone would not be reached.
        environment["REVLANE_HTTP_DEADLINE"] = "2";
        {
            HeadlessHost host({.stored_token = "ghp_monitor", .environment = environment, .home = home.path()});
            host.send({{"id", 1}, {"cmd", "is_authenticated"}});
            ASSERT_TRUE(host.reply(1).contains("ok"));
            // The reply is awaited before the monitor starts, so the short interval already holds
            // for the first wait between checks.
            host.send({{"id", 2}, {"cmd", "update_setting"}, {"args", {{"params", {{"monitorInterval", 1}}}}}});
            ASSERT_TRUE(host.reply(2).contains("ok"));
            host.send({{"id", 3}, {"cmd", "monitor_review_requested"}});
            ASSERT_TRUE(host.reply(3).contains("ok"));
            // The first request is the one that fails; the second shows that the monitor went on
            // after the failure, the third that it keeps going after a success.
            EXPECT_TRUE(eventually([&] { return standin.requests_for("SearchPullRequest") >= 3; }))
                << "the monitor stopped after a failed check";
            // Succeeds without a notification server too; the log, checked below, is where the
            // lack is reported.
            host.send({{"id", 4}, {"cmd", "notification_ask_permissions"}});
            EXPECT_TRUE(host.reply(4).contains("ok"));
            host.send({{"id", 5}, {"cmd", "stop_monitoring"}});
            EXPECT_TRUE(host.reply(5).contains("ok"));
            EXPECT_EQ(host.finish(), 0);
        }
        const std::string log = host_log(home.path());
        // Exactly one: none would mean that the fault was swallowed, a second that a check failed
        // on the good answer as well.
        EXPECT_EQ(count_of(log, "Error fetching review requested pull requests: "), 1u) << log;
        EXPECT_TRUE(contains(log, c.error)) << log;
        EXPECT_TRUE(contains(log, "No desktop notifications: ")) << log;
    }
}

// Start-up, sign-in and deletion all meet a keyring that does not answer. The pasted token is
// refused by the store yet used from memory, and a token that was stored before must come out
// unchanged.
TEST(FaultsHeadless, AKeyringAbsentOrLockedKeepsWhatItHoldsAndRefusesANewToken) {
    struct Case {
        const char* name;
        const char* variable;  // what private-session.sh does to the keyring
        // The token put into the keyring beforehand, and expected there at the end; empty where
        // there is no service to hold one.
        std::optional<std::string> stored;
        std::string store_error;  // the credential store's own text contains this
        std::string start_log;    // what start-up logs, if anything
    };
    const std::vector<Case> cases = {
        {"no Secret Service on the bus", "REVLANE_TEST_NO_KEYRING", std::nullopt, "org.freedesktop.secrets",
         "Credential store unavailable, starting without a token: "},
        // Without a display the unlock prompt cannot show, and every call is refused.
        {"a locked collection", "REVLANE_TEST_LOCK_KEYRING", "ghp_behind_the_lock", "locked",
         "Credential store unavailable, starting without a token: the keyring that holds the token is locked"},
    };
    testing::Standin standin;
    // Differs from the token behind the lock, so that get_token's answer shows which of the two is
    // in use.
    const std::string token = "ghp_pasted_while_the_keyring_is_away";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeptHome home("revlane-faults-keyring");
        auto environment = standin.github_environment();
        environment[c.variable] = "1";
        {
            HeadlessHost host({.stored_token = c.stored, .environment = environment, .home = home.path()});
            host.send({{"id", "w"}, {"inspect", "windows"}});
            auto windows = host.reply("w")["ok"];
            ASSERT_EQ(windows.size(), 1u) << windows;
            EXPECT_EQ(windows[0]["label"], "Setup") << "no token could be read";

            // The error speaks of the storing alone: the calls after it show that the token was
            // taken into use all the same.
            host.send({{"id", 1}, {"cmd", "authenticate"}, {"args", {{"token", token}}}});
            auto stored = host.reply(1);
            ASSERT_TRUE(stored.contains("err")) << stored;
            EXPECT_TRUE(contains(stored["err"].get<std::string>(), c.store_error)) << stored;
            // The token stays in use until the program ends.
            host.send({{"id", 2}, {"cmd", "get_token"}});
            EXPECT_EQ(host.reply(2)["ok"]["value"], token);
            // Goes out with the token held in memory, as the keyring still has none to give.
            host.send({{"id", 3}, {"cmd", "homepage"}});
            EXPECT_TRUE(host.reply(3).contains("ok"));
            // A fixed text, compared whole, unlike the refusal to store, which passes on the
            // credential store's own words.
            host.send({{"id", 4}, {"cmd", "delete_token"}});
            EXPECT_EQ(host.reply(4)["err"], "unable to delete token");
            EXPECT_EQ(host.finish(), 0);
        }
        const std::string log = host_log(home.path());
        EXPECT_TRUE(contains(log, c.start_log)) << log;
        EXPECT_FALSE(contains(log, token)) << "a log holds the token";
        // Back (at the next login), the keyring holds what it held before.
        if (c.stored) EXPECT_EQ(testing::stored_token(home.path()), *c.stored);
    }
}

// Tries the same options as the launcher below: -r maps the user to root in a new user namespace,
// which is what permits -m, a mount namespace of its own. A missing unshare gives a non-zero
// status too, and so counts as not working.
bool user_namespaces_work() { return std::system("/usr/bin/unshare -rm true >/dev/null 2>&1") == 0; }

TEST(FaultsHeadless, ASettingsDirectoryThatCannotBeWrittenKeepsTheFileAndTheChange) {
    if (!user_namespaces_work())
        GTEST_SKIP() << "unshare -rm is refused here (no user namespaces): no private mount for the settings";
    struct Case {
        const char* mode;
        std::string error;
    };
    const std::vector<Case> cases = {{"readonly", "Failed to save settings: Read-only file system"},
                                     {"full", "Failed to save settings: No space left on device"}};
    // Both values are set so that the replies tell where they came from: "dark" beside the new
    // interval shows that the file was read and one setting changed, not that defaults were used.
    Settings before;
    before.theme = Theme::Dark;
    before.monitor_interval = 45;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        KeptHome home("revlane-faults-settings");
        fs::create_directories(home.path() / "seed");
        // The settings file as it stands before the run; the session script is expected to leave
        // its results in the same directory.
        std::ofstream(home.path() / "seed" / "settings.json", std::ios::binary) << before.to_file_text();
        {
            // The host runs under unshare and the session script, which gets the mode as its
            // argument, so the mount that cannot be written is invisible to the rest of the
            // system.
            HeadlessHost host(
                {.home = home.path(), .launcher = {"/usr/bin/unshare", "-rm", REVLANE_CONFIG_FS_SESSION, c.mode}});
            host.send({{"id", 1}, {"cmd", "update_setting"}, {"args", {{"params", {{"monitorInterval", 7}}}}}});
            auto changed = host.reply(1);
            // The command succeeds although the save fails: the change holds in memory and the
            // failure goes to the log, checked at the end.
            ASSERT_TRUE(changed.contains("ok")) << changed << host_log(home.path());
            EXPECT_EQ(changed["ok"]["monitorInterval"], 7);
            EXPECT_EQ(changed["ok"]["theme"], "dark");
            ASSERT_EQ(host.events().size(), 1u);
            // Compared as a whole text, so that the event carries the changed setting and no
            // other.
            EXPECT_EQ(to_compact(host.events()[0]),
                      R"({"event":"SettingChanged","payload":{"settingChanged":{"monitorInterval":7}}})");
            host.send({{"id", 2}, {"cmd", "get_settings"}});
            EXPECT_EQ(host.reply(2)["ok"]["monitorInterval"], 7) << "the change is in effect until the end";
            EXPECT_EQ(host.finish(), 0);
        }
        // The mount goes away with its namespace, so the file is judged by the copy left in
        // "seed". It must equal the old text byte for byte, with 45 and not 7: a save that emptied
        // or half wrote the file on the full disk would differ.
        EXPECT_EQ(testing::read_file_text(home.path() / "seed" / "after.json"), before.to_file_text());
        const std::string listing = testing::read_file_text(home.path() / "seed" / "after-listing");
        // The dot at the end matters: it matches a name such as "settings.json.x" but not
        // settings.json itself, which belongs in the listing.
        EXPECT_FALSE(contains(listing, "settings.json.")) << "a temporary file was left behind:\n" << listing;
        EXPECT_TRUE(contains(host_log(home.path()), c.error)) << host_log(home.path());
    }
}

TEST(FaultsHeadless, AnUpdateWithABadSignatureIsRefusedAndTheProgramStays) {
    testing::Standin standin;
    testing::TempDir releases("revlane-faults-releases");
    testing::TempDir prefix("revlane-faults-prefix");
    testing::TempDir keys("revlane-faults-keys");
    standin.serve_releases(releases.path().string());
    // An installed release of the host: the program and the install rules' record of it.
    const fs::path program = prefix.path() / "bin" / "revlane-headless";
    fs::create_directories(program.parent_path());
    // A copy, so that an update that did go through would replace this file and not the built
    // program other tests use.
    fs::copy_file(REVLANE_HEADLESS_PATH, program);
    testing::write_all(prefix.path() / "share" / "revlane" / "installed-program", program.string());
    const std::string installed = testing::read_all(program);

    testing::SigningKey trusted(keys.path() / "trusted");
    testing::SigningKey other(keys.path() / "other");
    const std::string build = testing::program_build("9.0.0");
    // The signature below is made over this file, which has the same bytes as the published
    // artifact. It is therefore a valid signature of the right build, and the key is the one thing
    // wrong with it.
    testing::write_all(keys.path() / "build", build);
    testing::publish_release(releases.path(), standin.releases_url(), trusted,
                             {.version = "9.0.0",
                              .artifact = build,
                              .target = updater::current_target(),
                              .signature = other.sign(keys.path() / "build")});
    KeptHome home("revlane-faults-update");
    {
        HeadlessHost host({.environment = {{"REVLANE_UPDATE_URL", standin.releases_url() + "latest.json"},
                                           {"REVLANE_UPDATE_PUBKEY", trusted.public_key()}},
                           .home = home.path(),
                           .program = program.string()});
        // The loop's first check is due at once.
        EXPECT_TRUE(eventually([&] { return contains(host_log(home.path()), "updater error: "); }))
            << host_log(home.path());
        // A release signed by another key is not available: the check says why.
        host.send({{"id", 1}, {"cmd", "check_for_update"}});
        auto checked = host.reply(1);
        ASSERT_TRUE(checked.contains("err")) << checked;
        EXPECT_TRUE(contains(checked["err"].get<std::string>(), "the signature was made with another key")) << checked;
        host.send({{"id", 2}, {"cmd", "get_settings"}});
        EXPECT_TRUE(host.reply(2).contains("ok"));
        EXPECT_EQ(host.finish(), 0);
        for (const auto& event : host.events()) EXPECT_NE(event["event"], "UpdateInstalled") << event;
    }
    const std::string log = host_log(home.path());
    // The one line comes from the loop's own check; the failure of check_for_update went into its
    // reply instead.
    EXPECT_EQ(count_of(log, "[revlane_lib::core::app_state][error] updater error: "), 1u) << log;
    EXPECT_FALSE(contains(log, "update installed")) << log;
    EXPECT_EQ(testing::read_all(program), installed) << "an unverified build replaced the program";
    std::size_t beside = 0;
    // The directory was made for the copied program alone, so any second entry comes from the
    // updater.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(program.parent_path())) ++beside;
    EXPECT_EQ(beside, 1u) << "a download was left beside the program";
}

TEST(FaultsHeadless, NoCommandRunsForAForeignPage) {
    const std::vector<std::string> commands = {
        "authenticate",         "is_authenticated",         "homepage",
        "find_pull_requests",   "find_repositories",        "find_workflows",
        "extract_workflow_variables", "run_workflow",       "start_oauth_flow",
        "get_token",            "delete_token",             "get_settings",
        "update_setting",       "replace_global_shortcut",  "show_window",
        "monitor_review_requested", "stop_monitoring",      "notification_ask_permissions",
        "is_autostart_enabled", "enable_autostart",         "disable_autostart",
        "check_for_update",     "restart_app",              "submit_feedback"};
    const CommandRegistry registry = build_command_registry();
    // A name the registry does not know could be refused for that reason and prove nothing about
    // the origin. The check runs from the list to the registry, so a new command has to be added
    // to the list by hand.
    for (const auto& name : commands) EXPECT_TRUE(registry.contains(name)) << name;

    testing::Standin standin;
    KeptHome home("revlane-faults-origin");
    auto environment = standin.github_environment();
    environment["REVLANE_FEEDBACK_URL"] = standin.base_url();
    environment["REVLANE_OAUTH_AUTHORIZE_URL"] = standin.base_url() + "/login/oauth/authorize";
    const std::string token = "ghp_never_handed_to_a_stranger";
    {
        HeadlessHost host({.stored_token = token, .environment = environment, .home = home.path()});
        int id = 0;
        for (const auto& name : commands) {
            // The arguments are empty even for commands that need some: the refusal has to come
            // before they are looked at, or the error would be about them.
            host.send({{"id", ++id}, {"cmd", name}, {"args", Json::object()}, {"origin", "https://example.invalid/"}});
            EXPECT_EQ(host.reply(id)["err"], "Command " + name + " not allowed by ACL");
        }
        // Near misses of the application's own origin.
        const std::vector<std::string> near_misses = {
            "revlane-app://app.example.invalid/palette", "revlane-app://app@example.invalid/",
            "revlane-app://appx/palette", "revlane-app://app:8080/palette", "http://revlane-app://app/palette",
            "revlane-app:app/palette", ""};
        for (const auto& origin : near_misses) {
            // Valid arguments this time, with an effect that can be seen: one accepted call would
            // turn the theme read below from "system" to "dark".
            host.send({{"id", ++id},
                       {"cmd", "update_setting"},
                       {"args", {{"params", {{"theme", "dark"}}}}},
                       {"origin", origin}});
            EXPECT_EQ(host.reply(id)["err"], "Command update_setting not allowed by ACL") << origin;
        }
        // The counterpart to the refusals: the same host answers its own page, so the origin made
        // the difference.
        host.send({{"id", "own"}, {"cmd", "get_settings"}, {"origin", "revlane-app://app/settings"}});
        EXPECT_EQ(host.reply("own")["ok"]["theme"], "system") << "nothing changed the settings";
        host.send({{"id", "w"}, {"inspect", "windows"}});
        auto windows = host.reply("w")["ok"];
        ASSERT_EQ(windows.size(), 1u) << windows;
        EXPECT_EQ(windows[0]["visible"], false) << "a foreign page showed a window";
        EXPECT_EQ(host.finish(), 0);
        // The message is evaluated on failure alone, when there is an event, so front() is not
        // called on an empty list.
        EXPECT_TRUE(host.events().empty()) << host.events().front();
    }
    EXPECT_EQ(standin.requests().size(), 0u) << "a foreign page's call reached the network";
    EXPECT_FALSE(fs::exists(home.path() / ".config" / "revlane" / "settings.json"));
    EXPECT_FALSE(fs::exists(home.path() / ".config" / "autostart"));
    // authenticate and delete_token were among the refused commands, and either could have changed
    // this.
    EXPECT_EQ(testing::stored_token(home.path()), token);
}

TEST(FaultsHeadless, FilesOfTheUserAreNotWritableByOthersWhateverTheUmask) {
    KeptHome home("revlane-faults-umask");
    // A child process inherits the mask at its start, so 0 has to be in force while the host is
    // created and can be put back right after. With 0 nothing is taken from the modes the program
    // asks for: a file created with 0666 would stay writable by everyone.
    const mode_t saved = ::umask(0);
    {
        HeadlessHost host({.home = home.path()});
        ::umask(saved);
        // Makes the host write settings.json, which does not exist until a setting is changed.
        host.send({{"id", 1}, {"cmd", "update_setting"}, {"args", {{"params", {{"theme", "dark"}}}}}});
        ASSERT_TRUE(host.reply(1).contains("ok"));
        EXPECT_EQ(host.finish(), 0);
    }
    ::umask(saved);
    const fs::path config = home.path() / ".config" / "revlane";
    const fs::path logs = home.path() / ".local" / "share" / "dev.revlane.app" / "logs";
    for (const fs::path& path : {config, config / "settings.json", config / "revlane.log", logs.parent_path(), logs,
                                 logs / "revlane.log"}) {
        struct stat status{};
        // Ends the test if a path is missing: the zeroed status would otherwise have mode 0 and
        // pass the check below.
        ASSERT_EQ(::stat(path.c_str(), &status), 0) << path;
        // For example, 0644 & 022 is 0 and passes, while 0664 & 022 leaves 020, the group's write
        // bit.
        EXPECT_EQ(status.st_mode & (S_IWGRP | S_IWOTH), 0u)
            << path << " has mode " << std::oct << (status.st_mode & 07777);
    }
}

}  // namespace
}  // namespace revlane
