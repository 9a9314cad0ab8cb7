#pragma once
// The one authenticated client for GitHub. It holds the current access token and,
// once fetched, the signed-in user's profile, each behind its own lock that is held
// only to copy or replace the value. Requests share one HTTP client and its
// connection pool; results arrive through callbacks on the HTTP event thread, so no
// thread waits while a request is in flight.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "revlane/github/model.hpp"
#include "revlane/github/rest.hpp"
#include "revlane/github/types.hpp"
#include "revlane/http/http_client.hpp"

namespace revlane::github {

struct ApiEndpoints {
    std::string graphql_endpoint;  // full URL, path "/graphql"
    std::string rest_base_url;     // ends in "/"; REST paths are appended to it
};

struct ApiClientOptions {
    ApiEndpoints endpoints;
    // A connection that makes no progress for this long is abandoned with a
    // transport error; a slow but moving response is never cut.
    std::chrono::seconds stall_timeout{60};
    // No request lasts longer than this, however steadily its answer trickles in: a
    // periodic check then always ends, and the next one starts on time.
    std::chrono::milliseconds deadline{std::chrono::seconds(60)};
};

// A successful response (status 200 to 299) with the metadata read from its headers.
struct SentResponse {
    http::Response response;
    ResponseMetadata metadata;
};

struct GraphqlResult {
    std::optional<Json> data;
    std::optional<std::vector<std::string>> errors;
    ResponseMetadata metadata;
};

inline constexpr std::string_view kUserAgent = "hey-github-wanna-hire-me?";

class ApiClient {
public:
    explicit ApiClient(ApiClientOptions options, std::optional<std::string> token = std::nullopt);
    explicit ApiClient(std::optional<std::string> token = std::nullopt) : ApiClient(ApiClientOptions{}, std::move(token)) {}
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    // Another account from now on: the profile cached for the token before goes, and a
    // profile answer still in flight for it is not cached when it arrives.
    void set_token(std::string token);
    // A token whose profile is already known (it was just checked): both at once.
    void set_account(std::string token, ViewerProfile profile);
    // No account: the token and its profile are forgotten.
    void sign_out();
    // Signs out when the token is still `token`; true when it did.
    bool clear_token_if(const std::string& token);
    bool has_token() const;
    std::optional<std::string> current_token() const;
    std::optional<ViewerProfile> cached_profile() const;
    const ApiEndpoints& endpoints() const { return m_options.endpoints; }
    // Stops the HTTP event thread: no completion runs after this returns, and later
    // requests fail at once. For the end of the application.
    void shutdown() { m_http->stop(); }

    // Adds the credentials and user agent, sends, checks the status and reads the
    // rate-limit and token-expiry headers. Without a token nothing is sent.
    void send(http::Request request, Callback<SentResponse> done);

    void post_graphql(Operation operation, Json variables, Callback<GraphqlResult> done);
    // Fetches the signed-in user's profile and caches it.
    void user_profile(Callback<ViewerProfile> done);
    // The profile of another token, which is neither installed nor cached: a sign-in
    // checks its token with this before it replaces the account.
    void check_token(std::string token, Callback<ViewerProfile> done);
    void homepage_query(Callback<ApiResponse> done);
    // Needs the cached profile for the login; fails with "missing user" without one.
    void search_pull_requests(PullRequestFilter filter, Callback<ApiResponse> done);
    void search_repositories(std::string owner, std::string query, Callback<ApiResponse> done);

    // The first page of a repository's workflows.
    void list_workflows(const FindWorkflowsRequest& request, Callback<RestResponse> done);
    // A file of a repository as text.
    void get_file_contents(const FileRequest& request, Callback<FileContents> done);
    // Starts a workflow run; any status from 200 to 299 is success.
    void dispatch_workflow(const RunWorkflowRequest& request, Callback<void> done);

private:
    // Caches the profile if the account it was asked for is still the current one.
    void store_profile(std::uint64_t account, ViewerProfile profile);
    std::uint64_t current_account() const;
    void send_with(std::optional<std::string> token, http::Request request, Callback<SentResponse> done);
    void post_graphql_with(std::optional<std::string> token, Operation operation, Json variables,
                           Callback<GraphqlResult> done);
    void fetch_profile(std::optional<std::string> token, Callback<ViewerProfile> done);

    const ApiClientOptions m_options;
    mutable std::mutex m_token_mutex;
    std::optional<std::string> m_token;
    mutable std::mutex m_profile_mutex;
    std::optional<ViewerProfile> m_profile;
    // Counts the changes of account; the profile lock guards it with the profile.
    std::uint64_t m_account = 0;
    // Declared last: destroyed first, so that its event thread has stopped before
    // anything a completion touches goes away.
    std::unique_ptr<http::Client> m_http;
};

// Reads the metadata of a successful response.
ResponseMetadata read_metadata(const http::Response& response);

// Decodes a GraphQL response body for one operation.
expected<GraphqlResult, std::string> decode_graphql_response(Operation operation, std::string_view body);

}  // namespace revlane::github
