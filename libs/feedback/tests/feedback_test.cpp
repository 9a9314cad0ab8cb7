/*
 * Drives a real FeedbackClient against a scripted service: a test sets the answer as JSON,
 * submits, and reads back the requests and connections the service saw. The submit helper turns
 * the callback into a plain return value. Service and client both live on from test to test, so a
 * test that talks to the service resets it first.
 */
#include <gtest/gtest.h>

#include <future>

#include "revlane/feedback/feedback.hpp"
#include "standin.hpp"

namespace revlane::feedback {
namespace {

testing::Standin& standin() {
    static testing::Standin instance;
    return instance;
}

// Blocks until the completion has run. The promise sits behind a shared pointer because
// std::function needs a copyable callable and a promise can only be moved.
FeedbackResult submit(const std::string& url, const NewFeedback& feedback) {
    // One client serves every call, so a connection kept between submissions would show in the
    // connection count.
    static FeedbackClient client;
    auto promise = std::make_shared<std::promise<FeedbackResult>>();
    auto future = promise->get_future();
    client.submit(url, feedback, [promise](FeedbackResult result) { promise->set_value(std::move(result)); });
    return future.get();
}

const NewFeedback kFeedback{"", FeedbackKind::FeatureRequest, "Could the palette list draft pull requests last?"};

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct OutcomeCase {
    const char* name;
    Json script;
    // Success when null; otherwise a JSON value the error must equal, or a text it must contain.
    Json expected_json;
    const char* expected_text;
};

class FeedbackOutcomes : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(FeedbackOutcomes, FollowTheServiceAnswer) {
    const auto& c = GetParam();
    standin().reset();
    standin().script(c.script);
    auto result = submit(standin().base_url(), kFeedback);
    if (c.expected_json.is_null() && !c.expected_text) {
        EXPECT_TRUE(result);
        return;
    }
    ASSERT_FALSE(result);
    if (c.expected_text) {
        // Which alternative is held matters as much as its content: the JSON string "slow down"
        // must arrive as Json, a page that is not JSON as text.
        ASSERT_TRUE(std::holds_alternative<std::string>(result.error().value));
        EXPECT_NE(std::get<std::string>(result.error().value).find(c.expected_text), std::string::npos)
            << std::get<std::string>(result.error().value);
    } else {
        ASSERT_TRUE(std::holds_alternative<Json>(result.error().value));
        EXPECT_EQ(std::get<Json>(result.error().value), c.expected_json);
    }
}

// The 201 and 202 rows succeed although one body is HTML; the 422 and 400 rows return the body's
// JSON unchanged; the 500 page yields the parser's text.
INSTANTIATE_TEST_SUITE_P(
    Cases, FeedbackOutcomes,
    ::testing::Values(
        OutcomeCase{"created_with_a_body", {{"status", 201}, {"body", {{"id", 73}}}}, nullptr, nullptr},
        OutcomeCase{"accepted_with_a_body_that_is_not_json", {{"status", 202}, {"body_text", "<p>thanks</p>"}}, nullptr,
                    nullptr},
        OutcomeCase{"validation_errors_per_field",
                    {{"status", 422}, {"body", {{"errors", {{"email", "is invalid"}, {"body", "is too short"}}}}}},
                    {{"errors", {{"email", "is invalid"}, {"body", "is too short"}}}}, nullptr},
        OutcomeCase{"error_value_that_is_a_string", {{"status", 400}, {"body", "slow down"}}, "slow down", nullptr},
        OutcomeCase{"html_error_page", {{"status", 500}, {"body_text", "<html><h1>Internal Server Error</h1></html>"}},
                    nullptr, "parse error"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Feedback, SendsCompactJsonInOrderOnAFreshConnectionEachTime) {
    standin().reset();
    // The slash at the end must not double: the path is still expected to be /api/feedback.
    ASSERT_TRUE(submit(standin().base_url() + "/", kFeedback));
    ASSERT_TRUE(submit(standin().base_url(), {"maya@example.org", FeedbackKind::Bug, "Crash on \"open\""}));
    auto requests = standin().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["path"], "/api/feedback");
    EXPECT_EQ(requests[0]["body"],
              R"({"email":"","kind":"feature_request","body":"Could the palette list draft pull requests last?"})");
    EXPECT_EQ(requests[1]["body"], R"({"email":"maya@example.org","kind":"bug","body":"Crash on \"open\""})");
    for (const auto& request : requests) {
        bool authorization = false, content_type = false;
        // The flags gather over all headers, so their order does not matter; header[0] is the name
        // and header[1] the value.
        for (const auto& header : request["headers"]) {
            authorization = authorization || header[0] == "Authorization";
            content_type = content_type || (header[0] == "Content-Type" && header[1] == "application/json");
        }
        EXPECT_FALSE(authorization);
        EXPECT_TRUE(content_type);
    }
    EXPECT_EQ(standin().stats()["connections"], 2);
}

// Counts on nothing listening on port 1 of this machine.
TEST(Feedback, ConnectionRefusedIsATransportText) {
    auto result = submit("http://127.0.0.1:1", kFeedback);
    ASSERT_FALSE(result);
    ASSERT_TRUE(std::holds_alternative<std::string>(result.error().value));
    EXPECT_NE(std::get<std::string>(result.error().value).find("Couldn't connect"), std::string::npos);
}

TEST(Feedback, KindOutsideTheThreeIsRefused) {
    auto decoded = NewFeedback::decode(Json::parse(R"({"email":"","kind":"praise","body":"x"})"));
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), "unknown variant `praise`, expected one of `bug`, `feature_request`, `other`");
    // An empty email is accepted, a missing one is not.
    EXPECT_FALSE(NewFeedback::decode(Json::parse(R"({"kind":"bug","body":"x"})")));
}

}  // namespace
}  // namespace revlane::feedback
