/*
 * Runs the workflow commands and the feedback command end to end through the CommandTest fixture.
 * Each test first calls start with a stored token or none, then issues commands with call and
 * looks at both the answer given to the page and the requests that standin() recorded. The request
 * counts matter as much as the answers: they show which calls were refused before anything was
 * sent.
 */
#include <gtest/gtest.h>

#include "command_test.hpp"

namespace revlane {
namespace {

using WorkflowCommandsTest = CommandTest;

TEST_F(WorkflowCommandsTest, FindWorkflowsAnswersARestResponse) {
    start("ghp_stored");
    auto listed = call("find_workflows", {{"params", {{"owner", "lumen-works"}, {"repository", "ferry"}}}});
    ASSERT_TRUE(listed.ok) << listed.value;
    std::vector<std::string> keys;
    for (const auto& [key, value] : listed.value.items()) keys.push_back(key);
    // The vector compares order too: metadata must come before data, so a JSON type that sorts its
    // keys would fail here.
    EXPECT_EQ(keys, (std::vector<std::string>{"metadata", "data"}));
    EXPECT_EQ(listed.value["data"]["total_count"], 3);
    EXPECT_EQ(listed.value["data"]["workflows"][1]["path"], ".github/workflows/release.yml");

    auto missing = call("find_workflows", {{"params", {{"owner", "lumen-works"}, {"repository", "nothing-here"}}}});
    EXPECT_FALSE(missing.ok);
    // The two spaces after the colon are part of the expected text.
    EXPECT_EQ(missing.value, "invalid request:  Not Found");
}

TEST_F(WorkflowCommandsTest, ExtractsTheDeclaredInputs) {
    start("ghp_stored");
    auto release = call("extract_workflow_variables", {{"params", {{"owner", "lumen-works"},
                                                                   {"repository", "ferry"},
                                                                   {"file_path", ".github/workflows/release.yml"}}}});
    ASSERT_TRUE(release.ok) << release.value;
    // The metadata comes from the response that delivered the file, carried along with the
    // extracted inputs.
    EXPECT_EQ(release.value["metadata"]["rate_limit"]["remaining"], 4990);
    // A property the file leaves out is reported as null, not dropped or replaced by false, as
    // with the default of version and the required of channel. The default of draft stays the
    // string "true" although its type is boolean.
    EXPECT_EQ(to_compact(release.value["data"]),
              R"([{"name":"version","description":"Version to publish, without the leading v","default":null,"required":true,"type":"string"},)"
              R"({"name":"channel","description":"Update channel","default":"stable","required":null,"type":"choice"},)"
              R"({"name":"draft","description":"Keep the release as a draft","default":"true","required":null,"type":"boolean"}])");

    // This file is fetched successfully and only then rejected while its content is read, so it
    // still counts as a request.
    auto ci = call("extract_workflow_variables",
                   {{"params", {{"owner", "lumen-works"}, {"repository", "ferry"}, {"file_path", ".github/workflows/ci.yml"}}}});
    EXPECT_FALSE(ci.ok);
    EXPECT_EQ(ci.value, "invalid workflow file: not a workflow file");

    auto outside = call("extract_workflow_variables",
                        {{"params", {{"owner", "lumen-works"}, {"repository", "ferry"}, {"file_path", "../../etc/passwd"}}}});
    EXPECT_FALSE(outside.ok);
    // One request each for release.yml and ci.yml; the path that climbs out of the repository was
    // refused without one.
    EXPECT_EQ(standin().requests().size(), 2u);
}

TEST_F(WorkflowCommandsTest, RunWorkflowAnswersNullAfterTheDispatch) {
    start("ghp_stored");
    auto run = call("run_workflow", {{"params", {{"owner", "lumen-works"},
                                                 {"repository", "ferry"},
                                                 {"workflow_id", 61234502u},
                                                 {"branch", "main"},
                                                 {"variables", {{"version", "1.5.0"}, {"draft", true}}}}}});
    ASSERT_TRUE(run.ok) << run.value;
    EXPECT_TRUE(run.value.is_null());
    auto requests = standin().requests();
    ASSERT_EQ(requests.size(), 1u);
    // Input values keep their JSON types on the way out: version stays a string and draft a
    // boolean. The workflow id is not part of the body.
    EXPECT_EQ(requests[0]["body"], R"({"ref":"main","inputs":{"version":"1.5.0","draft":true}})");
}

TEST_F(WorkflowCommandsTest, FeedbackErrorsReachThePageAsTextOrAsTheServiceValue) {
    start(std::nullopt);  // feedback needs no sign-in
    const Json data = {{"email", ""}, {"kind", "bug"}, {"body", "The palette opens on the wrong screen"}};
    auto sent = call("submit_feedback", {{"data", data}});
    ASSERT_TRUE(sent.ok) << sent.value;
    EXPECT_TRUE(sent.value.is_null());
    EXPECT_EQ(standin().requests()[0]["body"],
              R"({"email":"","kind":"bug","body":"The palette opens on the wrong screen"})");

    // A JSON error body reaches the page as the object itself, so the form can tell which field
    // was refused.
    standin().script({{"status", 422}, {"body", {{"errors", {{"body", "is too short"}}}}}});
    auto invalid = call("submit_feedback", {{"data", data}});
    EXPECT_FALSE(invalid.ok);
    EXPECT_EQ(to_compact(invalid.value), R"({"errors":{"body":"is too short"}})");

    // A body that is not JSON cannot be passed on that way, so the page gets a string describing
    // the parse failure.
    standin().script({{"status", 500}, {"body_text", "<html>oops</html>"}});
    auto html = call("submit_feedback", {{"data", data}});
    EXPECT_FALSE(html.ok);
    ASSERT_TRUE(html.value.is_string());
    EXPECT_NE(html.value.get<std::string>().find("parse error"), std::string::npos);

    // The unknown kind is refused while the arguments are decoded, before the command sends
    // anything.
    auto wrong_kind = call("submit_feedback", {{"data", {{"email", ""}, {"kind", "praise"}, {"body", "x"}}}});
    EXPECT_EQ(wrong_kind.value,
              "invalid args `data` for command `submit_feedback`: unknown variant `praise`, expected one of `bug`, "
              "`feature_request`, `other`");
    // The accepted report, the 422 and the 500 make three; the wrong kind added none.
    EXPECT_EQ(standin().requests().size(), 3u);
}

}  // namespace
}  // namespace revlane
