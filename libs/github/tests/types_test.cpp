/*
 * Pins how the GitHub client's basic types turn into text, numbers and JSON, and back. The
 * expected strings are compared byte for byte, so blanks, key order and spelling are part of what
 * is checked. The rate limit values run as a table through one parameterised test, while the other
 * conversions have a plain test each. No case here starts a request or shares state with another.
 */
#include <gtest/gtest.h>

#include "revlane/github/types.hpp"

namespace revlane::github {
namespace {

struct RateValueCase {
    const char* name;
    std::optional<std::string> header;
    std::uint32_t expected;
};

class RateLimitValue : public ::testing::TestWithParam<RateValueCase> {};

TEST_P(RateLimitValue, ReadsAsGitHubSendsIt) {
    const auto& c = GetParam();
    std::optional<std::string_view> header;
    // An absent header stays nullopt, which is a different input from a present but empty one. The
    // view borrows the parameter's string, which outlives this call.
    if (c.header) header = *c.header;
    EXPECT_EQ(parse_rate_limit_value(header), c.expected);
}

// What cannot be read gives 0 rather than an error. One leading plus is accepted, a second is not.
// The limit is that of 32 bits: 4294967295 passes, while 4294967296 gives 0 and is neither wrapped
// nor clamped.
INSTANTIATE_TEST_SUITE_P(
    Cases, RateLimitValue,
    ::testing::Values(RateValueCase{"plain", "4999", 4999}, RateValueCase{"leading_plus", "+4999", 4999},
                      RateValueCase{"minus", "-1", 0}, RateValueCase{"trailing_letter", "4999a", 0},
                      RateValueCase{"just_above_u32", "4294967296", 0},
                      RateValueCase{"largest_u32", "4294967295", 4294967295u},
                      RateValueCase{"far_above_u32", "99999999999999999999999", 0},
                      RateValueCase{"two_pluses", "++5", 0}, RateValueCase{"plus_alone", "+", 0},
                      RateValueCase{"empty", "", 0}, RateValueCase{"inner_blank", "49 99", 0},
                      RateValueCase{"non_ascii_byte", "49\xff", 0}, RateValueCase{"absent", std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GithubErrorText, IsTheTextUsersSee) {
    EXPECT_EQ(GithubError::token_missing().text(), "token is missing");
    EXPECT_EQ(GithubError::invalid_request("Bad credentials").text(), "invalid request:  Bad credentials");
    EXPECT_EQ(GithubError::missing_user().text(), "missing user");
    EXPECT_EQ(GithubError::invalid_workflow_file("not a workflow file").text(),
              "invalid workflow file: not a workflow file");
    EXPECT_EQ(GithubError::transport("Couldn't connect to server").text(), "Couldn't connect to server");
}

// The blank after "in:name" is there even when the query is empty, and a query's own leading blank
// is kept: " web app" therefore follows two blanks.
TEST(SearchText, IsBuiltWithoutEscapingOrTrimming) {
    EXPECT_EQ(pull_request_search_text(PullRequestFilter::ReviewRequested, "octo"),
              "is:open is:pr archived:false review-requested:octo");
    EXPECT_EQ(pull_request_search_text(PullRequestFilter::Mentionned, "octo"),
              "is:open is:pr archived:false mentions:octo");
    EXPECT_EQ(repository_search_text("acme", ""), "org:acme in:name ");
    EXPECT_EQ(repository_search_text("acme", " web app"), "org:acme in:name  web app");
}

TEST(PullRequestFilterDecoding, AcceptsOnlyTheTwoNames) {
    EXPECT_EQ(decode<PullRequestFilter>(Json("reviewRequested")), PullRequestFilter::ReviewRequested);
    EXPECT_EQ(decode<PullRequestFilter>(Json("mentionned")), PullRequestFilter::Mentionned);
    EXPECT_EQ(decode<PullRequestFilter>(Json("mentioned")).error(),
              "unknown variant `mentioned`, expected `reviewRequested` or `mentionned`");
    EXPECT_FALSE(decode<PullRequestFilter>(Json(1)));
}

TEST(ResponseMetadataJson, HasTheWireKeysInOrder) {
    ResponseMetadata metadata{{5000, 4999, 1765800000, 1}, std::nullopt};
    // Comparing the serialised text, not the parsed JSON, makes the order of the keys count.
    EXPECT_EQ(to_compact(metadata.to_json()),
              R"({"rate_limit":{"limit":5000,"remaining":4999,"reset":1765800000,"used":1},"token_expiration":null})");
    EXPECT_EQ(metadata.rate_limit.debug_text(), "RateLimit { limit: 5000, remaining: 4999, reset: 1765800000, used: 1 }");
    ApiResponse empty{metadata, std::nullopt, std::nullopt};
    auto json = empty.to_json();
    // The key must be present and null: contains() tells that apart from a key that was left out.
    EXPECT_TRUE(json.contains("data") && json["data"].is_null());
    EXPECT_TRUE(json.contains("errors") && json["errors"].is_null());
}

}  // namespace
}  // namespace revlane::github
