// The review-request monitor against the local stand-in, with a notifier and an
// opener that record what reaches the desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "command_test.hpp"
#include "core/monitor.hpp"
#include "core/notification.hpp"
#include "log_capture.hpp"
#include "pull_request_node.hpp"
#include "recording_notifier.hpp"

namespace revlane {
namespace {

using namespace std::chrono_literals;

Json pull_request(const std::string& id, const std::string& repository, const std::string& title) {
    return testing::pull_request_node(id, repository, title, "https://github.com/lumen-works/" + repository + "/pull/" + id);
}

Json search_answer(Json nodes) {
    return {{"match", {{"operationName", "SearchPullRequest"}}},
            {"body", {{"data", {{"search", {{"nodes", std::move(nodes)}}}}}}}};
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds bound = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class MonitorTest : public CommandTest {
protected:
    // The application goes before the notifier and the opener it uses.
    void TearDown() override { m_app.reset(); }

    void start_signed_in() {
        start("ghp_stored");
        auto notifier = std::make_unique<testing::RecordingNotifier>();
        m_notifier = notifier.get();
        m_app->state().notifier = std::move(notifier);
        m_app->state().url_opener = &m_opener;
        ASSERT_TRUE(register_notification_handler(m_app->state()).has_value());
        // The search needs the signed-in user's login.
        ASSERT_TRUE(call("is_authenticated").ok);
        standin().reset();
    }

    // One check, as the job runs it, waited for.
    void check() {
        std::promise<void> finished;
        run_review_check(m_app->state(), [&finished] { finished.set_value(); });
        ASSERT_EQ(finished.get_future().wait_for(20s), std::future_status::ready) << "the check never ended";
    }

    std::vector<std::string> sent_titles() const {
        std::vector<std::string> titles;
        for (const auto& request : m_notifier->sent()) titles.push_back(request.title + " / " + request.body);
        return titles;
    }

    int searches() {
        int count = 0;
        for (const auto& request : standin().requests()) count += request.value("operationName", "") == "SearchPullRequest";
        return count;
    }

    testing::RecordingNotifier* m_notifier = nullptr;
    testing::RecordingOpener m_opener;
};

TEST_F(MonitorTest, NewReviewRequestsAreAnnouncedOnceEachInResultOrder) {
    start_signed_in();
    standin().script(search_answer(Json::array({pull_request("PR_1", "ferry", "Fix the tide tables"),
                                                {{"__typename", "Issue"}, {"id", "I_1"}},
                                                pull_request("PR_2", "ferry-docs", "Document moorings"),
                                                pull_request("PR_3", "harbour", "Add buoys")})));
    check();
    EXPECT_EQ(sent_titles(), (std::vector<std::string>{"Review Requested: ferry / Fix the tide tables",
                                                       "Review Requested: ferry-docs / Document moorings",
                                                       "Review Requested: harbour / Add buoys"}));
    const auto first = m_notifier->sent().at(0);
    EXPECT_EQ(first.category_identifier.value_or(""), "dev.revlane.app.review.requested");
    EXPECT_EQ(first.user_info, (std::map<std::string, std::string>{{"url", "https://github.com/lumen-works/ferry/pull/PR_1"}}));
    EXPECT_FALSE(first.subtitle.has_value());
    EXPECT_FALSE(first.thread_identifier.has_value());

    // The same three again, one of them renamed: nothing new to announce.
    standin().script(search_answer(Json::array({pull_request("PR_1", "ferry", "Fix the tide tables, again"),
                                                pull_request("PR_2", "ferry-docs", "Document moorings"),
                                                pull_request("PR_3", "harbour", "Add buoys")})));
    check();
    EXPECT_EQ(m_notifier->sent().size(), 3u);
    EXPECT_EQ(m_app->state().seen_pull_requests.get("PR_1").value()["title"], "Fix the tide tables, again");

    // The search was the review-requested one for the cached login.
    auto requests = standin().requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0]["json"]["variables"]["query"], "is:open is:pr archived:false review-requested:mhartley");
}

TEST_F(MonitorTest, PullRequestsListedAsReviewRequestedAreNeverAnnouncedButMentionsAre) {
    start_signed_in();
    standin().script(search_answer(Json::array({pull_request("PR_listed", "ferry", "Listed in the palette")})));
    ASSERT_TRUE(call("find_pull_requests", {{"filter", "reviewRequested"}}).ok);
    standin().script(search_answer(Json::array({pull_request("PR_mention", "ferry", "Only mentioned")})));
    ASSERT_TRUE(call("find_pull_requests", {{"filter", "mentionned"}}).ok);

    standin().script(search_answer(Json::array({pull_request("PR_listed", "ferry", "Listed in the palette"),
                                                pull_request("PR_mention", "ferry", "Only mentioned")})));
    check();
    EXPECT_EQ(sent_titles(), (std::vector<std::string>{"Review Requested: ferry / Only mentioned"}));
}

TEST_F(MonitorTest, AFailedSendIsLoggedTheOthersGoOutAndNothingIsRetried) {
    start_signed_in();
    testing::LogCapture log;
    m_notifier->refuse_body("Refused");
    const Json three = Json::array({pull_request("PR_a", "ferry", "Refused"), pull_request("PR_b", "ferry", "Shown"),
                                    pull_request("PR_c", "ferry", "Also shown")});
    standin().script(search_answer(three));
    check();
    EXPECT_EQ(m_notifier->sent().size(), 3u);
    EXPECT_TRUE(log.contains("Failed to send notification: refused by the test"));
    EXPECT_TRUE(log.contains("Notification sent successfully"));

    standin().script(search_answer(three));
    check();
    EXPECT_EQ(m_notifier->sent().size(), 3u) << "the refused one stays seen";
}

// The monitor checks on its schedule while the palette lists the review-requested pull
// requests from several windows at once; both fill the one seen table. Scripted search
// answer i holds PR_i and PR_{i+1}, so neighbouring answers overlap and may go to either
// side. A pull request only the monitor received is announced exactly once, one only
// the palette listed never, one both received at most once, and never when the listing
// had answered before the check that received it began. Every listing is answered and
// every check ends.
TEST_F(MonitorTest, ChecksRacingPaletteListingsAnnounceEachPullRequestAtMostOnce) {
    using Clock = std::chrono::steady_clock;
    start_signed_in();
    constexpr int kAnswers = 80;
    constexpr int kWindows = 3;
    constexpr int kListingsPerWindow = 6;
    auto id_of = [](int i) { return "PR_" + std::to_string(i); };
    for (int i = 0; i < kAnswers; ++i)
        standin().script(search_answer(Json::array(
            {pull_request(id_of(i), "ferry", id_of(i)), pull_request(id_of(i + 1), "ferry", id_of(i + 1))})));
    // Past the scripted answers, every search gets an empty list.
    Json empty = search_answer(Json::array());
    empty["repeat"] = true;
    standin().script(empty);

    // The monitor job with a short period; a check that starts once the test stops it
    // does nothing, so "in progress" is exact. Checks never overlap, so the k-th check
    // received the k-th of the answers the monitor took.
    std::mutex checks_mutex;
    bool stopping = false;
    std::vector<Clock::time_point> check_began;
    std::atomic<int> checks_finished{0};
    AppState& state = m_app->state();
    state.jobs->add_job(std::string(kMonitorJob), std::chrono::milliseconds(20), [&](jobs::RunDone done) {
        {
            std::lock_guard lock(checks_mutex);
            if (stopping) return;
            check_began.push_back(Clock::now());
        }
        auto shared_done = std::make_shared<jobs::RunDone>(std::move(done));
        run_review_check(state, [&checks_finished, shared_done] {
            ++checks_finished;
            (*shared_done)();
        });
    });

    std::mutex listed_mutex;
    std::map<int, Clock::time_point> listing_answered;  // by the index of the answer a listing received
    std::atomic<int> listings_ok{0};
    std::vector<std::thread> windows;
    for (int w = 0; w < kWindows; ++w)
        windows.emplace_back([&] {
            for (int n = 0; n < kListingsPerWindow; ++n) {
                auto listed = call("find_pull_requests", {{"filter", "reviewRequested"}});
                const auto answered = Clock::now();
                if (!listed.ok) continue;
                ++listings_ok;
                auto nodes = pull_requests_of_search(listed.value["data"]);
                if (nodes.empty()) continue;
                std::lock_guard lock(listed_mutex);
                listing_answered[std::stoi(nodes.front()["id"].get<std::string>().substr(3))] = answered;
            }
        });
    for (auto& window : windows) window.join();
    ASSERT_TRUE(eventually([&] { return checks_finished.load() >= 2; })) << "the monitor never checked";
    {
        std::lock_guard lock(checks_mutex);
        stopping = true;
    }
    ASSERT_TRUE(stop_review_monitor(state).has_value());
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(checks_mutex);
        return checks_finished.load() == static_cast<int>(check_began.size());
    })) << "a check never ended";

    EXPECT_EQ(listings_ok.load(), kWindows * kListingsPerWindow);
    ASSERT_EQ(searches(), static_cast<int>(check_began.size()) + kWindows * kListingsPerWindow)
        << "one search per check and listing";
    const int answers_taken = std::min(searches(), kAnswers);
    std::vector<int> monitor_answers;
    std::map<std::string, int> received_by_monitor, received_by_palette, announced;
    for (int i = 0; i < answers_taken; ++i) {
        const bool listed = listing_answered.contains(i);
        if (!listed) monitor_answers.push_back(i);
        for (int id : {i, i + 1}) (listed ? received_by_palette : received_by_monitor)[id_of(id)]++;
    }
    for (const auto& sent : m_notifier->sent()) announced[sent.body]++;
    auto times_announced = [&](const std::string& id) { return announced.contains(id) ? announced.at(id) : 0; };
    EXPECT_EQ(announced.size(), m_notifier->sent().size()) << "a pull request was announced twice";
    for (int i = 0; i <= answers_taken; ++i) {
        const std::string id = id_of(i);
        const bool to_monitor = received_by_monitor.contains(id), to_palette = received_by_palette.contains(id);
        if (to_monitor && !to_palette) EXPECT_EQ(times_announced(id), 1) << id << " reached only the monitor";
        if (!to_monitor && to_palette) EXPECT_EQ(times_announced(id), 0) << id << " was only listed";
        if (to_monitor && to_palette) EXPECT_LE(times_announced(id), 1) << id << " reached both";
        if (to_monitor || to_palette) EXPECT_TRUE(state.seen_pull_requests.contains(id)) << id;
    }
    // A pull request the palette had listed, and answered, before a check began is
    // already in the table when that check receives it: PR_i of answer i, listed with
    // answer i - 1. (Answer i + 1 is only taken after the check's own request.)
    ASSERT_GE(check_began.size(), monitor_answers.size());
    int listed_before_check = 0;
    for (std::size_t k = 0; k < monitor_answers.size(); ++k) {
        const int i = monitor_answers[k];
        auto listing = listing_answered.find(i - 1);
        if (listing == listing_answered.end() || listing->second >= check_began[k]) continue;
        ++listed_before_check;
        EXPECT_EQ(times_announced(id_of(i)), 0) << id_of(i) << " was listed before check " << k << " began";
    }
    std::cout << "checks: " << check_began.size() << ", answers to the monitor: " << monitor_answers.size()
              << ", of which a pull request was listed before the check began: " << listed_before_check << "\n";
}

TEST_F(MonitorTest, WithoutAProfileTheCheckLogsMissingUser) {
    start("ghp_stored");
    testing::LogCapture log;
    check();
    EXPECT_TRUE(log.contains("Error fetching review requested pull requests: missing user"));
    EXPECT_EQ(searches(), 0);
}

TEST_F(MonitorTest, NetworkFailuresLogOneErrorPerTickAndTheMonitorKeepsRunning) {
    start_signed_in();
    testing::LogCapture log;
    // Every search loses its connection before the answer's body.
    standin().script({{"match", {{"operationName", "SearchPullRequest"}}},
                      {"status", 200},
                      {"body", {{"data", nullptr}}},
                      {"truncate", 0},
                      {"repeat", true}});
    m_app->state().settings->update(SettingChanged::monitor_interval(1));
    ASSERT_TRUE(call("monitor_review_requested").ok);
    auto errors = [&] {
        int count = 0;
        for (const auto& line : log.lines())
            count += line.find("Error fetching review requested pull requests:") != std::string::npos;
        return count;
    };
    ASSERT_TRUE(eventually([&] { return errors() >= 2; })) << "one error per tick";
    EXPECT_TRUE(m_app->state().jobs->has_job("monitor_pr"));
    EXPECT_TRUE(call("stop_monitoring").ok);
    // A check in progress at the stop still ends with its own line.
    EXPECT_TRUE(eventually([&] { return errors() == searches(); })) << "exactly one error line per failed check";
    EXPECT_TRUE(m_notifier->sent().empty());
}

TEST_F(MonitorTest, TheCommandChecksAtOnceAndStopEndsTheJob) {
    start_signed_in();
    standin().script(search_answer(Json::array({pull_request("PR_now", "ferry", "At once")})));
    // The default interval is twenty seconds: only the first check can happen within the bounds below.
    auto started = call("monitor_review_requested");
    ASSERT_TRUE(started.ok) << started.value;
    EXPECT_TRUE(started.value.is_null());
    ASSERT_TRUE(eventually([&] { return m_notifier->sent().size() == 1; }));
    EXPECT_EQ(m_notifier->sent()[0].title, "Review Requested: ferry");

    // Calling it again restarts the schedule: a new first check at once.
    ASSERT_TRUE(call("monitor_review_requested").ok);
    ASSERT_TRUE(eventually([&] { return searches() == 2; }));

    auto stopped = call("stop_monitoring");
    ASSERT_TRUE(stopped.ok) << stopped.value;
    EXPECT_TRUE(stopped.value.is_null());
    EXPECT_FALSE(m_app->state().jobs->has_job("monitor_pr"));
}

TEST_F(MonitorTest, StopWithoutStartIsNull) {
    start("ghp_stored");
    auto stopped = call("stop_monitoring");
    ASSERT_TRUE(stopped.ok) << stopped.value;
    EXPECT_TRUE(stopped.value.is_null());
}

TEST_F(MonitorTest, ClickAndReviewOpenTheLinkOtherAnswersOpenNothing) {
    start_signed_in();
    const std::map<std::string, std::string> info{{"url", "https://github.com/lumen-works/ferry/pull/7"}};
    using Kind = NotificationResponse::Kind;
    struct Case {
        const char* what;
        NotificationResponse response;
        bool opens;
    };
    const std::vector<Case> cases{
        {"click", {Kind::Default, "", info}, true},
        {"Review", {Kind::Custom, "dev.revlane.app.action.review", info}, true},
        {"dismissal", {Kind::Dismissed, "", info}, false},
        {"other case", {Kind::Custom, "dev.revlane.app.action.Review", info}, false},
        {"one character longer", {Kind::Custom, "dev.revlane.app.action.reviews", info}, false},
        {"one character shorter", {Kind::Custom, "dev.revlane.app.action.revie", info}, false},
        {"the category's identifier", {Kind::Custom, "dev.revlane.app.review.requested", info}, false},
        {"click without a url", {Kind::Default, "", {{"link", "https://example.org"}}}, false},
        {"click on http", {Kind::Default, "", {{"url", "http://github.test/pull/7"}}}, true},
        {"scheme in capitals", {Kind::Default, "", {{"url", "HTTPS://github.com/lumen-works/ferry/pull/8"}}}, true},
        {"click on a file", {Kind::Default, "", {{"url", "file:///etc/passwd"}}}, false},
        {"Review of a script", {Kind::Custom, "dev.revlane.app.action.review", {{"url", "javascript:alert(1)"}}}, false},
        {"another program's scheme", {Kind::Default, "", {{"url", "revlane://oauth/callback?code=x"}}}, false},
        {"look-alike scheme", {Kind::Default, "", {{"url", "https+x://github.com/"}}}, false},
        {"no scheme", {Kind::Default, "", {{"url", "github.com/lumen-works/ferry/pull/7"}}}, false},
        {"leading space", {Kind::Default, "", {{"url", " https://github.com/"}}}, false},
    };
    // An answer that opens nothing is followed by one that does, so each case is
    // decided once the marker has arrived.
    std::size_t expected = 0;
    for (const auto& c : cases) {
        m_notifier->respond(c.response);
        m_notifier->respond({Kind::Default, "", {{"url", std::string("https://marker.test/") + c.what}}});
        const std::size_t before = expected;
        expected += c.opens ? 2 : 1;
        ASSERT_TRUE(eventually([&] { return m_opener.opened().size() >= expected; })) << c.what;
        const auto opened = m_opener.opened();
        ASSERT_EQ(opened.size(), expected) << c.what;
        // Each URL is opened on a thread of its own: the order of the two is the threads'.
        if (c.opens)
            EXPECT_EQ(std::count(opened.begin() + before, opened.end(), c.response.user_info.at("url")), 1) << c.what;
    }
    m_notifier->respond({Kind::Default, "", {{"url", "https://marker.test/end"}}});
    ASSERT_TRUE(eventually([&] { return m_opener.opened().size() >= expected + 1; }));
    EXPECT_EQ(m_opener.opened().size(), expected + 1);
    const auto categories = m_notifier->categories();
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(categories[0].identifier, "dev.revlane.app.review.requested");
    ASSERT_EQ(categories[0].actions.size(), 1u);
    EXPECT_EQ(categories[0].actions[0].identifier, "dev.revlane.app.action.review");
    EXPECT_EQ(categories[0].actions[0].title, "Review");
}

TEST_F(MonitorTest, ARefusedRegistrationStopsStartUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            start("ghp_stored");
            auto notifier = std::make_unique<testing::RecordingNotifier>();
            notifier->refuse_registration();
            m_app->state().notifier = std::move(notifier);
            (void)run_setup_step(m_app->state());
        },
        ::testing::ExitedWithCode(1), "Failed to register notification handler");
}

TEST_F(MonitorTest, StartUpRegistersTheReviewCategory) {
    start("ghp_stored");
    auto notifier = std::make_unique<testing::RecordingNotifier>();
    auto* recorded = notifier.get();
    m_app->state().notifier = std::move(notifier);
    testing::LogCapture log;
    ASSERT_TRUE(run_setup_step(m_app->state()).has_value());
    EXPECT_TRUE(log.contains("Registering notification handler"));
    ASSERT_EQ(recorded->categories().size(), 1u);
    EXPECT_EQ(recorded->categories()[0].identifier, "dev.revlane.app.review.requested");
}

TEST_F(MonitorTest, AskingForPermissionWithoutAServiceSucceeds) {
    start("ghp_stored");
    auto asked = call("notification_ask_permissions");
    ASSERT_TRUE(asked.ok) << asked.value;
    EXPECT_TRUE(asked.value.is_null());
}

}  // namespace
}  // namespace revlane
