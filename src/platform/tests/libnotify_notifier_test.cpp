// Notifications through libnotify to the test notification server on a private bus,
// and the user's answers back through the application's handler to the opener.
#include <gtest/gtest.h>

#include "core/notification.hpp"
#include "notification_server.hpp"
#include "platform/libnotify_notifier.hpp"
#include "recording_notifier.hpp"
#include "test_app.hpp"

namespace revlane {
namespace {

class LibnotifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_app = std::make_unique<testing::TestApp>("ghp_stored");
        m_app->state().url_opener = &m_opener;
    }
    void TearDown() override { m_app.reset(); }

    void open_notifier() {
        // libnotify learns of a new server's arrival through the main loop (a server of
        // an earlier test may just have left), so the loop runs until it finds this one.
        ASSERT_TRUE(m_app->run_main_until([&] {
            m_app->state().notifier = LibnotifyNotifier::open("dev.revlane.app", m_app->state().main_thread());
            return dynamic_cast<LibnotifyNotifier*>(m_app->state().notifier.get()) != nullptr;
        }));
        ASSERT_TRUE(register_notification_handler(m_app->state()).has_value());
    }

    // Sends a review-request notification and returns the id the server gave it.
    std::uint32_t send(const std::string& url) {
        NotificationRequest request{"Review Requested: ferry", "Fix the tide tables", std::nullopt, std::nullopt,
                                    std::string(kReviewRequestedCategory), {{"url", url}}};
        bool sent = false;
        send_notification(m_app->state(), request, [&] { sent = true; });
        EXPECT_TRUE(m_app->run_main_until([&] { return sent; }));
        auto calls = m_server->calls();
        if (calls.empty()) throw std::runtime_error("the server saw no notification");
        return calls.back()["id"].get<std::uint32_t>();
    }

    // Waits until the opener holds `count` URLs, pumping the main loop that delivers answers.
    bool opened_count(std::size_t count) {
        return m_app->run_main_until([&] { return m_opener.opened().size() >= count; });
    }

    std::unique_ptr<testing::TestApp> m_app;
    testing::RecordingOpener m_opener;
    std::unique_ptr<testing::NotificationServer> m_server = std::make_unique<testing::NotificationServer>();
};

TEST_F(LibnotifyTest, TheNotificationCarriesTitleBodyCategoryAndTheReviewAction) {
    open_notifier();
    send("https://github.com/lumen-works/ferry/pull/7");
    auto calls = m_server->calls();
    ASSERT_EQ(calls.size(), 1u);
    const Json& call = calls[0];
    EXPECT_EQ(call["summary"], "Review Requested: ferry");
    EXPECT_EQ(call["body"], "Fix the tide tables");
    EXPECT_EQ(call["hints"]["category"], "dev.revlane.app.review.requested");
    EXPECT_EQ(call["hints"]["desktop-entry"], "dev.revlane.app");
    EXPECT_EQ(call["actions"], (Json{{"default", "Open"}, {"dev.revlane.app.action.review", "Review"}}));
}

TEST_F(LibnotifyTest, ClickAndReviewOpenThePullRequestDismissalAndNearMissesOpenNothing) {
    open_notifier();
    struct Case {
        const char* what;
        std::string action;  // empty: the user dismisses it
        bool opens;
    };
    const std::vector<Case> cases{
        {"click", "default", true},
        {"Review", "dev.revlane.app.action.review", true},
        {"dismissal", "", false},
        {"near miss", "dev.revlane.app.action.revieW", false},
        {"longer", "dev.revlane.app.action.review2", false},
    };
    std::size_t expected = 0;
    for (const auto& c : cases) {
        const std::string url = std::string("https://github.com/lumen-works/ferry/pull/") + c.what;
        const auto id = send(url);
        if (c.action.empty())
            m_server->dismiss(id);
        else
            m_server->invoke_action(id, c.action);
        // A click on a second notification marks the point by which the first was answered.
        m_server->invoke_action(send("marker"), "default");
        expected += c.opens ? 2 : 1;
        ASSERT_TRUE(opened_count(expected)) << c.what;
        auto opened = m_opener.opened();
        ASSERT_EQ(opened.size(), expected) << c.what;
        EXPECT_EQ(std::count(opened.begin(), opened.end(), url), c.opens ? 1 : 0) << c.what;
    }
}

TEST_F(LibnotifyTest, PermissionIsTheServersPresence) {
    open_notifier();
    std::optional<expected<void, std::string>> answer;
    m_app->state().notifier->ask_permissions([&](expected<void, std::string> result) { answer = result; });
    ASSERT_TRUE(m_app->run_main_until([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->has_value());

    m_server->stop();
    answer.reset();
    m_app->state().notifier->ask_permissions([&](expected<void, std::string> result) { answer = result; });
    ASSERT_TRUE(m_app->run_main_until([&] { return answer.has_value(); }));
    ASSERT_FALSE(answer->has_value());
    EXPECT_NE(answer->error().find("org.freedesktop.Notifications"), std::string::npos) << answer->error();

    // A send to the vanished server fails and says so; nothing is retried.
    NotificationRequest request{"Review Requested: ferry", "Gone", {}, {}, {}, {}};
    std::optional<expected<void, std::string>> sent;
    m_app->state().notifier->send(request, [&](expected<void, std::string> result) { sent = result; });
    ASSERT_TRUE(m_app->run_main_until([&] { return sent.has_value(); }));
    EXPECT_FALSE(sent->has_value());
}

TEST(LibnotifyWithoutServer, TheNoopNotifierTakesItsPlace) {
    // Without a display no server can be started on demand either.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    GlibMainThread main_thread;
    auto notifier = LibnotifyNotifier::open("dev.revlane.app", main_thread);
    EXPECT_NE(dynamic_cast<NoopNotifier*>(notifier.get()), nullptr);
}

}  // namespace
}  // namespace revlane
