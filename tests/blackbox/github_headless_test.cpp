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

TEST(GithubHeadless, WithoutTokenCommandsAnswerAndNothingIsSent) {
    testing::Standin standin;
    const auto home = testing::make_temp_directory("revlane-headless-home");
    testing::Subprocess host({REVLANE_HEADLESS_PATH}, {{"HOME", home.string()},
                                                       {"XDG_DATA_HOME", (home / ".local" / "share").string()},
                                                       {"REVLANE_GRAPHQL_URL", standin.graphql_url()},
                                                       {"REVLANE_REST_URL", standin.rest_url()}});
    host.write_line(R"({"id":1,"cmd":"is_authenticated"})");
    host.write_line(R"({"id":2,"cmd":"homepage"})");
    host.write_line(R"({"id":3,"cmd":"find_pull_requests","args":{"filter":"reviewRequested"}})");
    host.write_line(R"({"id":4,"cmd":"find_repositories","args":{"params":{"owner":"acme","query":""}}})");
    host.write_line(R"({"id":5,"cmd":"get_token"})");
    host.write_line(R"({"id":6,"cmd":"find_pull_requests","args":{}})");
    host.close_input();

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
    EXPECT_EQ(standin.requests().size(), 0u);
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace revlane
