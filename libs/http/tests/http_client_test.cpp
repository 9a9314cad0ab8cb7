#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "client_helpers.hpp"
#include "revlane/http/http_client.hpp"
#include "standin.hpp"

namespace revlane::http {
namespace {

using namespace std::chrono_literals;

// One stand-in for the tests of this file; each test resets it.
testing::Standin& shared_standin() {
    static testing::Standin standin;
    return standin;
}

TEST(HttpClient, RefusesABodyLargerThanItsLimit) {
    auto& standin = shared_standin();
    standin.reset();
    Client client({.stall_timeout = std::chrono::seconds(5), .max_body_bytes = 1000});
    standin.script({{"body_text", std::string(5000, 'x')}});
    auto result = perform(client, {Method::Get, standin.base_url() + "/big", {}, {}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "response body exceeds 1000 bytes");

    // The same client goes on serving requests afterwards.
    standin.script({{"body_text", "small"}, {"headers", Json::array({Json::array({"X-Odd", "a\u00ffb"})})}});
    result = perform(client, {Method::Get, standin.base_url() + "/small", {}, {}});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, "small");
    EXPECT_EQ(result->header("x-odd"), "a\xff" "b");
}

TEST(HttpClient, ConnectionRefusedIsAnError) {
    Client client;
    // Port 1 on loopback: nothing listens there.
    auto result = perform(client, {Method::Get, "http://127.0.0.1:1/", {}, {}});
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("Couldn't connect"), std::string::npos) << result.error();
}


TEST(HttpClient, AfterStopRequestsFailAtOnceAndInFlightOnesGetNoAnswer) {
    auto& standin = shared_standin();
    standin.reset();
    Client client;
    standin.script({{"stall", true}});
    std::atomic<int> answered{0};
    client.perform({Method::Get, standin.base_url() + "/stalled", {}, {}}, [&](auto) { ++answered; });
    while (standin.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    client.stop();
    auto late = perform(client, {Method::Get, standin.base_url() + "/late", {}, {}});
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "the HTTP client has stopped");
    EXPECT_EQ(answered.load(), 0);
    EXPECT_EQ(standin.requests().size(), 1u);
}


TEST(HttpClient, HonoursTheProxyVariables) {
    auto& standin = shared_standin();
    standin.reset();
    // The stand-in plays the proxy: the request for another host arrives there in
    // absolute form and never leaves the loopback interface.
    ::setenv("http_proxy", standin.base_url().c_str(), 1);
    Client client;
    standin.script({{"body_text", "through the proxy"}});
    auto result = perform(client, {Method::Get, "http://api.example.invalid/graphql", {}, {}});
    ::unsetenv("http_proxy");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->body, "through the proxy");
    ASSERT_EQ(standin.requests().size(), 1u);
    EXPECT_EQ(standin.requests()[0]["target"], "http://api.example.invalid/graphql");
}


TEST(HttpRequest, DescriptionHidesSensitiveValues) {
    Request request{Method::Post, "https://api.github.com/graphql",
                    {{"Authorization", "Bearer ghp_secret", true}, {"user-agent", "hey-github-wanna-hire-me?"}}, "{}"};
    EXPECT_EQ(request.describe(),
              "POST https://api.github.com/graphql\nAuthorization: <sensitive>\nuser-agent: hey-github-wanna-hire-me?");
}


bool carries_authorization(const Json& request) {
    for (const auto& header : request["headers"])
        if (header[0].get<std::string>() == "Authorization" || header[0].get<std::string>() == "authorization")
            return true;
    return false;
}

// The token travels in the Authorization header; a redirect must never carry it to
// another server (another host or port), only back to the one it was meant for.
TEST(HttpClient, ARedirectElsewhereDropsTheAuthorizationHeader) {
    auto& standin = shared_standin();
    testing::Standin other;
    const std::string port = std::to_string(standin.port());
    struct Case {
        std::string target;  // where the redirect points
        testing::Standin* lands_on;
        bool keeps_authorization;
    };
    for (const Case& c : {
             Case{standin.base_url() + "/landed", &standin, true},
             Case{"http://localhost:" + port + "/landed", &standin, false},
             Case{other.base_url() + "/landed", &other, false},
         }) {
        SCOPED_TRACE(c.target);
        standin.reset();
        other.reset();
        script_redirect(standin, c.target);
        c.lands_on->script({{"match", {{"path", "/landed"}}}, {"body_text", "landed"}});
        Client client;
        auto result =
            perform(client, {Method::Get, standin.base_url() + "/start", {{"Authorization", "Bearer ghp_secret", true}}, {}});
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->body, "landed");
        Json first = standin.requests()[0];
        EXPECT_TRUE(carries_authorization(first)) << first.dump();
        Json landed = c.lands_on->requests().back();
        EXPECT_EQ(landed["path"], "/landed") << landed.dump();
        EXPECT_EQ(carries_authorization(landed), c.keeps_authorization) << landed.dump();
    }
}


// A request's deadline covers the whole transfer: an answer that keeps moving, one
// byte at a time, is cut all the same, while a large body earns time as it arrives.
TEST(HttpClient, EveryRequestEndsByItsDeadlineHoweverSteadilyItsAnswerTrickles) {
    auto& standin = shared_standin();
    const std::string mebibyte(1024 * 1024, 'x');
    const Json trickle = {{"body_text", std::string(1000, 'x')}, {"trickle", 0.1}};
    const Json sixteen_chunks = {{"body_text", mebibyte}, {"dribble", {{"chunk", 65536}, {"interval", 0.1}}}};
    struct Case {
        const char* name;
        Json answer;
        std::optional<Deadline> deadline;  // unset: the client's
        bool arrives;
    };
    const std::vector<Case> cases = {
        {"a trickle, cut at the client's deadline", trickle, std::nullopt, false},
        {"a trickle, cut at the request's own deadline", trickle, Deadline{.base = 500ms}, false},
        {"a trickle earns next to nothing by what arrives", trickle,
         Deadline{.base = 500ms, .per_mebibyte = 4s}, false},
        {"a MiB in 1.6 s, with 4 s for each MiB that arrives", sixteen_chunks,
         Deadline{.base = 500ms, .per_mebibyte = 4s}, true},
        {"the same MiB without time for its size", sixteen_chunks, Deadline{.base = 500ms}, false},
    };
    // No stall timeout comes into play: every case moves a byte at least every 0.1 s.
    Client client({.stall_timeout = std::chrono::seconds(60), .deadline = {.base = 700ms}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin.reset();
        standin.script(c.answer);
        Request request{Method::Get, standin.base_url() + "/slow", {}, {}};
        request.deadline = c.deadline;
        auto result = perform(client, std::move(request));
        if (c.arrives) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(result->body.size(), mebibyte.size());
        } else {
            ASSERT_FALSE(result);
            EXPECT_TRUE(result.error().starts_with("Timeout was reached: Operation timed out after ")) << result.error();
        }
    }
    // The client serves the next request as usual.
    standin.reset();
    standin.script({{"body_text", "quick"}});
    auto quick = perform(client, {Method::Get, standin.base_url() + "/quick", {}, {}});
    ASSERT_TRUE(quick) << quick.error();
    EXPECT_EQ(quick->body, "quick");
}

}  // namespace
}  // namespace revlane::http
