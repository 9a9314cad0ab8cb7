#include <gtest/gtest.h>

#include <future>

#include "revlane/http/http_client.hpp"
#include "test_helpers.hpp"

namespace revlane::http {
namespace {

// The promise is shared with the callback, so it outlives whichever side finishes first.
expected<Response, std::string> perform(Client& client, Request request) {
    auto promise = std::make_shared<std::promise<expected<Response, std::string>>>();
    auto future = promise->get_future();
    client.perform(std::move(request), [promise](auto result) { promise->set_value(std::move(result)); });
    return future.get();
}

TEST(HttpClient, RefusesABodyLargerThanItsLimit) {
    auto& standin = testing::shared_standin();
    standin.reset();
    Client client({.stall_timeout = std::chrono::seconds(5), .max_body_bytes = 1000});
    // 5000 bytes against a limit of 1000, so the answer is an error and not a cut-off body.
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
    // The name is matched without regard to case and the value stays raw bytes: ÿ arrives as the
    // single byte 0xff. The literal is split so that b is not read as another hex digit.
    EXPECT_EQ(result->header("x-odd"), "a\xff" "b");
}

TEST(HttpClient, ConnectionRefusedIsAnError) {
    Client client;
    // Port 1 on loopback: nothing listens there.
    auto result = perform(client, {Method::Get, "http://127.0.0.1:1/", {}, {}});
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("Couldn't connect"), std::string::npos) << result.error();
}

}  // namespace
}  // namespace revlane::http
