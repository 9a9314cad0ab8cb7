#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <atomic>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "revlane/base/log.hpp"

#include "revlane/github/api_client.hpp"
#include "test_helpers.hpp"

namespace revlane::github {
namespace {

using testing::header_of;
using testing::shared_standin;
using testing::wait_for;

// Common fixture. Its calls go through the client's asynchronous interface and block until the
// callback delivers, so test bodies read sequentially. Tests that need a call left pending bypass
// these helpers and use a promise of their own.
class ApiClientTest : public ::testing::Test {
protected:
    void SetUp() override { standin().reset(); }

    testing::Standin& standin() { return shared_standin(); }

    // Passing std::nullopt builds a client with no token at all. The 60-second default stall keeps
    // that limit out of the way of tests that are not about it; the stall tests pass 1 or 2
    // seconds.
    std::unique_ptr<ApiClient> make_client(std::optional<std::string> token = "ghp_test",
                                           std::chrono::seconds stall = std::chrono::seconds(60)) {
        return std::make_unique<ApiClient>(
            ApiClientOptions{{standin().graphql_url(), standin().rest_url()}, stall}, std::move(token));
    }

    GithubResult<ViewerProfile> profile(ApiClient& client) {
        return wait_for<ViewerProfile>([&](auto done) { client.user_profile(done); });
    }
    GithubResult<ApiResponse> homepage(ApiClient& client) {
        return wait_for<ApiResponse>([&](auto done) { client.homepage_query(done); });
    }

    // Answers the next GraphQL request of `operation` with this script.
    void script_for(std::string_view operation, Json answer) {
        // Matching on the operation name keeps a script from being used up by another call: a
        // delayed Homepage answer stays with Homepage even when a profile query runs beside it.
        // The parameter is taken by value, so the caller's object is left unchanged.
        answer["match"] = {{"operationName", operation}};
        standin().script(answer);
    }
};

// The token check has to come before any network work, for the GraphQL calls and for a raw REST
// send alike. The request count at the end proves it, since the error texts alone would not show
// whether something had already been sent.
TEST_F(ApiClientTest, WithoutTokenNothingLeavesTheProcess) {
    auto client = make_client(std::nullopt);
    EXPECT_EQ(profile(*client).error().text(), "token is missing");
    EXPECT_EQ(homepage(*client).error().text(), "token is missing");
    auto repositories = wait_for<ApiResponse>([&](auto done) { client->search_repositories("acme", "", done); });
    EXPECT_EQ(repositories.error().kind, GithubErrorKind::TokenMissing);
    auto sent = wait_for<SentResponse>(
        [&](auto done) { client->send({http::Method::Get, standin().rest_url() + "user", {}, {}}, done); });
    EXPECT_EQ(sent.error().kind, GithubErrorKind::TokenMissing);
    EXPECT_EQ(standin().requests().size(), 0u);
}

TEST_F(ApiClientTest, SendsCredentialsUserAgentAndTheWholeDocument) {
    auto client = make_client();
    ASSERT_TRUE(profile(*client));
    ASSERT_TRUE(homepage(*client));
    auto requests = standin().requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request["method"], "POST");
        EXPECT_EQ(request["path"], "/graphql");
        EXPECT_EQ(header_of(request, "Authorization"), "Bearer ghp_test");
        EXPECT_EQ(header_of(request, "user-agent"), "hey-github-wanna-hire-me?");
        EXPECT_EQ(header_of(request, "Content-Type"), "application/json");
        std::vector<std::string> keys;
        for (const auto& [key, value] : request["json"].items()) keys.push_back(key);
        // The comparison depends on order, and this order is not alphabetical, so it also requires
        // that the Json type keeps keys in the order they were written.
        EXPECT_EQ(keys, (std::vector<std::string>{"variables", "query", "operationName"}));
        const auto query = request["json"]["query"].get<std::string>();
        // Both requests carry the same document with every operation in it, and operationName
        // picks the one to run. That is why the Homepage text is also expected in the UserProfile
        // request.
        for (const char* part : {"fragment PullRequest on PullRequest", "fragment Repository on Repository",
                                 "fragment Organization on Organization", "query UserProfile", "query Homepage(",
                                 "query SearchPullRequest(", "query FindRepositories(", "organizations(first: 5)",
                                 "type: ISSUE", "type: REPOSITORY", "pullRequests(states: OPEN)"})
            EXPECT_NE(query.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(requests[0]["operationName"], "UserProfile");
    // Presence is checked first because reading a missing key with operator[] can also give null.
    // The key must be sent with an explicit null, not left out.
    ASSERT_TRUE(requests[0]["json"].contains("variables"));
    EXPECT_TRUE(requests[0]["json"]["variables"].is_null());
    EXPECT_EQ(requests[1]["operationName"], "Homepage");
    EXPECT_EQ(to_compact(requests[1]["json"]["variables"]), R"({"pullRequestCount":10,"topRepositoryCount":10})");
}

// One row of the failing-status table. The name becomes the suffix of the test's name, and the
// answer is merged with the status before it is scripted.
struct StatusCase {
    const char* name;
    int status;
    Json answer;  // body fields of the script
    GithubErrorKind kind;
    const char* text;  // exact text, or a part of it for transport errors
};

// Combines the fixture with WithParamInterface rather than TestWithParam, because TestWithParam
// already derives from ::testing::Test and would bring in a second Test base.
class StatusErrors : public ApiClientTest, public ::testing::WithParamInterface<StatusCase> {};

// A failing status must give an error whatever the body holds. A JSON body with a string message
// becomes InvalidRequest carrying that message; a body that cannot be read that way becomes a
// Transport error describing the reading problem, so the 502 with HTML ends as "parse error".
TEST_P(StatusErrors, NeverYieldData) {
    const auto& c = GetParam();
    auto client = make_client();
    // GetParam() returns a const reference to the shared row, so the status is added to a copy.
    Json answer = c.answer;
    answer["status"] = c.status;
    script_for("Homepage", answer);
    auto result = homepage(*client);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, c.kind) << result.error().text();
    // InvalidRequest texts are compared whole, including the two spaces after the colon. Transport
    // texts hold parser wording around the interesting part, so a substring is enough.
    if (c.kind == GithubErrorKind::InvalidRequest)
        EXPECT_EQ(result.error().text(), c.text);
    else
        EXPECT_NE(result.error().text().find(c.text), std::string::npos) << result.error().text();
}

// The last argument builds the test names. GoogleTest accepts only letters, digits and underscores
// there and requires the names to be unique, which binds the name field of new rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusErrors,
    ::testing::Values(
        StatusCase{"unauthorized_with_message", 401,
                   {{"body", {{"message", "Bad credentials"}, {"documentation_url", "https://docs.github.com/rest"}}}},
                   GithubErrorKind::InvalidRequest, "invalid request:  Bad credentials"},
        StatusCase{"bad_gateway_with_html", 502,
                   {{"body_text", "<html><body><h1>502 Bad Gateway</h1></body></html>"},
                    {"headers", Json::array({Json::array({"Content-Type", "text/html"})})}},
                   GithubErrorKind::Transport, "parse error"},
        StatusCase{"error_object_without_message", 404, {{"body", {{"error", "nope"}}}}, GithubErrorKind::Transport,
                   "missing field `message`"},
        StatusCase{"message_of_wrong_type", 403, {{"body", {{"message", 7}}}}, GithubErrorKind::Transport,
                   "invalid type: integer `7`, expected a string"},
        StatusCase{"empty_body", 500, Json::object(), GithubErrorKind::Transport, "parse error"},
        StatusCase{"validation_failure", 422,
                   {{"body", {{"message", "Validation Failed"}, {"errors", Json::array({{{"code", "invalid"}}})}}}},
                   GithubErrorKind::InvalidRequest, "invalid request:  Validation Failed"}),
    [](const auto& info) { return std::string(info.param.name); });

// Rate limit headers are read leniently: a value that does not parse as an unsigned 32-bit number
// counts as 0 and the call still succeeds. Here "+5000" gives 5000, "-1" gives 0, "4294967296"
// gives 0 because it is one above the 32-bit maximum, and "12a" gives 0 rather than 12. The mixed
// case of the names shows that lookup ignores case.
TEST_F(ApiClientTest, ReadsRateLimitAndExpiryHeadersByTheirRules) {
    auto client = make_client();
    script_for("Homepage", {{"body", {{"data", nullptr}}},
                            {"headers", Json::array({Json::array({"x-ratelimit-limit", "+5000"}),
                                                     Json::array({"X-RateLimit-Remaining", "-1"}),
                                                     Json::array({"X-RateLimit-Reset", "4294967296"}),
                                                     Json::array({"X-RateLimit-Used", "12a"}),
                                                     Json::array({"github-authentication-token-expiration",
                                                                  "2026-12-31 23:59:59 UTC"})})}});
    auto result = homepage(*client);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(to_compact(result->metadata.to_json()),
              R"({"rate_limit":{"limit":5000,"remaining":0,"reset":0,"used":0},)"
              R"("token_expiration":"2026-12-31 23:59:59 UTC"})");

    // A byte outside visible ASCII makes a value unreadable rather than failing the call.
    script_for("Homepage", {{"body", {{"data", nullptr}}},
                            {"headers", Json::array({Json::array({"X-RateLimit-Limit", "50\u00ff"}),
                                                     Json::array({"X-RateLimit-Used", "7"}),
                                                     Json::array({"github-authentication-token-expiration",
                                                                  "2026-12-31 \u00e9 UTC"})})}});
    result = homepage(*client);
    ASSERT_TRUE(result) << result.error().text();
    // One unreadable header does not spoil its neighbours: limit falls back to 0 while used is
    // still read as 7. An unreadable expiry counts as no expiry.
    EXPECT_EQ(result->metadata.rate_limit.limit, 0u);
    EXPECT_EQ(result->metadata.rate_limit.used, 7u);
    EXPECT_FALSE(result->metadata.token_expiration);

    // With no such headers scripted, the numbers are 0 and the expiry is null, so a limit of 0 can
    // mean unknown as well as unreadable.
    script_for("Homepage", {{"body", {{"data", nullptr}}}});
    result = homepage(*client);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(to_compact(result->metadata.to_json()),
              R"({"rate_limit":{"limit":0,"remaining":0,"reset":0,"used":0},"token_expiration":null})");
}

// Runs one successful call and one rejected with 401 under the same token, so the search for the
// token covers what is logged on both paths.
TEST_F(ApiClientTest, LogsTheRateLimitAtDebugLevelAndNeverTheToken) {
    std::ostringstream records;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(records);
    log::add_sink(sink);
    auto client = make_client("ghp_secret_value");
    ASSERT_TRUE(homepage(*client));
    script_for("Homepage", {{"status", 401}, {"body", {{"message", "Bad credentials"}}}});
    ASSERT_FALSE(homepage(*client));
    // The sink writes into the records stream by reference, so it is detached before the text is
    // copied out.
    log::remove_sink(sink);
    const std::string text = records.str();
    EXPECT_NE(text.find("Rate limit: RateLimit { limit: 5000, remaining: 4990, reset: 1765800000, used: 10 }"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(log::api_client), std::string::npos) << text;
    EXPECT_EQ(text.find("ghp_secret_value"), std::string::npos) << text;
}

// GraphQL can answer 200 with null data and a list of errors. For Homepage that is a successful
// result: data stays null and the errors shrink to their messages, dropping path and locations. A
// profile cannot be built from null data, so the same body makes user_profile fail with "missing
// user" and leaves the cache empty.
TEST_F(ApiClientTest, GraphqlErrorsTravelBesideNullData) {
    auto client = make_client();
    const Json body = {{"data", nullptr},
                       {"errors", Json::array({{{"message", "Something went wrong"}, {"path", {"viewer"}}},
                                               {{"message", "Timeout on search"}, {"locations", Json::array()}}})}};
    script_for("Homepage", {{"body", body}});
    auto result = homepage(*client);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(to_compact(result->to_json()["data"]), "null");
    EXPECT_EQ(to_compact(result->to_json()["errors"]), R"(["Something went wrong","Timeout on search"])");

    script_for("UserProfile", {{"body", body}});
    EXPECT_EQ(profile(*client).error().text(), "missing user");
    EXPECT_FALSE(client->cached_profile());
}

// One row of the table of bodies that cannot be read although no failing status is scripted. The
// text part only has to occur somewhere in the error text.
struct BodyCase {
    const char* name;
    Json answer;
    const char* text_part;
};

class UnreadableBodies : public ApiClientTest, public ::testing::WithParamInterface<BodyCase> {};

// Whether the body is broken JSON, has the wrong shape or stops early, the caller sees one kind of
// error, Transport, and only the text tells the cases apart.
TEST_P(UnreadableBodies, EndInTransportErrors) {
    auto client = make_client();
    script_for("Homepage", GetParam().answer);
    auto result = homepage(*client);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, GithubErrorKind::Transport);
    EXPECT_NE(result.error().text().find(GetParam().text_part), std::string::npos) << result.error().text();
}

// The truncated row needs its padding: the body must be far longer than the 40 bytes that are
// sent, so that the connection closes before the announced end. The nested row goes 200000 levels
// deep against a limit of 256, so it must be refused by depth and not by running out of stack.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableBodies,
    ::testing::Values(
        BodyCase{"not_json", {{"body_text", "<!doctype html><p>maintenance</p>"}}, "parse error"},
        BodyCase{"array_instead_of_object", {{"body", Json::array({1, 2})}}, "invalid type: sequence"},
        BodyCase{"data_of_wrong_shape", {{"body", {{"data", {{"viewer", "me"}}}}}}, "invalid type: string \"me\""},
        BodyCase{"errors_without_message", {{"body", {{"data", nullptr}, {"errors", Json::array({Json::object()})}}}},
                 "missing field `message`"},
        BodyCase{"truncated_body", {{"body", {{"data", nullptr}, {"padding", std::string(400, 'x')}}}, {"truncate", 40}},
                 "transfer closed"},
        BodyCase{"invalid_utf8", {{"body_base64", "eyJkYXRhIjogIv8ifQ=="}}, "parse error"},
        BodyCase{"deeply_nested", {{"body_text", std::string(200000, '[') + std::string(200000, ']')}},
                 "JSON nested deeper than 256 levels"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApiClientTest, TokenWithBytesAHeaderCannotHoldFailsBeforeSending) {
    // The third token passes its length, 11, because the constructor from a plain C string would
    // stop at the embedded zero and yield just "ghp_abc", a valid value.
    for (const std::string& token : {std::string("ghp_abc\r\nX-Injected: 1"), std::string("ghp_abc\n"),
                                    std::string("ghp_abc\0def", 11), std::string("ghp_\x7f")}) {
        auto client = make_client(token);
        auto result = homepage(*client);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, GithubErrorKind::Transport);
        // The text names the header, never its value.
        EXPECT_EQ(result.error().text().find("ghp_"), std::string::npos) << result.error().text();
    }
    EXPECT_EQ(standin().requests().size(), 0u);
}

TEST_F(ApiClientTest, TokenReplacedInFlightAppliesToTheNextRequest) {
    auto client = make_client("ghp_first");
    // The half-second delay keeps the Homepage call open long enough for the token to be replaced
    // and a second call to finish.
    script_for("Homepage", {{"body", {{"data", nullptr}}}, {"delay", 0.5}});
    // The callback shares ownership of the promise, so the promise stays alive until the answer
    // arrives, whatever the test body is doing by then.
    auto promise = std::make_shared<std::promise<GithubResult<ApiResponse>>>();
    client->homepage_query([promise](GithubResult<ApiResponse> r) { promise->set_value(std::move(r)); });
    // Replace the token once the first request has reached the server.
    for (int i = 0; i < 200 && standin().requests().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Waiting for the server to record the first request fixes the order: that request has already
    // left with ghp_first, so only the next one may carry ghp_second. The wait is bounded at 200
    // steps of 10 ms, about 2 seconds.
    client->set_token("ghp_second");
    ASSERT_TRUE(profile(*client));
    auto first = promise->get_future().get();
    ASSERT_TRUE(first) << first.error().text();
    auto requests = standin().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["operationName"], "Homepage");
    EXPECT_EQ(header_of(requests[0], "Authorization"), "Bearer ghp_first");
    EXPECT_EQ(header_of(requests[1], "Authorization"), "Bearer ghp_second");
}

// Another token is another account: the profile cached for the token before never
// stands for the new one, not even when its answer arrives after the change.
TEST_F(ApiClientTest, AProfileIsCachedOnlyForTheTokenItWasAskedWith) {
    auto client = make_client("ghp_first");
    ASSERT_TRUE(profile(*client));
    ASSERT_EQ(client->cached_profile()->login, "mhartley");
    // Changing the token drops the cached profile at once, before any new answer arrives.
    client->set_token("ghp_second");
    EXPECT_FALSE(client->cached_profile());

    const Json rkoval = {{"data",
                          {{"viewer",
                            {{"login", "rkoval"},
                             {"avatarUrl", "https://avatars.githubusercontent.com/u/5?v=4"},
                             {"email", ""},
                             {"url", "https://github.com/rkoval"},
                             {"organizations", {{"nodes", Json::array()}}}}}}}};
    script_for("UserProfile", {{"body", rkoval}, {"delay", 0.5}});
    auto promise = std::make_shared<std::promise<GithubResult<ViewerProfile>>>();
    client->user_profile([promise](GithubResult<ViewerProfile> r) { promise->set_value(std::move(r)); });
    // The profile call under ghp_first was the first recorded request, so a count of 2 means the
    // delayed one has reached the server under ghp_second. Only then is the token changed again.
    for (int i = 0; i < 200 && standin().requests().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    client->set_token("ghp_third");
    auto late = promise->get_future().get();
    // Its caller gets the answer; the cache does not.
    ASSERT_TRUE(late) << late.error().text();
    EXPECT_EQ(late->login, "rkoval");
    EXPECT_FALSE(client->cached_profile());

    // A token checked before a sign-in is neither installed nor cached.
    auto checked = wait_for<ViewerProfile>([&](auto done) { client->check_token("ghp_candidate", done); });
    ASSERT_TRUE(checked) << checked.error().text();
    // The candidate travels in the header of this one request, while the installed token stays
    // ghp_third.
    EXPECT_EQ(header_of(standin().requests().back(), "Authorization"), "Bearer ghp_candidate");
    EXPECT_EQ(client->current_token(), "ghp_third");
    EXPECT_FALSE(client->cached_profile());

    // Installs the token together with the profile that was fetched with it, so the cache is
    // filled without another request.
    client->set_account("ghp_candidate", *checked);
    EXPECT_EQ(client->current_token(), "ghp_candidate");
    EXPECT_EQ(client->cached_profile()->login, "mhartley");

    // Signing out clears both the token and the profile, and later calls fail as they do on a
    // client that never had a token.
    client->sign_out();
    EXPECT_FALSE(client->has_token());
    EXPECT_FALSE(client->cached_profile());
    EXPECT_EQ(profile(*client).error().text(), "token is missing");
}

// Calls keep going out from several threads while the token is replaced again and
// again, each replacement while at least one call waits for its answer. Every call is
// answered and carries the token current when it was made or a newer one, never one
// replaced before it began; the calls after the last replacement carry the last token.
TEST_F(ApiClientTest, TokensReplacedWhileCallsAreInFlight) {
    constexpr int kThreads = 4;
    constexpr int kCallsPerThread = 6;
    constexpr int kReplacements = 5;
    auto client = make_client("ghp_gen0");
    // The repeating script answers all searches of this test, and the 0.1 s delay leaves a window
    // in which a token can be replaced while a call is waiting.
    standin().script({{"match", {{"operationName", "FindRepositories"}}},
                      {"body", {{"data", nullptr}}},
                      {"delay", 0.1},
                      {"repeat", true}});
    std::atomic<int> generation{0};  // the last token set, once set_token has returned
    struct Call {
        int issued_under;
        bool ok;
    };
    std::mutex calls_mutex;
    std::map<std::string, Call> calls;  // by the owner each call searches, which names it
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t)
        callers.emplace_back([&, t] {
            bool under_last = false;
            // A thread makes at least six calls and goes on until one of them began under the last
            // replacement. This keeps requests coming for the replacing loop, which waits for new
            // ones, and guarantees calls that must carry ghp_gen5.
            for (int n = 0; n < kCallsPerThread || !under_last; ++n) {
                const std::string owner = "t" + std::to_string(t) + "n" + std::to_string(n);
                // Read before the call starts, so it is a lower bound for the token the call may
                // use. Reading it afterwards could pick up a newer generation and reject a correct
                // request.
                const int issued_under = generation.load();
                under_last = issued_under == kReplacements;
                auto result = wait_for<ApiResponse>([&](auto done) { client->search_repositories(owner, "", done); });
                // Locked only after the answer has arrived. Holding the mutex during the call
                // would make the threads take turns and leave just one request in flight.
                std::lock_guard lock(calls_mutex);
                calls[owner] = {issued_under, result.has_value()};
            }
        });
    for (int g = 1; g <= kReplacements; ++g) {
        // Each round waits for a request that was not there before, up to about 10 seconds, so a
        // replacement falls close to a fresh arrival whose answer is still being delayed.
        const auto before = standin().requests().size();
        for (int i = 0; i < 1000 && standin().requests().size() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        client->set_token("ghp_gen" + std::to_string(g));
        // Published after set_token has returned. In the opposite order a caller could read the
        // new number while the client still held the old token, and the lower bound below would
        // fail without cause.
        generation = g;
    }
    for (auto& caller : callers) caller.join();

    auto requests = standin().requests();
    // Owner names are unique across threads and rounds, so equal counts mean one request per call,
    // none lost and none sent twice.
    ASSERT_EQ(requests.size(), calls.size());
    for (const auto& request : requests) {
        const auto query = request["json"]["variables"]["query"].get<std::string>();  // "org:<owner> in:name "
        // Skips the four characters of "org:" and stops at the first space. In "org:t0n3 in:name "
        // the space is at 8, so 8 - 4 = 4 characters are taken, giving "t0n3".
        const std::string owner = query.substr(4, query.find(' ') - 4);
        ASSERT_TRUE(calls.contains(owner)) << query;
        const Call& call = calls.at(owner);
        EXPECT_TRUE(call.ok) << owner;
        const std::string authorization = header_of(request, "Authorization");
        ASSERT_TRUE(authorization.starts_with("Bearer ghp_gen")) << authorization;
        // "Bearer ghp_gen" is 14 characters long, so the rest is the generation: "Bearer ghp_gen3"
        // gives 3. A call issued under 2 may carry 3, because the token can change between the
        // reading and the sending, but not 1.
        const int sent_under = std::stoi(authorization.substr(14));
        EXPECT_GE(sent_under, call.issued_under) << owner << " went out with a token replaced before it began";
        EXPECT_LE(sent_under, kReplacements) << owner;
    }
}

TEST_F(ApiClientTest, ProfileIsCachedWithTheTokenExpiry) {
    auto client = make_client();
    auto fixture = profile(*client);  // the stand-in's fixture, no expiry header
    ASSERT_TRUE(fixture) << fixture.error().text();
    EXPECT_EQ(fixture->login, "mhartley");
    EXPECT_FALSE(fixture->token_expire_at);

    // The second profile replaces the first in the cache, and its expiry comes from the response
    // header, not from the body.
    script_for("UserProfile",
               {{"body", {{"data", {{"viewer", {{"login", "octo"}, {"avatarUrl", "a"}, {"email", "o@example.org"},
                                                {"url", "https://github.com/octo"},
                                                {"organizations", {{"nodes", nullptr}}}}}}}}},
                {"headers", Json::array({Json::array({"github-authentication-token-expiration",
                                                      "2027-01-15 08:00:00 UTC"})})}});
    auto second = profile(*client);
    ASSERT_TRUE(second) << second.error().text();
    auto cached = client->cached_profile();
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->login, "octo");
    EXPECT_EQ(cached->token_expire_at, "2027-01-15 08:00:00 UTC");
    // A null node list is kept as null and not turned into an empty array.
    EXPECT_EQ(to_compact(cached->to_json()["organizations"]), R"({"nodes":null})");
}

TEST_F(ApiClientTest, SearchesSendTheExactTexts) {
    auto client = make_client();
    // The pull request search puts the viewer's login into its query, so without a cached profile
    // it fails locally with "missing user", and nothing is sent.
    auto without_profile =
        wait_for<ApiResponse>([&](auto done) { client->search_pull_requests(PullRequestFilter::Mentionned, done); });
    EXPECT_EQ(without_profile.error().text(), "missing user");
    EXPECT_EQ(standin().requests().size(), 0u);

    ASSERT_TRUE(profile(*client));  // login "mhartley"
    for (auto filter : {PullRequestFilter::ReviewRequested, PullRequestFilter::Mentionned})
        ASSERT_TRUE(wait_for<ApiResponse>([&](auto done) { client->search_pull_requests(filter, done); }));
    ASSERT_TRUE(wait_for<ApiResponse>([&](auto done) { client->search_repositories("acme", "", done); }));

    auto requests = standin().requests();
    // Index 0 is the profile query that supplied the login, so the searches start at index 1, in
    // the order they were made.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1]["operationName"], "SearchPullRequest");
    EXPECT_EQ(to_compact(requests[1]["json"]["variables"]),
              R"({"count":20,"query":"is:open is:pr archived:false review-requested:mhartley"})");
    EXPECT_EQ(to_compact(requests[2]["json"]["variables"]),
              R"({"count":20,"query":"is:open is:pr archived:false mentions:mhartley"})");
    EXPECT_EQ(requests[3]["operationName"], "FindRepositories");
    // The space after "in:name" is part of the exact text expected.
    EXPECT_EQ(to_compact(requests[3]["json"]["variables"]), R"({"count":20,"query":"org:acme in:name "})");
}

TEST_F(ApiClientTest, SequentialRequestsShareOneConnection) {
    auto client = make_client();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(homepage(*client));
    EXPECT_EQ(standin().stats()["connections"], 1);
}

TEST_F(ApiClientTest, StalledRequestsHoldNoThreadAndOthersGoOn) {
    auto client = make_client("ghp_test", std::chrono::seconds(2));
    constexpr int kStalled = 8;
    std::vector<std::future<GithubResult<ApiResponse>>> stalled;
    for (int i = 0; i < kStalled; ++i) {
        // One stalling script is queued per call. They are identical, so it does not matter which
        // request takes which.
        script_for("Homepage", {{"stall", true}});
        auto promise = std::make_shared<std::promise<GithubResult<ApiResponse>>>();
        stalled.push_back(promise->get_future());
        client->homepage_query([promise](GithubResult<ApiResponse> r) { promise->set_value(std::move(r)); });
    }
    // While those wait, other calls complete.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(profile(*client));
    // A zero wait only asks whether the result is there. The three profile calls have to finish
    // within the 2-second stall time for these futures still to be pending.
    for (auto& future : stalled) EXPECT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    // And the stalled ones end as transport errors once no byte has moved for the stall time.
    for (auto& future : stalled) {
        // The 15-second limit is far above the stall time and only keeps a request that never ends
        // from hanging the test run.
        ASSERT_EQ(future.wait_for(std::chrono::seconds(15)), std::future_status::ready);
        auto result = future.get();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, GithubErrorKind::Transport);
        EXPECT_NE(result.error().text().find("Timeout"), std::string::npos) << result.error().text();
    }
}

TEST_F(ApiClientTest, SlowButMovingResponseIsNotCut) {
    auto client = make_client("ghp_test", std::chrono::seconds(1));
    // About 3 seconds in all, a chunk every 0.3 s: slower than the stall time end to end,
    // but never a second without progress.
    script_for("Homepage", {{"body", {{"data", nullptr}, {"padding", std::string(300, 'x')}}},
                            {"dribble", {{"chunk", 32}, {"interval", 0.3}}}});
    // The body is about 326 bytes, so 32-byte chunks make eleven of them, 0.3 s apart. A limit of
    // 1 second on the whole transfer would cut it off; a limit on time without progress does not.
    auto result = homepage(*client);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_FALSE(result->data);
}

}  // namespace
}  // namespace revlane::github
