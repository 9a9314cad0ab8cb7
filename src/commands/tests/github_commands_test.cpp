#include <gtest/gtest.h>

#include "command_test.hpp"
#include "pull_request_node.hpp"

namespace revlane {
namespace {

class GithubCommandsTest : public CommandTest {
protected:
    // A review-requested search answer holding these nodes.
    static Json search_answer(Json nodes) { return {{"body", {{"data", {{"search", {{"nodes", std::move(nodes)}}}}}}}}; }

    static Json pull_request(const std::string& id, const std::string& title) {
        return testing::pull_request_node(id, "ferry", title, "https://github.com/lumen-works/ferry/pull/7");
    }

};

// The arguments are valid for each command, so the refusal can come only from the absent token.
// get_token stands apart because it reports the missing profile instead.
TEST_F(GithubCommandsTest, WithoutTokenEveryCommandSaysSoAndNothingIsSent) {
    start(std::nullopt);
    for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
             {"is_authenticated", Json::object()},
             {"homepage", Json::object()},
             {"find_pull_requests", {{"filter", "reviewRequested"}}},
             {"find_repositories", {{"params", {{"owner", "acme"}, {"query", ""}}}}}}) {
        auto answer = call(name, args);
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_EQ(answer.value, "token is missing") << name;
    }
    auto token = call("get_token");
    EXPECT_FALSE(token.ok);
    EXPECT_EQ(token.value, "missing user");
    EXPECT_EQ(standin().requests().size(), 0u);
}

TEST_F(GithubCommandsTest, ProfileIsFetchedOnceThenServedFromTheCache) {
    start("ghp_stored");
    // A stored token is not enough: until is_authenticated has cached a profile, get_token fails
    // with the same text as when there is no token.
    EXPECT_EQ(call("get_token").value, "missing user");
    auto first = call("is_authenticated");
    ASSERT_TRUE(first.ok) << first.value;
    EXPECT_EQ(first.value["login"], "mhartley");
    EXPECT_TRUE(first.value.at("tokenExpireAt").is_null());
    auto second = call("is_authenticated");
    EXPECT_EQ(second.value, first.value);
    // One request for three calls so far: the early get_token sent none, the first
    // is_authenticated fetched the profile, and the second was answered from the cache.
    EXPECT_EQ(standin().requests().size(), 1u);

    auto token = call("get_token");
    ASSERT_TRUE(token.ok) << token.value;
    // Comparing the compact text also fixes the member order and the spelling expire_at, which
    // differs from the profile's tokenExpireAt.
    EXPECT_EQ(to_compact(token.value), R"({"value":"ghp_stored","expire_at":null})");
}

TEST_F(GithubCommandsTest, ReviewRequestedListingMarksOnlyPullRequestsAsSeen) {
    start("ghp_stored");
    // The search is built from the signed-in user's login, so the profile has to be cached before
    // listing.
    ASSERT_TRUE(call("is_authenticated").ok);
    auto& seen = m_app->state().seen_pull_requests;

    // Four nodes of three sorts: two pull requests, an issue and a null. The reply must carry them
    // through in place, while the table takes just the two pull requests, hence the size of 2
    // below.
    standin().script(search_answer(Json::array({pull_request("PR_a", "First"), {{"__typename", "Issue"}}, nullptr,
                                                pull_request("PR_b", "Second")})));
    auto listed = call("find_pull_requests", {{"filter", "reviewRequested"}});
    ASSERT_TRUE(listed.ok) << listed.value;
    EXPECT_EQ(to_compact(listed.value["data"]["search"]["nodes"][1]), R"({"__typename":"Issue"})");
    EXPECT_TRUE(listed.value["data"]["search"]["nodes"][2].is_null());
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen.contains("PR_a") && seen.contains("PR_b"));

    // Listing the same pull request again keeps one entry, holding the newer record.
    standin().script(search_answer(Json::array({pull_request("PR_a", "First, renamed")})));
    ASSERT_TRUE(call("find_pull_requests", {{"filter", "reviewRequested"}}).ok);
    EXPECT_EQ(seen.size(), 2u);
    // The entry is keyed by id and overwritten, so the size stays at 2 while the title changes
    // from "First" to "First, renamed".
    EXPECT_EQ(seen.get("PR_a").value()["title"], "First, renamed");

    // Mentions are not review requests: the table is left alone.
    standin().script(search_answer(Json::array({pull_request("PR_c", "Mentioned")})));
    // The filter is spelled with a double n on the wire; the correct English spelling would be
    // rejected as an unknown variant.
    auto mentioned = call("find_pull_requests", {{"filter", "mentionned"}});
    ASSERT_TRUE(mentioned.ok) << mentioned.value;
    EXPECT_EQ(mentioned.value["data"]["search"]["nodes"][0]["id"], "PR_c");
    // PR_c reached the page but not the table. Recording it would silence a later announcement
    // should a review be requested on it.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen.contains("PR_c"));
}

// Covers an absent argument, a value outside the allowed set and a member missing inside a nested
// object. In the last case the text names params as the argument and query as the field.
TEST_F(GithubCommandsTest, ArgumentErrorsStopBeforeAnyRequest) {
    start("ghp_stored");
    auto missing = call("find_pull_requests");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.value, "invalid args `filter` for command `find_pull_requests`: missing field `filter`");
    auto unknown = call("find_pull_requests", {{"filter", "assigned"}});
    EXPECT_EQ(unknown.value,
              "invalid args `filter` for command `find_pull_requests`: unknown variant `assigned`, expected "
              "`reviewRequested` or `mentionned`");
    auto params = call("find_repositories", {{"params", {{"owner", "acme"}}}});
    EXPECT_EQ(params.value, "invalid args `params` for command `find_repositories`: missing field `query`");
    EXPECT_EQ(standin().requests().size(), 0u);
}

TEST_F(GithubCommandsTest, ResultsAndErrorsReachThePageInTheirWireForm) {
    // No profile is fetched here: both commands below get as far as the network with the token
    // alone.
    start("ghp_stored");
    auto repositories = call("find_repositories", {{"params", {{"owner", "lumen-works"}, {"query", "ferry"}}}});
    ASSERT_TRUE(repositories.ok) << repositories.value;
    std::vector<std::string> keys;
    for (const auto& [key, value] : repositories.value.items()) keys.push_back(key);
    // The vector comparison checks order as well as presence, and requires the errors member even
    // when the search succeeded.
    EXPECT_EQ(keys, (std::vector<std::string>{"metadata", "data", "errors"}));
    EXPECT_EQ(repositories.value["metadata"]["rate_limit"]["limit"], 5000);
    EXPECT_EQ(repositories.value["data"]["search"]["nodes"][0]["name"], "ferry");

    standin().script({{"status", 401}, {"body", {{"message", "Bad credentials"}}}});
    auto refused = call("homepage");
    EXPECT_FALSE(refused.ok);
    // The server's message is passed on after a fixed prefix, and both spaces after the colon are
    // part of the expected text.
    EXPECT_EQ(refused.value, "invalid request:  Bad credentials");
}

}  // namespace
}  // namespace revlane
