/*
 * Sends GitHub GraphQL and REST requests and hands decoded results to callbacks. An operation
 * builds its request, then passes through send_with, which adds the token, turns transport and
 * status failures into a GithubError and attaches the rate-limit metadata; GraphQL calls go there
 * by way of post_graphql_with. The token and the cached profile sit behind separate mutexes, and a
 * counter stored beside the profile tells a late answer for an earlier account from a current one.
 * Searching pull requests takes the login from that cache, so user_profile or set_account has to
 * succeed first.
 */
#include "revlane/github/api_client.hpp"

#include "revlane/base/log.hpp"
#include "revlane/github/graphql_document.hpp"

namespace revlane::github {
namespace {

// No cursor is sent with a search, so results past the first 20 are not fetched.
constexpr int kSearchCount = 20;
constexpr int kHomepageCount = 10;

// The text of a failed status: GitHub's `message`, or why the body is not an error record.
GithubError status_error(const http::Response& response) {
    // The lambda runs at once, so its three outcomes share the status assignment below. A body
    // that is not JSON, or has no text `message`, gives a Transport error with the reader's
    // explanation; a proper error record gives InvalidRequest.
    auto error = [&] {
        auto body = parse_json(response.body);
        if (!body) return GithubError::transport(body.error());
        auto message = decode_member<std::string>(*body, "message");
        if (!message) return GithubError::transport(message.error());
        return GithubError::invalid_request(std::move(*message));
    }();
    // Set for all three outcomes, so rejects_token() still recognises a 401 whose body could not
    // be read.
    error.status = response.status;
    return error;
}

// Wraps a callback for envelopes so that post_graphql can call it. GraphQL `errors` travel inside
// the successful envelope next to any data; just a failed request or decode becomes an error
// result.
Callback<GraphqlResult> to_api_response(Callback<ApiResponse> done) {
    return [done = std::move(done)](GithubResult<GraphqlResult> result) {
        if (!result) return done(unexpected(std::move(result.error())));
        done(ApiResponse{std::move(result->metadata), std::move(result->data), std::move(result->errors)});
    };
}

}  // namespace

// An absent or malformed rate-limit header reads as 0, so a limit of 0 can also mean that the
// server did not send one.
ResponseMetadata read_metadata(const http::Response& response) {
    ResponseMetadata metadata;
    metadata.rate_limit.limit = parse_rate_limit_value(response.header("X-RateLimit-Limit"));
    metadata.rate_limit.remaining = parse_rate_limit_value(response.header("X-RateLimit-Remaining"));
    metadata.rate_limit.reset = parse_rate_limit_value(response.header("X-RateLimit-Reset"));
    metadata.rate_limit.used = parse_rate_limit_value(response.header("X-RateLimit-Used"));
    // A value with other bytes is dropped rather than failing the response, because the expiration
    // is extra information.
    if (auto expiration = response.header("github-authentication-token-expiration");
        expiration && is_visible_ascii(*expiration))
        metadata.token_expiration = std::string(*expiration);
    return metadata;
}

// Leaves `metadata` at its defaults, since the headers are not visible here; post_graphql_with
// fills it in. For example, {"data": null, "errors": [{"message": "x"}]} gives a result without
// data and with errors ["x"].
expected<GraphqlResult, std::string> decode_graphql_response(Operation operation, std::string_view body) {
    auto parsed = parse_json(body);
    if (!parsed) return unexpected(parsed.error());
    if (!parsed->is_object()) return unexpected(invalid_type(*parsed, "a GraphQL response map"));
    GraphqlResult result;
    if (auto data = parsed->find("data"); data != parsed->end() && !data->is_null()) {
        auto decoded = decode_operation_data(operation, *data);
        if (!decoded) return unexpected(decoded.error());
        result.data = std::move(*decoded);
    }
    // Null and absent both leave `errors` unset, while an empty array gives a set but empty list.
    // One entry without a text `message` fails the whole decode, even when the data was good.
    if (auto errors = parsed->find("errors"); errors != parsed->end() && !errors->is_null()) {
        if (!errors->is_array()) return unexpected(invalid_type(*errors, "a sequence") + " at `errors`");
        std::vector<std::string> messages;
        for (const auto& error : *errors) {
            auto message = decode_member<std::string>(error, "message");
            if (!message) return unexpected(message.error() + " at `errors`");
            messages.push_back(std::move(*message));
        }
        result.errors = std::move(messages);
    }
    return result;
}

// The HTTP options read m_options because `options` has already been moved from. Members are
// initialised in declaration order, so m_options must stay declared before m_http.
ApiClient::ApiClient(ApiClientOptions options, std::optional<std::string> token)
    : m_options(std::move(options)),
      m_token(std::move(token)),
      m_http(std::make_unique<http::Client>(http::ClientOptions{.stall_timeout = m_options.stall_timeout,
                                                                .deadline = {.base = m_options.deadline}})) {}

// The token is replaced before the counter moves, and user_profile reads the two in the opposite
// order. With the steps swapped here, a reader could pair the new count with the old token and
// cache the old account's profile as current. The locks are taken one after the other, not nested,
// so they cannot deadlock.
void ApiClient::set_token(std::string token) {
    {
        std::lock_guard lock(m_token_mutex);
        m_token = std::move(token);
    }
    std::lock_guard lock(m_profile_mutex);
    m_profile.reset();
    // Moving the count makes store_profile drop answers to profile requests that started earlier.
    ++m_account;
}

// Fills the cache in the same step that replaces the token's account, so a pull request search can
// follow without another profile request. The token-then-count order matters here as in set_token.
void ApiClient::set_account(std::string token, ViewerProfile profile) {
    {
        std::lock_guard lock(m_token_mutex);
        m_token = std::move(token);
    }
    std::lock_guard lock(m_profile_mutex);
    m_profile = std::move(profile);
    ++m_account;
}

// Requests already sent hold their own copy of the token and still complete, but a profile they
// bring back no longer matches the count and is not cached.
void ApiClient::sign_out() {
    {
        std::lock_guard lock(m_token_mutex);
        m_token.reset();
    }
    std::lock_guard lock(m_profile_mutex);
    m_profile.reset();
    ++m_account;
}

// Comparing and clearing under one lock protects a newer sign-in. If a request with token A is
// refused after token B was set, clearing A returns false and leaves B, the profile and the count
// untouched. With no token stored the comparison also fails, so the result is false.
bool ApiClient::clear_token_if(const std::string& token) {
    {
        std::lock_guard lock(m_token_mutex);
        if (m_token != token) return false;
        m_token.reset();
    }
    // The refused account's profile goes with its token, like any sign-out.
    std::lock_guard lock(m_profile_mutex);
    m_profile.reset();
    ++m_account;
    return true;
}

bool ApiClient::has_token() const {
    std::lock_guard lock(m_token_mutex);
    return m_token.has_value();
}

// Returns a copy, because a reference would be read after the lock is released.
std::optional<std::string> ApiClient::current_token() const {
    std::lock_guard lock(m_token_mutex);
    return m_token;
}

std::optional<ViewerProfile> ApiClient::cached_profile() const {
    std::lock_guard lock(m_profile_mutex);
    return m_profile;
}

// The count shares the profile's mutex because the two change together.
std::uint64_t ApiClient::current_account() const {
    std::lock_guard lock(m_profile_mutex);
    return m_account;
}

// The check and the write share one lock, so the account cannot change between them. A request
// begun at count 3 and answered after a sign-out made it 4 is ignored.
void ApiClient::store_profile(std::uint64_t account, ViewerProfile profile) {
    std::lock_guard lock(m_profile_mutex);
    if (account == m_account) m_profile = std::move(profile);
}

void ApiClient::send(http::Request request, Callback<SentResponse> done) {
    // The token is copied out: a token replaced while this request is in flight
    // applies to the next request only.
    send_with(current_token(), std::move(request), std::move(done));
}

// Takes the token as an argument so that check_token can try one that is not stored. Without a
// token `done` runs at once on the calling thread and nothing is sent; otherwise it runs from the
// HTTP client's completion.
void ApiClient::send_with(std::optional<std::string> token, http::Request request, Callback<SentResponse> done) {
    if (!token) return done(unexpected(GithubError::token_missing()));
    request.headers.push_back({"Authorization", "Bearer " + *token, /*sensitive=*/true});
    request.headers.push_back({"user-agent", std::string(kUserAgent)});
    // The header now carries the token, so this function's copy is dropped before the request goes
    // out.
    token.reset();

    m_http->perform(std::move(request), [done = std::move(done)](expected<http::Response, std::string> result) {
        if (!result) return done(unexpected(GithubError::transport(std::move(result.error()))));
        // Anything outside 200 to 299 is a failure, including a 304 or a redirect that reaches
        // this point. Such an error carries the status but no rate-limit metadata.
        if (result->status < 200 || result->status > 299) return done(unexpected(status_error(*result)));
        SentResponse sent{std::move(*result), {}};
        // Read from `sent` because the response has just been moved out of `result`.
        sent.metadata = read_metadata(sent.response);
        if (auto logger = log::get(log::api_client); logger->should_log(spdlog::level::debug))
            logger->debug("Rate limit: {}", sent.metadata.rate_limit.debug_text());
        done(std::move(sent));
    });
}

void ApiClient::post_graphql(Operation operation, Json variables, Callback<GraphqlResult> done) {
    post_graphql_with(current_token(), operation, std::move(variables), std::move(done));
}

void ApiClient::post_graphql_with(std::optional<std::string> token, Operation operation, Json variables,
                                  Callback<GraphqlResult> done) {
    Json body = Json::object();
    // May be JSON null, which fetch_profile passes for an operation without variables.
    body["variables"] = std::move(variables);
    // The same document goes with every operation, and `operationName` tells the server which of
    // its operations to run.
    body["query"] = kGraphqlDocument;
    body["operationName"] = operation_name(operation);

    http::Request request;
    request.method = http::Method::Post;
    request.url = m_options.endpoints.graphql_endpoint;
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = to_compact(body);
    send_with(std::move(token), std::move(request), [operation, done = std::move(done)](GithubResult<SentResponse> sent) {
        if (!sent) return done(unexpected(std::move(sent.error())));
        auto decoded = decode_graphql_response(operation, sent->response.body);
        // A body that does not match the model is reported as a Transport error, although the HTTP
        // exchange itself succeeded.
        if (!decoded) return done(unexpected(GithubError::transport(std::move(decoded.error()))));
        decoded->metadata = std::move(sent->metadata);
        done(std::move(*decoded));
    });
}

void ApiClient::user_profile(Callback<ViewerProfile> done) {
    // The account is read before the token: a sign-in in between makes the answer one
    // not to cache, never the old account's profile cached for the new one.
    const std::uint64_t account = current_account();
    // The callback uses `this`, so the client must still exist when the answer arrives. The
    // profile is stored before `done` runs and the lock is released by then, so `done` may start a
    // pull request search straight away. A failure leaves the cached profile as it was.
    fetch_profile(current_token(), [this, account, done = std::move(done)](GithubResult<ViewerProfile> profile) {
        if (profile) store_profile(account, *profile);
        done(std::move(profile));
    });
}

// Changes neither the stored token nor the cached profile; a caller that accepts the answer can
// pass both to set_account.
void ApiClient::check_token(std::string token, Callback<ViewerProfile> done) {
    fetch_profile(std::move(token), std::move(done));
}

void ApiClient::fetch_profile(std::optional<std::string> token, Callback<ViewerProfile> done) {
    post_graphql_with(std::move(token), Operation::UserProfile, nullptr,
                      [done = std::move(done)](GithubResult<GraphqlResult> result) {
                          if (!result) return done(unexpected(std::move(result.error())));
                          // An answer without data becomes MissingUser, whatever its `errors` say.
                          if (!result->data) return done(unexpected(GithubError::missing_user()));
                          // decode_graphql_response has already refused data without a `viewer`,
                          // so this lookup finds one.
                          auto profile = ViewerProfile::from_viewer((*result->data)["viewer"]);
                          if (!profile) return done(unexpected(GithubError::transport(std::move(profile.error()))));
                          // The expiration comes from a response header, not from the viewer
                          // record, so from_viewer cannot set it.
                          profile->token_expire_at = result->metadata.token_expiration;
                          done(std::move(*profile));
                      });
}

void ApiClient::homepage_query(Callback<ApiResponse> done) {
    Json variables = Json::object();
    variables["pullRequestCount"] = kHomepageCount;
    variables["topRepositoryCount"] = kHomepageCount;
    post_graphql(Operation::Homepage, std::move(variables), to_api_response(std::move(done)));
}

void ApiClient::search_pull_requests(PullRequestFilter filter, Callback<ApiResponse> done) {
    // Without a token there can be no profile either; saying the token is missing
    // tells the user what to do.
    if (!has_token()) return done(unexpected(GithubError::token_missing()));
    // The login is copied out so that the mutex is not held while the request is built and sent.
    std::optional<std::string> login;
    {
        std::lock_guard lock(m_profile_mutex);
        if (m_profile) login = m_profile->login;
    }
    // A token alone is not enough: after set_token the cache is empty, and this error is returned
    // until a profile has been stored.
    if (!login) return done(unexpected(GithubError::missing_user()));
    Json variables = Json::object();
    variables["count"] = kSearchCount;
    variables["query"] = pull_request_search_text(filter, *login);
    post_graphql(Operation::SearchPullRequest, std::move(variables), to_api_response(std::move(done)));
}

// Needs no cached profile, as the owner is given; a missing token is reported by send_with.
void ApiClient::search_repositories(std::string owner, std::string query, Callback<ApiResponse> done) {
    Json variables = Json::object();
    variables["count"] = kSearchCount;
    variables["query"] = repository_search_text(owner, query);
    post_graphql(Operation::FindRepositories, std::move(variables), to_api_response(std::move(done)));
}

void ApiClient::list_workflows(const FindWorkflowsRequest& request, Callback<RestResponse> done) {
    auto path = repository_path(request.owner, request.repository);
    if (!path) return done(unexpected(std::move(path.error())));
    http::Request http_request;
    // The path starts with "repos/" and has no leading slash, so the base URL has to end with one.
    // Owner "o" and repository "r" add "repos/o/r/actions/workflows".
    http_request.url = m_options.endpoints.rest_base_url + *path + "/actions/workflows";
    http_request.headers.push_back({"Accept", "application/vnd.github+json"});
    send(std::move(http_request), [done = std::move(done)](GithubResult<SentResponse> sent) {
        if (!sent) return done(unexpected(std::move(sent.error())));
        auto body = parse_json(sent->response.body);
        if (!body) return done(unexpected(GithubError::transport(std::move(body.error()))));
        auto workflows = decode_workflows(*body);
        if (!workflows) return done(unexpected(GithubError::transport(std::move(workflows.error()))));
        done(RestResponse{std::move(sent->metadata), std::move(*workflows)});
    });
}

// Both paths are checked before anything is sent, so a refused name or "." segment reaches `done`
// at once.
void ApiClient::get_file_contents(const FileRequest& request, Callback<FileContents> done) {
    auto path = repository_path(request.owner, request.repository);
    if (!path) return done(unexpected(std::move(path.error())));
    auto file_path = encode_file_path(request.file_path);
    if (!file_path) return done(unexpected(std::move(file_path.error())));
    http::Request http_request;
    http_request.url = m_options.endpoints.rest_base_url + *path + "/contents/" + *file_path;
    // The raw media type makes GitHub send the file's own bytes instead of a JSON record with
    // Base64 content, which is why the body goes to decode_text and not to parse_json.
    http_request.headers.push_back({"Accept", "application/vnd.github.raw+json"});
    send(std::move(http_request), [done = std::move(done)](GithubResult<SentResponse> sent) {
        if (!sent) return done(unexpected(std::move(sent.error())));
        auto text = decode_text(sent->response.body, sent->response.header("Content-Type"));
        if (!text) return done(unexpected(GithubError::transport(std::move(text.error()))));
        done(FileContents{std::move(*text), std::move(sent->metadata)});
    });
}

void ApiClient::dispatch_workflow(const RunWorkflowRequest& request, Callback<void> done) {
    auto path = repository_path(request.owner, request.repository);
    if (!path) return done(unexpected(std::move(path.error())));
    http::Request http_request;
    http_request.method = http::Method::Post;
    http_request.url = m_options.endpoints.rest_base_url + *path + "/actions/workflows/" +
                       std::to_string(request.workflow_id) + "/dispatches";
    http_request.headers.push_back({"Content-Type", "application/json"});
    http_request.headers.push_back({"Accept", "application/vnd.github+json"});
    http_request.body = to_compact(dispatch_body(request));
    send(std::move(http_request), [done = std::move(done)](GithubResult<SentResponse> sent) {
        if (!sent) return done(unexpected(std::move(sent.error())));
        // Any 2xx status counts as success and the body is not read. The empty braces build a
        // success value, since this result has no payload.
        done({});
    });
}

}  // namespace revlane::github
