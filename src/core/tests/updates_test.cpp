// The update loop and check against the local stand-in serving signed releases, with
// an installed copy of a small program in a temporary prefix.
#include "core/updates.hpp"

#include <gtest/gtest.h>

#include <future>
#include <regex>
#include <thread>

#include "commands/commands.hpp"
#include "log_capture.hpp"
#include "signed_release_test.hpp"
#include "test_app.hpp"

namespace revlane {
namespace {

using namespace revlane::testing;

// One record of the update service's log, cut by lines() into its level, such as "info", and the
// message after the prefix.
struct Line {
    std::string level;
    std::string text;
};

// Adds an app that records events and a log capture to the signed release server of the base
// class. GoogleTest builds a new fixture for each test, so events and log lines start empty there,
// but they add up across the cases looped over inside one test.
class UpdatesTest : public SignedReleaseTest {
protected:
    // The running version is fixed at 0.0.1, so a release 0.0.1 is no update and 0.0.2 is one. The
    // last value leaves not_installed unset, which is what lets check_and_install replace
    // m_program.
    UpdateSettings settings() {
        return {endpoint(), key().public_key(), "0.0.1", m_program, std::nullopt};
    }

    // Runs one turn without the timer and blocks until it reports back. A promise can be set only
    // once, so this also depends on a turn calling its callback a single time, on success as on
    // failure.
    void run_once(UpdateService& service) {
        std::promise<void> done;
        service.check_and_install([&] { done.set_value(); });
        ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    }

    // What the update service logged, in order.
    std::vector<Line> lines() const {
        // Searched for rather than matched from the start, so text before the logger's name does
        // no harm. Records of other loggers do not fit and are dropped.
        static const std::regex record(R"(\[revlane_lib::core::app_state\]\[(\w+)\] (.*))");
        std::vector<Line> out;
        for (const auto& line : m_log.lines()) {
            std::smatch match;
            if (std::regex_search(line, match, record)) out.push_back({match[1], match[2]});
        }
        return out;
    }
    std::vector<RecordedEvent> update_events() {
        std::vector<RecordedEvent> out;
        for (auto& event : m_app.events())
            if (event.name == "UpdateInstalled") out.push_back(event);
        return out;
    }

    // Polls every 20 ms for up to 20 seconds. The last call after the loop catches a condition
    // that came true during the final sleep.
    bool wait_until(const std::function<bool()>& condition) {
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(std::chrono::milliseconds(20)))
            if (condition()) return true;
        return condition();
    }

    TestApp m_app;
    LogCapture m_log;
};

TEST_F(UpdatesTest, NoNewerReleaseLogsNothingAndSendsNoEvent) {
    publish({.version = "0.0.1", .artifact = program_build("0.0.1")});
    UpdateService service(settings(), m_app.state().events);
    // The bytes are kept before the turn, since a version check alone would not show that the file
    // had been rewritten.
    const std::string old = read_all(m_program);
    run_once(service);
    EXPECT_TRUE(lines().empty());
    EXPECT_TRUE(update_events().empty());
    EXPECT_EQ(read_all(m_program), old);
}

// A release that waits for the restart is downloaded again every hour: its progress
// takes a line per tenth of the download, not one per chunk, so that it never pushes
// the errors out of the rotated log files.
TEST_F(UpdatesTest, ANewerReleaseIsDownloadedInstalledAndAnnounced) {
    // The large build makes the transfer arrive in several chunks; the demand for at least two
    // progress lines below rests on that.
    const std::string build = program_build("0.0.2", 2 * 1024 * 1024);
    publish({.version = "0.0.2", .notes = "Quicker palette", .pub_date = "2026-12-14T09:30:00Z", .artifact = build});
    UpdateService service(settings(), m_app.state().events);
    run_once(service);

    auto logged = lines();
    const std::regex progress(R"(downloaded (\d+) from Some\((\d+)\))");
    std::uint64_t previous_tenth = 0;
    std::uint64_t last = 0;
    std::size_t i = 0;
    // Walks the leading progress lines and stops at the first other one, so i ends up both as
    // their number and as the index of "download finished".
    for (; i < logged.size(); ++i) {
        std::smatch match;
        if (!std::regex_match(logged[i].text, match, progress)) break;
        EXPECT_EQ(logged[i].level, "info");
        EXPECT_EQ(std::stoull(match[2]), build.size());
        last = std::stoull(match[1]);
        // Integer division gives the tenth reached: with 2097152 bytes in all, 524288 downloaded
        // is 5242880 / 2097152 = 2. As previous_tenth starts at 0, a line written before the first
        // full tenth fails too.
        const std::uint64_t tenth = last * 10 / build.size();
        EXPECT_GT(tenth, previous_tenth) << "a line for a tenth already reported: " << logged[i].text;
        previous_tenth = tenth;
    }
    EXPECT_GE(i, 2u) << "progress is reported along the way";
    EXPECT_LE(i, 10u) << "one line per tenth at most";
    EXPECT_EQ(last, build.size()) << "the last progress line is the whole download";
    // Exactly two lines may follow the progress, which also rules out an error logged beside a
    // successful installation.
    ASSERT_EQ(logged.size(), i + 2);
    EXPECT_EQ(logged[i].text, "download finished");
    EXPECT_EQ(logged[i + 1].text, "update installed");

    ASSERT_TRUE(wait_until([&] { return update_events().size() == 1; }));
    // Compared as text, so the key order and the mix of updateInstalled and current_version
    // spellings are part of what is checked.
    EXPECT_EQ(update_events()[0].payload,
              R"({"updateInstalled":{"body":"Quicker palette","current_version":"0.0.1","version":"0.0.2","date":"2026-12-14T09:30:00Z"}})");
    EXPECT_EQ(read_all(m_program), build);
}

TEST_F(UpdatesTest, AnUnannouncedSizeIsWrittenNoneAndMissingNotesAreNull) {
    const std::string build = program_build("0.1.0", 2 * 1024 * 1024);
    // The query makes the server leave out the size, so the progress callback gets no total and
    // the log says None.
    publish({.version = "0.1.0", .artifact = build, .query = "?chunked"});
    UpdateService service(settings(), m_app.state().events);
    run_once(service);
    auto logged = lines();
    ASSERT_GE(logged.size(), 3u);
    // Without an announced size only the end is sure to be reported: the download is
    // far below the largest one allowed, whose tenths stand in for its own.
    const std::size_t progress_lines = logged.size() - 2;
    EXPECT_EQ(progress_lines, 1u);
    EXPECT_EQ(logged[progress_lines - 1].text, "downloaded " + std::to_string(build.size()) + " from None");
    EXPECT_EQ(logged[progress_lines].text, "download finished");
    ASSERT_TRUE(wait_until([&] { return update_events().size() == 1; }));
    EXPECT_EQ(update_events()[0].payload,
              R"({"updateInstalled":{"body":null,"current_version":"0.0.1","version":"0.1.0","date":null}})");
}

TEST_F(UpdatesTest, EveryFailureIsOneUpdaterErrorAndTheProgramStays) {
    const std::string build = program_build("0.0.2");
    std::string tampered = build;
    // Flipping one bit keeps the length, so the size cannot give the change away and the signature
    // has to.
    tampered[100] ^= 1;
    TempDir other_dir("revlane-other-key");
    SigningKey other(other_dir.path() / "key");
    // sign() takes a path, hence the copy on disk. The signature covers the right bytes, but its
    // key does not belong to the public key in settings().
    write_all(other_dir.path() / "copy", build);
    const std::string old = read_all(m_program);

    // arrange prepares the server for the case; an empty endpoint keeps the address from
    // settings().
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string endpoint;
    };
    const std::vector<Case> cases = {
        {"tampered artifact", [&] { publish({.version = "0.0.2", .artifact = build, .served_artifact = tampered}); }, {}},
        {"another key",
         [&] { publish({.version = "0.0.2", .artifact = build, .signature = other.sign(other_dir.path() / "copy")}); },
         {}},
        {"truncated download",
         [&] {
             publish({.version = "0.0.2", .artifact = build});
             standin().script({{"match", {{"path", "/releases/revlane-0.0.2"}}},
                               {"body_base64", to_base64(build)},
                               {"truncate", 1000}});
         },
         {}},
        {"unreachable server", [] {}, "http://127.0.0.1:1/latest.json"},
        {"another machine's build",
         [&] {
             publish({.version = "0.0.2", .artifact = build,
                      .trusted_comment = release_comment("0.0.2", "linux-riscv64")});
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case published or scripted, which would otherwise answer this
        // one too. The unreachable case arranges nothing itself.
        standin().reset();
        c.arrange();
        auto s = settings();
        if (!c.endpoint.empty()) s.endpoint = c.endpoint;
        UpdateService service(s, m_app.state().events);
        // A capture of its own, so the count below covers this case only; m_log has been
        // collecting since the test began.
        LogCapture log;
        run_once(service);
        std::size_t errors = 0;
        for (const auto& line : log.lines())
            if (line.find("[revlane_lib::core::app_state][error] updater error: ") != std::string::npos) ++errors;
        // Failures of the check and of the installation both go through the one report step, so
        // two lines would mean that a failure was reported twice.
        EXPECT_EQ(errors, 1u);
        EXPECT_FALSE(log.contains("update installed"));
        EXPECT_EQ(read_all(m_program), old);
    }
    // Asked once at the end, as the app's events add up over the cases.
    EXPECT_TRUE(update_events().empty());
}

// A download cut short by a kill or a quit leaves its temporary file beside the
// program; the next start removes it, whether or not updates are configured.
TEST_F(UpdatesTest, TheStartRemovesWhatAnInterruptedDownloadLeft) {
    // Without a public key no turn may run, yet start() must still clean up: the removal comes
    // before the test for a configured updater.
    auto unconfigured = settings();
    unconfigured.public_key.clear();
    for (const auto& s : {settings(), unconfigured}) {
        SCOPED_TRACE(s.configured() ? "configured" : "not configured");
        publish({.version = "0.0.1", .artifact = program_build("0.0.1")});
        const auto leftover = m_program.parent_path() / ".revlane-app.update-Xy12Zw";
        // Lies in the same directory with a similar name but without the ".update-" part, to show
        // that the clean-up does not take neighbouring files.
        const auto unrelated = m_program.parent_path() / "revlane-app.notes";
        write_all(leftover, "half a build");
        write_all(unrelated, "kept");
        LogCapture log;
        UpdateService service(s, m_app.state().events);
        service.start(m_app.state().runtime());
        // Stopping at once is no race with the removal, which start() does itself before it spawns
        // the first tick.
        service.stop();
        EXPECT_FALSE(std::filesystem::exists(leftover));
        EXPECT_TRUE(std::filesystem::exists(unrelated));
        EXPECT_TRUE(log.contains("[revlane_lib::core::app_state][info] removed an interrupted update download: " +
                                 leftover.string()));
        // Gives the second pass the same directory to start from; the leftover is already gone by
        // then.
        std::filesystem::remove(unrelated);
    }
}

TEST_F(UpdatesTest, TheLoopChecksAtOnceAndInstallsTheSameReleaseAgainNextTime) {
    publish({.version = "0.0.2", .artifact = program_build("0.0.2")});
    auto s = settings();
    // Short enough for a second turn within the test's wait.
    s.period = std::chrono::milliseconds(300);
    UpdateService service(s, m_app.state().events);
    // Declared after the service, so its workers are joined before the service goes.
    Runtime runtime(1);
    service.start(runtime);
    // Each installation is followed by its own event; nothing remembers the last one.
    ASSERT_TRUE(wait_until([&] { return update_events().size() >= 2; }));
    service.stop();
    std::size_t installed = 0;
    for (const auto& line : lines()) installed += line.text == "update installed";
    EXPECT_GE(installed, 2u);
}

// A server that sends a byte now and then never stalls; the deadline of each request
// ends the turn all the same, and the next turn comes at the next tick.
TEST_F(UpdatesTest, ATurnThatTricklesEndsAtItsDeadlineAndTheNextOneInstalls) {
    using namespace std::chrono_literals;
    const std::string build = program_build("0.0.2");
    struct Case {
        const char* name;
        std::string path;
        std::string error;
    };
    // The path chooses which request is slowed down, and the error text shows that the turn ended
    // in that step and not in the other.
    const std::vector<Case> cases = {
        {"the release document", "/releases/latest.json", "could not fetch the release document: Timeout was reached"},
        {"the build", "/releases/revlane-0.0.2", "could not download the update: Timeout was reached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin().reset();
        publish({.version = "0.0.2", .artifact = build});
        // At a trickle, 4000 characters take far longer than the one-second deadline, so the
        // request ends by the deadline and not by completion. The test needs a later request for
        // the same path to get the published answer again, or no turn could install.
        standin().script({{"match", {{"path", c.path}}}, {"body_text", std::string(4000, ' ')}, {"trickle", 0.1}});
        auto s = settings();
        s.period = 300ms;
        s.check_deadline = {.base = 1s};
        s.download_deadline = {.base = 1s, .per_mebibyte = 1s};
        // The second case begins with the events of the first still recorded, so the wait has to
        // be for a rise above this number.
        const std::size_t installed_before = update_events().size();
        LogCapture log;
        UpdateService service(s, m_app.state().events);
        Runtime runtime(1);
        service.start(runtime);
        EXPECT_TRUE(wait_until([&] { return update_events().size() > installed_before; }))
            << "no turn came after the one that trickled";
        // Joins the loop's work before the log and the file are looked at, and before this pass's
        // service and runtime go.
        service.stop();
        EXPECT_TRUE(log.contains(c.error));
        EXPECT_EQ(read_all(m_program), build);
    }
}

TEST_F(UpdatesTest, OffWithOneInfoLineWhenNotConfiguredOrNotInstalled) {
    struct Case {
        const char* name;
        UpdateSettings settings;
        std::string line;
    };
    auto no_key = settings();
    no_key.public_key.clear();
    auto dev_build = settings();
    dev_build.not_installed = "build/bin/revlane was not installed by the install rules";
    // Built on the settings without a key, so two reasons to stay off apply at once. The package
    // manager's line must win and be the only one.
    auto packaged = no_key;
    packaged.package_managed = true;
    packaged.not_installed = "updates come from the package manager";
    for (const auto& c : std::vector<Case>{
             {"installed by the package manager", packaged, "updates come from the package manager"},
             {"no key", no_key, "updates are off: no update address or public key is configured"},
             {"development build", dev_build,
              "updates are off for this build: build/bin/revlane was not installed by the install rules"}}) {
        SCOPED_TRACE(c.name);
        publish({.version = "0.0.2", .artifact = program_build("0.0.2")});
        standin().reset();
        LogCapture log;
        UpdateService service(c.settings, m_app.state().events);
        service.start(m_app.state().runtime());
        std::size_t count = 0;
        // Each comparison adds 0 or 1, so a line that is missing and a line that is repeated both
        // fail the check for 1.
        for (const auto& line : log.lines()) count += line.find("[info] " + c.line) != std::string::npos;
        EXPECT_EQ(count, 1u);
        service.stop();
        // start() returns before it spawns a tick in these three cases, so no request can still be
        // under way when the number is read.
        EXPECT_EQ(standin().stats()["requests"], 0) << "no check is made";
    }
}

TEST_F(UpdatesTest, CheckForUpdateReportsTheReleaseWithoutDownloading) {
    CommandRegistry registry = build_command_registry();
    // Puts a new service in the app's state, sends the command through the registry and waits for
    // its reply. The promise is shared with the callback, which keeps it alive for as long as the
    // callback exists.
    auto call = [&](UpdateSettings s) {
        // The new service is built before the old one is destroyed, and the old one's destructor
        // stops it.
        m_app.state().updates = std::make_unique<UpdateService>(std::move(s), m_app.state().events);
        auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
        registry.dispatch(m_app.state(),
                          CommandCall{"check_for_update", Json::object(), "Main", m_app.state().config.page_url("index.html")},
                          [promise](bool ok, std::string json) { promise->set_value({ok, json}); });
        auto future = promise->get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return future.get();
    };
    const std::string old = read_all(m_program);

    publish({.version = "0.0.1", .artifact = program_build("0.0.1")});
    // Having nothing newer is a success whose value is JSON null, not an error.
    EXPECT_EQ(call(settings()), std::make_pair(true, std::string("null")));

    // A pre-release still ranks above the running version here: 1.0.0-beta is newer than 0.0.1.
    publish({.version = "1.0.0-beta", .notes = "Notes", .pub_date = "2026-12-14T09:30:00Z", .artifact = program_build("1.0.0-beta")});
    const auto expected_record = std::make_pair(
        true, std::string(R"({"body":"Notes","current_version":"0.0.1","version":"1.0.0-beta","date":"2026-12-14T09:30:00Z"})"));
    EXPECT_EQ(call(settings()), expected_record);
    // A development build may look, though it never installs.
    auto dev_build = settings();
    dev_build.not_installed = "not installed";
    EXPECT_EQ(call(dev_build), expected_record);
    // The build has a path of its own, so a download during these calls would show up as a second
    // path.
    for (const auto& request : standin().requests()) EXPECT_EQ(request["path"], "/releases/latest.json");
    EXPECT_EQ(read_all(m_program), old);
    EXPECT_TRUE(update_events().empty());

    auto unconfigured = settings();
    unconfigured.endpoint.clear();
    // A refusal is a JSON string as well, which is why the expected text has quotes inside it.
    EXPECT_EQ(call(unconfigured),
              std::make_pair(false, std::string(R"("updates are off: no update address or public key is configured")")));
    auto unreachable = settings();
    unreachable.endpoint = "http://127.0.0.1:1/latest.json";
    auto failed = call(unreachable);
    EXPECT_FALSE(failed.first);
    // Only the leading part is looked for, so the transport's own wording can vary.
    EXPECT_NE(failed.second.find("could not fetch the release document"), std::string::npos) << failed.second;
}

}  // namespace
}  // namespace revlane
