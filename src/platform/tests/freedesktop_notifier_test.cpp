// Notifications over D-Bus to the test notification server on a private bus, and the
// user's answers back through the application's handler to the opener.
#include <gtest/gtest.h>

#include "core/notification.hpp"
#include "log_capture.hpp"
#include "notification_server.hpp"
#include "platform/freedesktop_notifier.hpp"
#include "recording_notifier.hpp"
#include "test_app.hpp"

namespace revlane {
namespace {

using Server = testing::NotificationServer;
using Sent = std::optional<expected<void, std::string>>;

class FreedesktopNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a display no server is started on demand: the tests start their own.
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        m_app = std::make_unique<testing::TestApp>("ghp_stored");
        m_app->state().url_opener = &m_opener;
    }
    void TearDown() override {
        m_app.reset();
        m_server.reset();
    }

    // Returns at once whatever the server does: nothing is waited for at start.
    void open_notifier() {
        m_app->state().notifier = FreedesktopNotifier::open("dev.revlane.app", m_app->state().main_thread());
        ASSERT_TRUE(register_notification_handler(m_app->state()).has_value());
    }

    // Until the notifier has seen `count` servers arrive on the bus.
    void wait_for_arrivals(std::size_t count) {
        ASSERT_TRUE(m_app->run_main_until([&] {
            const auto lines = m_log.lines();
            return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                       return line.find("Notification server on the session bus: ") != std::string::npos;
                   })) >= count;
        }));
    }

    void start_sending(const std::string& body, const std::string& url, Sent& outcome) {
        NotificationRequest request{"Review Requested: ferry", body, std::nullopt, std::nullopt,
                                    std::string(kReviewRequestedCategory), {{"url", url}}};
        m_app->state().notifier->send(request, [&outcome](expected<void, std::string> sent) { outcome = sent; });
    }

    // Sends a review-request notification, waits for its outcome and returns it.
    expected<void, std::string> send_and_wait(const std::string& body, const std::string& url = "https://x.test/1") {
        Sent outcome;
        start_sending(body, url, outcome);
        if (!m_app->run_main_until([&] { return outcome.has_value(); }))
            return unexpected(std::string("no outcome"));
        return *outcome;
    }

    // Sends a review-request notification and returns the id the server gave it.
    std::uint32_t send(const std::string& url) {
        bool sent = false;
        send_notification(m_app->state(),
                          {"Review Requested: ferry", "Fix the tide tables", std::nullopt, std::nullopt,
                           std::string(kReviewRequestedCategory), {{"url", url}}},
                          [&] { sent = true; });
        EXPECT_TRUE(m_app->run_main_until([&] { return sent; }));
        auto calls = m_server->calls();
        if (calls.empty()) throw std::runtime_error("the server saw no notification");
        return calls.back()["id"].get<std::uint32_t>();
    }

    // Waits until the opener holds `count` URLs, pumping the main loop that delivers answers.
    bool opened_count(std::size_t count) {
        return m_app->run_main_until([&] { return m_opener.opened().size() >= count; });
    }

    testing::LogCapture m_log;
    std::unique_ptr<testing::TestApp> m_app;
    testing::RecordingOpener m_opener;
    std::unique_ptr<Server> m_server;
};

TEST_F(FreedesktopNotifierTest, TheNotificationCarriesTitleBodyCategoryAndTheReviewAction) {
    m_server = std::make_unique<Server>();
    open_notifier();
    send("https://github.com/lumen-works/ferry/pull/7");
    auto calls = m_server->calls();
    ASSERT_EQ(calls.size(), 1u);
    const Json& call = calls[0];
    EXPECT_EQ(call["app_name"], "Revlane");
    EXPECT_EQ(call["summary"], "Review Requested: ferry");
    EXPECT_EQ(call["body"], "Fix the tide tables");
    EXPECT_EQ(call["hints"]["category"], "dev.revlane.app.review.requested");
    EXPECT_EQ(call["hints"]["desktop-entry"], "dev.revlane.app");
    EXPECT_EQ(call["actions"], (Json{{"default", "Open"}, {"dev.revlane.app.action.review", "Review"}}));
}

TEST_F(FreedesktopNotifierTest, TheBodyIsEscapedExactlyWhenTheServerRendersMarkup) {
    struct Case {
        const char* capabilities;
        std::string body;
        std::string shown;
    };
    const std::string link = "See <a href=\"https://evil.test/\">the fix</a>";
    const std::vector<Case> cases{
        {"actions,body,body-markup", "Add Vec<T> & more", "Add Vec&lt;T&gt; &amp; more"},
        {"actions,body,body-markup", link, "See &lt;a href=&quot;https://evil.test/&quot;&gt;the fix&lt;/a&gt;"},
        {"body-markup", "Fix the tide tables", "Fix the tide tables"},
        {"actions,body", "Add Vec<T> & more", "Add Vec<T> & more"},
        {"actions,body", link, link},
        {"", "Add Vec<T> & more", "Add Vec<T> & more"},
    };
    for (const auto& c : cases) {
        m_server = std::make_unique<Server>(Server::Options{.capabilities = c.capabilities});
        open_notifier();
        const auto sent = send_and_wait(c.body);
        ASSERT_TRUE(sent.has_value()) << c.capabilities << ": " << sent.error();
        const auto calls = m_server->calls();
        ASSERT_EQ(calls.size(), 1u) << c.capabilities;
        EXPECT_EQ(calls[0]["body"], c.shown) << c.capabilities << ": " << c.body;
        // The summary is plain text for every server.
        EXPECT_EQ(calls[0]["summary"], "Review Requested: ferry") << c.capabilities;
        m_app->state().notifier.reset();
        m_server.reset();
    }
}

TEST_F(FreedesktopNotifierTest, AHungServerHoldsUpNeitherTheStartNorTheMainThread) {
    m_server = std::make_unique<Server>(Server::Options{.hang = true});
    open_notifier();
    Sent outcome;
    start_sending("Add Vec<T> & more", "https://x.test/1", outcome);
    // The server holds what it was asked (its capabilities) while the main loop goes on.
    ASSERT_TRUE(m_app->run_main_until([&] { return !m_server->held().empty(); }));
    bool ran = false;
    m_app->state().main_thread().post([&] { ran = true; });
    ASSERT_TRUE(m_app->run_main_until([&] { return ran; }));
    EXPECT_FALSE(outcome.has_value()) << "the send ended while the server held its call";

    // Once the server answers, the notification is shown as on any server.
    m_server->release();
    ASSERT_TRUE(m_app->run_main_until([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->has_value()) << outcome->error();
    const auto calls = m_server->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["body"], "Add Vec&lt;T&gt; &amp; more");
}

TEST_F(FreedesktopNotifierTest, AServerThatComesLaterIsUsedAndAReplacementAskedAfresh) {
    open_notifier();
    // No server yet: nothing is shown, and that is no refusal.
    ASSERT_TRUE(m_app->run_main_until([&] { return m_log.contains("No desktop notifications: "); }));
    Sent asked;
    m_app->state().notifier->ask_permissions([&](expected<void, std::string> result) { asked = result; });
    ASSERT_TRUE(m_app->run_main_until([&] { return asked.has_value(); }));
    EXPECT_TRUE(asked->has_value()) << asked->error();
    const auto dropped = send_and_wait("Before any server");
    EXPECT_TRUE(dropped.has_value()) << dropped.error();

    m_server = std::make_unique<Server>(Server::Options{.capabilities = "actions,body"});
    wait_for_arrivals(1);
    auto sent = send_and_wait("Add Vec<T> & more", "https://github.com/lumen-works/ferry/pull/1");
    ASSERT_TRUE(sent.has_value()) << sent.error();
    auto calls = m_server->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["body"], "Add Vec<T> & more");
    // Its notifications answer the handler.
    m_server->invoke_action(calls[0]["id"].get<std::uint32_t>(), "default");
    ASSERT_TRUE(opened_count(1));

    // Another server that renders markup takes the name.
    m_server.reset();
    m_server = std::make_unique<Server>();
    wait_for_arrivals(2);
    sent = send_and_wait("Add Vec<T> & more", "https://github.com/lumen-works/ferry/pull/2");
    ASSERT_TRUE(sent.has_value()) << sent.error();
    calls = m_server->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["body"], "Add Vec&lt;T&gt; &amp; more");
    m_server->invoke_action(calls[0]["id"].get<std::uint32_t>(), "dev.revlane.app.action.review");
    ASSERT_TRUE(opened_count(2));
    EXPECT_EQ(m_opener.opened().back(), "https://github.com/lumen-works/ferry/pull/2");
}

TEST_F(FreedesktopNotifierTest, ClickAndReviewOpenWebAddressesOnlyAndDismissalOpensNothing) {
    m_server = std::make_unique<Server>();
    open_notifier();
    struct Case {
        const char* what;
        std::string action;  // empty: the user dismisses it
        std::string url;
        bool opens;
    };
    const std::string pull = "https://github.com/lumen-works/ferry/pull/7";
    const std::vector<Case> cases{
        {"click", "default", pull, true},
        {"Review", "dev.revlane.app.action.review", pull, true},
        {"click on http", "default", "http://github.test/pull/8", true},
        {"dismissal", "", pull, false},
        {"near miss", "dev.revlane.app.action.revieW", pull, false},
        {"longer", "dev.revlane.app.action.review2", pull, false},
        {"click on a file", "default", "file:///etc/passwd", false},
        {"Review of a script", "dev.revlane.app.action.review", "javascript:alert(1)", false},
    };
    std::size_t expected = 0;
    for (const auto& c : cases) {
        const auto id = send(c.url);
        if (c.action.empty())
            m_server->dismiss(id);
        else
            m_server->invoke_action(id, c.action);
        // A click on a second notification marks the point by which the first was answered.
        const std::string marker = std::string("https://marker.test/") + c.what;
        m_server->invoke_action(send(marker), "default");
        const std::size_t before = expected;
        expected += c.opens ? 2 : 1;
        ASSERT_TRUE(opened_count(expected)) << c.what;
        auto opened = m_opener.opened();
        ASSERT_EQ(opened.size(), expected) << c.what;
        // Each URL is opened on a thread of its own: the order of the two is the threads'.
        EXPECT_EQ(std::count(opened.begin() + before, opened.end(), c.url), c.opens ? 1 : 0) << c.what;
    }
}

TEST_F(FreedesktopNotifierTest, APresentServerGrantsPermission) {
    m_server = std::make_unique<Server>();
    open_notifier();
    Sent answer;
    m_app->state().notifier->ask_permissions([&](expected<void, std::string> result) { answer = result; });
    ASSERT_TRUE(m_app->run_main_until([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->has_value()) << answer->error();
}

}  // namespace
}  // namespace revlane
