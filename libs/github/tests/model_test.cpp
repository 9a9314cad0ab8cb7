/*
 * Checks that raw GraphQL answers are decoded into a fixed shape, with members in a set order,
 * unknown ones dropped and missing nullable ones written as null. The search cases start from one
 * valid pull request, change it, wrap it as an operation's data, decode it, and then look at
 * either the error text or the resulting nodes. The homepage and viewer profile tests do the same
 * with literals of their own. Key order matters throughout, so the comparisons are made on key
 * lists or on compact text.
 */
#include <gtest/gtest.h>

#include <functional>

#include "revlane/github/model.hpp"

namespace revlane::github {
namespace {

// One pull request as GitHub sends it for the SearchPullRequest selection, members
// deliberately not in the model's order.
Json pull_request_node() {
    // Taking the value throws if the literal does not parse, so a typing slip here fails the tests
    // at once and does not pass for a decoding error.
    return parse_json(R"({
      "__typename": "PullRequest",
      "title": "Retry uploads when the signed URL expires",
      "id": "PR_kwDOK00412", "number": 412,
      "url": "https://github.com/lumen-works/ferry/pull/412",
      "isDraft": false, "isInMergeQueue": false, "mergeable": "MERGEABLE", "state": "OPEN",
      "reviewDecision": "REVIEW_REQUIRED", "totalCommentsCount": 3,
      "statusCheckRollup": {"state": "PENDING", "commit": {"status": {"state": "PENDING", "contexts": [
        {"targetUrl": null, "description": null, "context": "ci/build", "state": "PENDING"}]}}},
      "autoMergeRequest": null,
      "author": {"__typename": "User", "login": "mhartley", "url": "https://github.com/mhartley",
                 "avatarUrl": "https://avatars.githubusercontent.com/u/4410829?v=4"},
      "repository": {"owner": {"__typename": "Organization", "login": "lumen-works"}, "name": "ferry",
                     "url": "https://github.com/lumen-works/ferry"},
      "baseRefName": "main", "headRefName": "mhartley/retry-uploads",
      "createdAt": "2026-12-10T09:14:22Z", "mergedAt": null
    })")
        .value();
}

// Puts the nodes at search.nodes, the place where decode_operation_data looks for them. Nodes may
// be null as well as an array, which one case relies on.
Json search_data(Json nodes) {
    Json data = Json::object();
    data["search"]["nodes"] = std::move(nodes);
    return data;
}

// Gives the keys as an array, so that comparing two results also compares their order. This works
// because Json iterates in insertion order; with sorted keys the expected lists below could not
// match.
Json keys_of(const Json& object) {
    Json keys = Json::array();
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

// One row of the table: how to spoil or extend the valid input, and what must come of it. The name
// becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores.
struct DecodeCase {
    const char* name;
    // Gets the whole array and not just the pull request, so a case can insert neighbours or
    // replace the array with null.
    std::function<void(Json& nodes)> change;
    // Either the error must contain this text, or `check` runs on the decoded nodes.
    const char* error;
    // Has to be set when error is null, because it is then called without a check, and calling an
    // empty std::function throws.
    std::function<void(const Json& nodes)> check;
};

class SearchPullRequestDecoding : public ::testing::TestWithParam<DecodeCase> {};

// Builds a fresh node for each case, so changes do not leak from one to the next. A failure case
// stops after its error is compared, and the other cases hand the decoded nodes to their own
// check.
TEST_P(SearchPullRequestDecoding, KeepsTheModelShape) {
    const auto& c = GetParam();
    Json nodes = Json::array({pull_request_node()});
    c.change(nodes);
    auto decoded = decode_operation_data(Operation::SearchPullRequest, search_data(nodes));
    if (c.error) {
        ASSERT_FALSE(decoded) << decoded->dump();
        // Looks for a fragment, so the message may carry more text around it, such as where
        // decoding stopped.
        EXPECT_NE(decoded.error().find(c.error), std::string::npos) << decoded.error();
        return;
    }
    ASSERT_TRUE(decoded) << decoded.error();
    c.check((*decoded)["search"]["nodes"]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchPullRequestDecoding,
    ::testing::Values(
        DecodeCase{"records_keys_in_model_order", [](Json&) {}, nullptr,
                   [](const Json& nodes) {
                       // The input has title before id and number, and the output has id, number,
                       // title. Passing the input through untouched would therefore fail here.
                       EXPECT_EQ(keys_of(nodes[0]),
                                 Json::parse(R"(["__typename","id","number","title","url","isDraft","isInMergeQueue",
                                   "mergeable","state","reviewDecision","totalCommentsCount","statusCheckRollup",
                                   "autoMergeRequest","author","repository","baseRefName","headRefName","createdAt",
                                   "mergedAt"])"));
                       // Nested objects are reordered as well. In the author the type tag comes
                       // last, although in the node itself it comes first.
                       EXPECT_EQ(keys_of(nodes[0]["author"]), Json::parse(R"(["login","url","avatarUrl","__typename"])"));
                       EXPECT_EQ(keys_of(nodes[0]["repository"]["owner"]), Json::parse(R"(["login","__typename"])"));
                       // Four levels below the node the order is still the model's: the input
                       // began with targetUrl, which ends up last.
                       EXPECT_EQ(keys_of(nodes[0]["statusCheckRollup"]["commit"]["status"]["contexts"][0]),
                                 Json::parse(R"(["state","context","description","targetUrl"])"));
                   }},
        DecodeCase{"issue_node_is_its_tag_alone_in_place",
                   [](Json& nodes) {
                       // Inserted in front, so the pull request moves from index 0 to 1. Both
                       // positions are checked, which shows that foreign nodes are reduced but not
                       // filtered out.
                       nodes.insert(nodes.begin(), Json::parse(R"({"__typename":"Issue","id":"I_1","title":"x"})"));
                   },
                   nullptr,
                   [](const Json& nodes) {
                       // The id and title sent with the issue are gone, because the selection for
                       // this search has members for pull requests alone.
                       EXPECT_EQ(nodes[0], Json::parse(R"({"__typename":"Issue"})"));
                       EXPECT_EQ(nodes[1]["__typename"], "PullRequest");
                   }},
        DecodeCase{"repository_node_in_pull_request_search_is_its_tag_alone",
                   [](Json& nodes) { nodes.push_back(Json::parse(R"({"__typename":"Repository","name":"x"})")); },
                   nullptr, [](const Json& nodes) { EXPECT_EQ(nodes[1], Json::parse(R"({"__typename":"Repository"})")); }},
        DecodeCase{"null_item_stays_null_in_place",
                   [](Json& nodes) { nodes.insert(nodes.begin(), nullptr); }, nullptr,
                   [](const Json& nodes) {
                       // The size is asserted first: dropping the null would leave one item, and
                       // index 0 would then be the pull request.
                       ASSERT_EQ(nodes.size(), 2u);
                       EXPECT_TRUE(nodes[0].is_null());
                   }},
        DecodeCase{"null_review_decision_is_present_and_null",
                   [](Json& nodes) { nodes[0]["reviewDecision"] = nullptr; }, nullptr,
                   [](const Json& nodes) {
                       // Presence is asserted apart from the value, since a reader of the result
                       // can tell an absent key from a null one.
                       ASSERT_TRUE(nodes[0].contains("reviewDecision"));
                       EXPECT_TRUE(nodes[0]["reviewDecision"].is_null());
                   }},
        DecodeCase{"missing_nullable_member_is_written_as_null",
                   [](Json& nodes) { nodes[0].erase("totalCommentsCount"); }, nullptr,
                   [](const Json& nodes) { EXPECT_TRUE(nodes[0].at("totalCommentsCount").is_null()); }},
        DecodeCase{"unknown_enumeration_value_passes_through",
                   [](Json& nodes) {
                       // Enumerations are open: a value the model does not know is kept as its
                       // text, here both at the top of the node and inside the rollup. Type tags
                       // are closed by contrast, and an unknown one such as Gist or Robot fails
                       // the whole decoding.
                       nodes[0]["mergeable"] = "BLOCKED_BY_POLICY";
                       nodes[0]["statusCheckRollup"]["state"] = "STALE";
                   },
                   nullptr,
                   [](const Json& nodes) {
                       EXPECT_EQ(nodes[0]["mergeable"], "BLOCKED_BY_POLICY");
                       EXPECT_EQ(nodes[0]["statusCheckRollup"]["state"], "STALE");
                   }},
        DecodeCase{"unknown_members_are_dropped", [](Json& nodes) { nodes[0]["headRefOid"] = "abc123"; }, nullptr,
                   [](const Json& nodes) { EXPECT_FALSE(nodes[0].contains("headRefOid")); }},
        DecodeCase{"null_nodes_stay_null", [](Json& nodes) { nodes = nullptr; }, nullptr,
                   [](const Json& nodes) { EXPECT_TRUE(nodes.is_null()); }},
        DecodeCase{"missing_non_null_member_fails", [](Json& nodes) { nodes[0].erase("title"); },
                   "missing field `title`", nullptr},
        DecodeCase{"null_in_non_null_member_fails", [](Json& nodes) { nodes[0]["repository"] = nullptr; },
                   "invalid type: null, expected a map", nullptr},
        DecodeCase{"wrong_type_fails", [](Json& nodes) { nodes[0]["number"] = "412"; },
                   "invalid type: string \"412\", expected i64", nullptr},
        DecodeCase{"floating_number_fails", [](Json& nodes) { nodes[0]["number"] = 4.5; }, "expected i64", nullptr},
        DecodeCase{"enumeration_that_is_not_text_fails", [](Json& nodes) { nodes[0]["state"] = 3; },
                   "expected a string", nullptr},
        DecodeCase{"unknown_search_kind_fails",
                   [](Json& nodes) { nodes.push_back(Json::parse(R"({"__typename":"Gist"})")); },
                   "unknown variant `Gist`", nullptr},
        DecodeCase{"missing_search_tag_fails", [](Json& nodes) { nodes[0].erase("__typename"); },
                   "missing field `__typename`", nullptr},
        DecodeCase{"unknown_author_kind_fails", [](Json& nodes) { nodes[0]["author"]["__typename"] = "Robot"; },
                   "unknown variant `Robot`", nullptr},
        DecodeCase{"owner_kind_outside_the_two_fails",
                   [](Json& nodes) { nodes[0]["repository"]["owner"]["__typename"] = "Bot"; }, "unknown variant `Bot`",
                   nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the type tag is removed from the repository node, whereas the pull request nodes of a
// search keep theirs. The owner inside the repository still has its tag, moved to the end.
TEST(HomepageDecoding, NodesLoseTheirTypeNameAndRepositoriesKeepTheirOrder) {
    auto data = parse_json(R"({"viewer": {
        "pullRequests": {"nodes": [null]},
        "topRepositories": {"nodes": [{"__typename": "Repository", "owner": {"avatarUrl": "a", "login": "lumen-works",
          "__typename": "Organization"}, "id": "R_1", "name": "ferry", "url": "https://github.com/lumen-works/ferry",
          "isPrivate": false, "isInOrganization": true, "stargazerCount": 1840, "pullRequests": {"totalCount": 23},
          "hasIssuesEnabled": true, "hasDiscussionsEnabled": true, "hasProjectsEnabled": true, "hasWikiEnabled": false,
          "homepageUrl": null, "issues": {"totalCount": 61}, "discussions": {"totalCount": 4}}]}}})")
                    .value();
    auto decoded = decode_operation_data(Operation::Homepage, data);
    ASSERT_TRUE(decoded) << decoded.error();
    const Json& repository = (*decoded)["viewer"]["topRepositories"]["nodes"][0];
    // The input sends owner first and the output has it last, after discussions.
    EXPECT_EQ(keys_of(repository),
              Json::parse(R"(["id","name","url","isPrivate","isInOrganization","stargazerCount","pullRequests",
                "hasIssuesEnabled","hasDiscussionsEnabled","hasProjectsEnabled","hasWikiEnabled","homepageUrl","issues",
                "discussions","owner"])"));
    EXPECT_EQ(keys_of(repository["owner"]), Json::parse(R"(["login","avatarUrl","__typename"])"));
    // A null entry in a node list stays null here too and does not fail the decoding of the
    // repositories beside it.
    EXPECT_TRUE((*decoded)["viewer"]["pullRequests"]["nodes"][0].is_null());
}

// Goes through from_viewer and back to JSON, so it covers both reading and writing of the profile.
TEST(ViewerProfileJson, CarriesTheTokenExpiryLast) {
    auto viewer = parse_json(R"({"url": "https://github.com/mhartley", "login": "mhartley", "avatarUrl": "a",
        "email": "", "organizations": {"nodes": [{"__typename": "Organization", "login": "lumen-works",
        "avatarUrl": "b", "url": "https://github.com/lumen-works"}]}})")
                      .value();
    auto profile = ViewerProfile::from_viewer(viewer);
    ASSERT_TRUE(profile) << profile.error();
    // Comparing the compact text fixes order and values in one step. The organization loses its
    // type tag and gains a null name, because the input has none, and tokenExpireAt is null since
    // nothing has supplied an expiry.
    EXPECT_EQ(to_compact(profile->to_json()),
              R"({"login":"mhartley","avatarUrl":"a","email":"","url":"https://github.com/mhartley",)"
              R"("organizations":{"nodes":[{"login":"lumen-works","name":null,"avatarUrl":"b",)"
              R"("url":"https://github.com/lumen-works"}]},"tokenExpireAt":null})");
}

}  // namespace
}  // namespace revlane::github
