// The GitHub commands through the headless host, as a separate process, against the
// local stand-in. With no token stored nothing may reach the stand-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "revlane/base/json.hpp"
#include "standin.hpp"
#include "subprocess.hpp"
#include "test_app.hpp"

namespace revlane {
namespace {

// Both tests run the host as a child process with a fresh temporary HOME, point it at a Standin
// through environment variables, and talk to it in lines of JSON. Each request carries an id, and
// the answers are stored under that id, so a reply can be told from an event, which has none. The
// first test sends a batch, closes the input and reads to the end of the output; the second waits
// for each answer before the next request. Both let the host exit before they look at what the
// Standin recorded, so a late request would still be counted.
TEST(GithubHeadless, WithoutTokenCommandsAnswerAndNothingIsSent) {
    testing::Standin standin;
    const auto home = testing::make_temp_directory("revlane-headless-home");
    // XDG_DATA_HOME is given along with HOME because a value set for it takes precedence over the
    // default below HOME.
    testing::Subprocess host({REVLANE_HEADLESS_PATH}, {{"HOME", home.string()},
                                                       {"XDG_DATA_HOME", (home / ".local" / "share").string()},
                                                       {"REVLANE_GRAPHQL_URL", standin.graphql_url()},
                                                       {"REVLANE_REST_URL", standin.rest_url()}});
    host.write_line(R"({"id":1,"cmd":"is_authenticated"})");
    host.write_line(R"({"id":2,"cmd":"homepage"})");
    host.write_line(R"({"id":3,"cmd":"find_pull_requests","args":{"filter":"reviewRequested"}})");
    host.write_line(R"({"id":4,"cmd":"find_repositories","args":{"params":{"owner":"acme","query":""}}})");
    host.write_line(R"({"id":5,"cmd":"get_token"})");
    // Unlike id 3, this call lacks its `filter`. The answer expected below names the missing field
    // and not the missing token, so the arguments are checked ahead of the token.
    host.write_line(R"({"id":6,"cmd":"find_pull_requests","args":{}})");
    host.write_line(R"({"id":7,"cmd":"find_workflows","args":{"params":{"owner":"lumen-works","repository":"ferry"}}})");
    host.write_line(
        R"({"id":8,"cmd":"run_workflow","args":{"params":{"owner":"o","repository":"r","workflow_id":1,"branch":"main"}}})");
    // The loop below ends when read_line yields nothing, so the host must first learn that no more
    // requests will come.
    host.close_input();

    // Keyed by id, so the order of the replies does not matter. A reply that never came shows up
    // as a null entry, which differs from the expected string.
    std::map<int, Json> errors;
    while (auto line = host.read_line()) {
        auto message = parse_json(*line);
        ASSERT_TRUE(message) << *line;
        if (!message->contains("id")) continue;  // events
        ASSERT_TRUE(message->contains("err")) << *line;
        errors[(*message)["id"].get<int>()] = (*message)["err"];
    }
    EXPECT_EQ(host.wait(), 0);
    EXPECT_EQ(errors[1], "token is missing");
    EXPECT_EQ(errors[2], "token is missing");
    EXPECT_EQ(errors[3], "token is missing");
    EXPECT_EQ(errors[4], "token is missing");
    EXPECT_EQ(errors[5], "missing user");
    EXPECT_EQ(errors[6], "invalid args `filter` for command `find_pull_requests`: missing field `filter`");
    EXPECT_EQ(errors[7], "token is missing");
    EXPECT_EQ(errors[8], "token is missing");
    EXPECT_EQ(standin.requests().size(), 0u);
    std::filesystem::remove_all(home);
}

TEST(GithubHeadless, FeedbackReachesTheServiceWithoutSignIn) {
    testing::Standin standin;
    // The body of the 422 is expected back unchanged as the `err` of the first reply.
    standin.script({{"match", {{"path", "/api/feedback"}}},
                    {"status", 422},
                    {"body", {{"errors", {{"email", "is invalid"}}}}}});
    const auto home = testing::make_temp_directory("revlane-headless-home");
    testing::Subprocess host({REVLANE_HEADLESS_PATH}, {{"HOME", home.string()},
                                                       {"XDG_DATA_HOME", (home / ".local" / "share").string()},
                                                       {"REVLANE_FEEDBACK_URL", standin.base_url()}});
    std::map<std::string, Json> answers;
    // Takes one reply per call and passes over lines without an id. If the output ends first,
    // `answers` gets no entry and the comparisons below fail.
    auto read_answer = [&] {
        while (auto line = host.read_line()) {
            auto message = parse_json(*line);
            if (!message) ADD_FAILURE() << *line;
            if (message && message->contains("id")) {
                answers[(*message)["id"].get<std::string>()] = *message;
                return;
            }
        }
    };
    // One at a time, so that the scripted answer goes to the first.
    host.write_line(R"({"id":"a","cmd":"submit_feedback","args":{"data":{"email":"x","kind":"bug","body":"first"}}})");
    read_answer();
    host.write_line(R"({"id":"b","cmd":"submit_feedback","args":{"data":{"email":"","kind":"other","body":"second"}}})");
    read_answer();
    host.close_input();
    // Reads the output to its end before waiting for the exit.
    while (host.read_line()) {
    }
    EXPECT_EQ(host.wait(), 0);
    EXPECT_EQ(to_compact(answers["a"]), R"({"id":"a","err":{"errors":{"email":"is invalid"}}})");
    EXPECT_EQ(to_compact(answers["b"]), R"({"id":"b","ok":null})");
    auto requests = standin.requests();
    // Both submissions were sent on, the one with an empty email too.
    ASSERT_EQ(requests.size(), 2u);
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace revlane
