#include <gtest/gtest.h>

#include "revlane/github/api_client.hpp"
#include "test_helpers.hpp"

namespace revlane::github {
namespace {

using testing::header_of;
using testing::shared_standin;
using testing::wait_for;

// Owner, repository and file path are given raw, as they might arrive from outside, and the
// expected text is what goes on the wire.
struct PathCase {
    const char* name;
    const char* owner;
    const char* repository;
    const char* file_path;
    const char* expected;  // "repos/..../contents/...", or nullptr when refused
};

class RequestPaths : public ::testing::TestWithParam<PathCase> {};

// Encodes the two halves separately and joins them the way the client's request target is laid
// out. A case passes as refused if either half is.
TEST_P(RequestPaths, KeepOutsideTextInsideItsSegments) {
    const auto& c = GetParam();
    auto repository = repository_path(c.owner, c.repository);
    auto file = encode_file_path(c.file_path);
    if (!c.expected) {
        EXPECT_FALSE(repository && file);
        // The refusal may have come from the repository half, in which case the file path is fine
        // and has no error to read.
        if (!file) {
            EXPECT_EQ(file.error().kind, GithubErrorKind::Transport);
        }
        return;
    }
    ASSERT_TRUE(repository) << repository.error().text();
    ASSERT_TRUE(file) << file.error().text();
    EXPECT_EQ(*repository + "/contents/" + *file, c.expected);
}

// In a file path slashes separate segments and are kept, while in an owner the slash is data and
// becomes %2F. That is why lumen/../x is accepted as an owner: it stays one segment. A segment
// that is exactly one or two dots is refused, but three dots are an ordinary name. Escaping works
// on bytes, so é gives %C3%A9, and a percent sign becomes %25.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestPaths,
    ::testing::Values(
        PathCase{"plain", "lumen-works", "ferry", ".github/workflows/release.yml",
                 "repos/lumen-works/ferry/contents/.github/workflows/release.yml"},
        PathCase{"slash_in_owner_stays_in_its_segment", "lumen/../x", "ferry", "a.yml",
                 "repos/lumen%2F..%2Fx/ferry/contents/a.yml"},
        PathCase{"query_and_fragment_characters", "o", "r?x=1", "docs/notes #1?.md",
                 "repos/o/r%3Fx%3D1/contents/docs/notes%20%231%3F.md"},
        PathCase{"percent_and_non_ascii", "o", "r", "caf\xc3\xa9/100%.txt",
                 "repos/o/r/contents/caf%C3%A9/100%25.txt"},
        PathCase{"three_dots_is_a_name", "o", "r", ".../x", "repos/o/r/contents/.../x"},
        PathCase{"dot_dot_segment", "o", "r", ".github/../secrets.yml", nullptr},
        PathCase{"leading_dot_dot", "o", "r", "../other-repo/file", nullptr},
        PathCase{"single_dot_segment", "o", "r", "./a.yml", nullptr},
        PathCase{"trailing_dot_dot", "o", "r", "a/..", nullptr},
        PathCase{"owner_dot_dot", "..", "r", "a.yml", nullptr},
        PathCase{"repository_dot", "o", ".", "a.yml", nullptr},
        PathCase{"empty_owner", "", "r", "a.yml", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The body holds raw bytes in the charset under test, and the text is the same content in UTF-8.
struct CharsetCase {
    const char* name;
    std::string body;
    std::optional<std::string> content_type;
    std::string text;
};

class FileText : public ::testing::TestWithParam<CharsetCase> {};

// Decoding has to succeed in all cases, even for broken bytes or an unknown charset, so a file can
// still be shown.
TEST_P(FileText, IsDecodedInTheNamedCharset) {
    const auto& c = GetParam();
    std::optional<std::string_view> content_type;
    // The view points into the test parameter, which outlives the call.
    if (c.content_type) content_type = *c.content_type;
    auto text = decode_text(c.body, content_type);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, c.text);
}

// Bad bytes become the replacement character ef bf bd, and the text around them survives: in the
// Shift_JIS case a0 is invalid, z is kept, and 81 begins a pair that never ends. The UTF-16 body
// is given its length because it contains zero bytes. Byte 80 is the euro sign in windows-1252,
// which also shows that quotes and a capital C in the parameter are accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileText,
    ::testing::Values(
        CharsetCase{"utf8_by_default", "caf\xc3\xa9", std::nullopt, "caf\xc3\xa9"},
        CharsetCase{"no_charset_parameter", "caf\xc3\xa9", "text/plain", "caf\xc3\xa9"},
        CharsetCase{"latin1", "caf\xe9", "text/plain; charset=ISO-8859-1", "caf\xc3\xa9"},
        CharsetCase{"quoted_and_capitalised", "\x80 5", "text/plain; Charset=\"windows-1252\"", "\xe2\x82\xac 5"},
        CharsetCase{"utf16le", std::string("o\0n\0:\0", 6), "text/plain; charset=utf-16le", "on:"},
        CharsetCase{"invalid_utf8_is_replaced", "a\xff" "b\xc3", "text/plain; charset=utf-8",
                    "a\xef\xbf\xbd" "b\xef\xbf\xbd"},
        CharsetCase{"invalid_bytes_in_another_charset", "a\xa0z\x81", "text/plain; charset=shift_jis",
                    "a\xef\xbf\xbdz\xef\xbf\xbd"},
        CharsetCase{"unknown_charset_reads_as_utf8", "on: \xc3\xa9", "text/plain; charset=x-made-up", "on: \xc3\xa9"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DispatchCase {
    const char* name;
    const char* params;  // the `params` argument as the page sends it
    const char* body;    // the body sent, or nullptr when the argument is refused
};

class DispatchBodies : public ::testing::TestWithParam<DispatchCase> {};

// Decodes the argument and forms the body from it, then compares compact text, so that the order
// of inputs and the difference between 3 and "3" both count.
TEST_P(DispatchBodies, PassInputsThroughUnchanged) {
    const auto& c = GetParam();
    auto request = RunWorkflowRequest::decode(Json::parse(c.params));
    // A refusal shows at decoding, so no body is ever formed from such an argument.
    if (!c.body) {
        EXPECT_FALSE(request);
        return;
    }
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(to_compact(dispatch_body(*request)), c.body);
}

// The branch is sent as ref, while owner, repository and workflow id are left out of the body.
// Absent and null variables both leave out inputs, but an empty object is sent as an empty object.
// Numbers, booleans and nested values keep their types, and an id must be a non-negative number
// and not text.
INSTANTIATE_TEST_SUITE_P(
    Cases, DispatchBodies,
    ::testing::Values(
        DispatchCase{"variables_absent", R"({"owner":"o","repository":"r","workflow_id":1,"branch":"main"})",
                     R"({"ref":"main"})"},
        DispatchCase{"variables_null", R"({"owner":"o","repository":"r","workflow_id":1,"branch":"main","variables":null})",
                     R"({"ref":"main"})"},
        DispatchCase{"variables_empty", R"({"owner":"o","repository":"r","workflow_id":1,"branch":"main","variables":{}})",
                     R"({"ref":"main","inputs":{}})"},
        DispatchCase{"values_keep_their_types",
                     R"({"owner":"o","repository":"r","workflow_id":1,"branch":"release/1.4",
                         "variables":{"draft":true,"replicas":3,"ratio":0.5,"version":"1.4.2","extra":{"a":[1]}}})",
                     R"({"ref":"release/1.4","inputs":{"draft":true,"replicas":3,"ratio":0.5,"version":"1.4.2","extra":{"a":[1]}}})"},
        DispatchCase{"variables_not_an_object",
                     R"({"owner":"o","repository":"r","workflow_id":1,"branch":"main","variables":"x=1"})", nullptr},
        DispatchCase{"negative_workflow_id", R"({"owner":"o","repository":"r","workflow_id":-1,"branch":"main"})",
                     nullptr},
        DispatchCase{"workflow_id_as_text", R"({"owner":"o","repository":"r","workflow_id":"12","branch":"main"})",
                     nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

class RestClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin().reset();
        m_client = std::make_unique<ApiClient>(ApiClientOptions{{standin().graphql_url(), standin().rest_url()}},
                                               "ghp_rest");
    }
    testing::Standin& standin() { return shared_standin(); }
    ApiClient& client() { return *m_client; }

    // Blocks until the client calls back. The strings are moved out inside the lambda, so it can
    // be run just once.
    GithubResult<RestResponse> workflows(std::string owner, std::string repository) {
        return wait_for<RestResponse>(
            [&](auto done) { client().list_workflows({std::move(owner), std::move(repository)}, done); });
    }
    GithubResult<FileContents> contents(FileRequest request) {
        return wait_for<FileContents>([&](auto done) { client().get_file_contents(request, done); });
    }

    std::unique_ptr<ApiClient> m_client;
};

TEST_F(RestClientTest, ListsWorkflowsWithTheirKeysInOrder) {
    auto listed = workflows("lumen-works", "ferry");
    ASSERT_TRUE(listed) << listed.error().text();
    const Json json = listed->to_json();
    EXPECT_EQ(json["data"]["total_count"], 3);
    // Asserted because the first workflow is read right after it.
    ASSERT_EQ(json["data"]["workflows"].size(), 3u);
    std::vector<std::string> keys;
    // The keys are collected in iteration order, so the comparison covers their order as well as
    // their names.
    for (const auto& [key, value] : json["data"]["workflows"][0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "node_id", "name", "path", "state", "created_at", "updated_at",
                                              "url", "html_url", "badge_url"}));
    EXPECT_EQ(json["metadata"]["rate_limit"]["limit"], 5000);

    // A repository without workflows is a success with a zero count and an empty list, not an
    // error.
    auto empty = workflows("lumen-works", "ferry-docs");
    ASSERT_TRUE(empty) << empty.error().text();
    EXPECT_EQ(to_compact(empty->data), R"({"total_count":0,"workflows":[]})");

    auto requests = standin().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["method"], "GET");
    EXPECT_EQ(requests[0]["target"], "/repos/lumen-works/ferry/actions/workflows");
    EXPECT_EQ(header_of(requests[0], "Accept"), "application/vnd.github+json");
    EXPECT_EQ(header_of(requests[0], "Authorization"), "Bearer ghp_rest");
    EXPECT_EQ(header_of(requests[0], "user-agent"), "hey-github-wanna-hire-me?");
}

TEST_F(RestClientTest, WorkflowListOfTheWrongShapeIsATransportError) {
    // Complete except for badge_url, so the first case below fails on that one member.
    Json workflow = {{"id", 1}, {"node_id", "W_1"}, {"name", "CI"}, {"path", "ci.yml"}, {"state", "active"},
                     {"created_at", "c"}, {"updated_at", "u"}, {"url", "x"}, {"html_url", "y"}};
    // The four bodies are wrong in one way each: a member missing inside a workflow, either of the
    // two top members missing, and a count sent as text.
    for (const auto& [body, error] : std::vector<std::pair<Json, std::string>>{
             {{{"total_count", 1}, {"workflows", Json::array({workflow})}}, "missing field `badge_url`"},
             {{{"workflows", Json::array()}}, "missing field `total_count`"},
             {{{"total_count", 0}}, "missing field `workflows`"},
             {{{"total_count", "3"}, {"workflows", Json::array()}}, "invalid type: string \"3\", expected u64"}}) {
        standin().script({{"body", body}});
        auto listed = workflows("lumen-works", "ferry");
        ASSERT_FALSE(listed);
        // The server did answer, yet a body that cannot be decoded is reported as the same kind of
        // error as a failed transfer.
        EXPECT_EQ(listed.error().kind, GithubErrorKind::Transport);
        EXPECT_EQ(listed.error().text(), error);
    }
}

TEST_F(RestClientTest, ReadsFilesInTheirCharsetThroughEncodedPaths) {
    auto release = contents({"lumen-works", "ferry", ".github/workflows/release.yml"});
    ASSERT_TRUE(release) << release.error().text();
    EXPECT_NE(release->text.find("workflow_dispatch:"), std::string::npos);

    standin().script({{"match", {{"method", "GET"}}},
                      {"body_base64", "bmFtZTogQ2Fm6SBidWlsZA=="},  // "name: Caf\xe9 build" in Latin-1
                      {"headers", Json::array({Json::array({"Content-Type", "text/plain; charset=iso-8859-1"})})}});
    auto latin1 = contents({"lumen works", "caf\xc3\xa9", "docs/notes #1.yml"});
    ASSERT_TRUE(latin1) << latin1.error().text();
    // The single byte e9 has become the two bytes c3 a9, so callers receive UTF-8 whatever the
    // server sent.
    EXPECT_EQ(latin1->text, "name: Caf\xc3\xa9 build");

    auto requests = standin().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["target"], "/repos/lumen-works/ferry/contents/.github/workflows/release.yml");
    // The slash after docs stays a separator, while the blank and the number sign inside the name
    // are escaped. Left bare, the number sign would begin a fragment and cut the path short.
    EXPECT_EQ(requests[1]["target"], "/repos/lumen%20works/caf%C3%A9/contents/docs/notes%20%231.yml");
    EXPECT_EQ(header_of(requests[1], "Accept"), "application/vnd.github.raw+json");
}

TEST_F(RestClientTest, DotSegmentsAreRefusedBeforeAnyRequest) {
    // Resolved as a path this would climb out of contents and the repository, so it is refused,
    // not escaped.
    auto escaped = contents({"lumen-works", "ferry", "../../user/keys"});
    ASSERT_FALSE(escaped);
    EXPECT_EQ(escaped.error().kind, GithubErrorKind::Transport);
    auto listed = workflows("..", "ferry");
    ASSERT_FALSE(listed);
    // Covers both calls above: the file path and the owner are checked before a request goes out.
    EXPECT_EQ(standin().requests().size(), 0u);
}

// Sends one dispatch that is accepted and one that is refused, then compares both recorded
// targets. Success carries no value, so there is nothing to decode.
TEST_F(RestClientTest, DispatchSendsTheBodyAndSucceedsOnNoContent) {
    auto request = RunWorkflowRequest::decode(Json::parse(
        R"({"owner":"lumen-works","repository":"ferry","workflow_id":61234502,"branch":"main",
            "variables":{"version":"1.4.2","draft":false}})"));
    ASSERT_TRUE(request);
    auto dispatched = wait_for<void>([&](auto done) { client().dispatch_workflow(*request, done); });
    ASSERT_TRUE(dispatched) << dispatched.error().text();

    request->owner = "someone-else";  // the stand-in knows no such repository
    // The largest 64-bit unsigned number, 2^64 - 1. It has to appear digit for digit in the target
    // below, which a signed or floating-point step on the way would spoil.
    request->workflow_id = 18446744073709551615u;
    auto refused = wait_for<void>([&](auto done) { client().dispatch_workflow(*request, done); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "invalid request:  Not Found");

    auto requests = standin().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["target"], "/repos/lumen-works/ferry/actions/workflows/61234502/dispatches");
    // The inputs keep the order and types of the page's variables, and the id appears in the path
    // but not in the body.
    EXPECT_EQ(requests[0]["body"], R"({"ref":"main","inputs":{"version":"1.4.2","draft":false}})");
    EXPECT_EQ(header_of(requests[0], "Accept"), "application/vnd.github+json");
    EXPECT_EQ(header_of(requests[0], "Content-Type"), "application/json");
    EXPECT_EQ(requests[1]["target"], "/repos/someone-else/ferry/actions/workflows/18446744073709551615/dispatches");
}

}  // namespace
}  // namespace revlane::github
