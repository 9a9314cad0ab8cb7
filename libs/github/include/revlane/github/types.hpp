#pragma once
// The error type of the GitHub client and the records that travel with every result.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "revlane/base/decode.hpp"
#include "revlane/base/expected.hpp"
#include "revlane/base/json.hpp"

namespace revlane::github {

enum class GithubErrorKind { TokenMissing, InvalidRequest, MissingUser, InvalidWorkflowFile, Transport };

struct GithubError {
    GithubErrorKind kind;
    std::string detail;  // GitHub's message, the YAML reader's text or the transport's text
    int status = 0;      // the HTTP status of a refused request, else 0

    static GithubError token_missing() { return {GithubErrorKind::TokenMissing, {}}; }
    static GithubError invalid_request(std::string message) { return {GithubErrorKind::InvalidRequest, std::move(message)}; }
    static GithubError missing_user() { return {GithubErrorKind::MissingUser, {}}; }
    static GithubError invalid_workflow_file(std::string error) {
        return {GithubErrorKind::InvalidWorkflowFile, std::move(error)};
    }
    static GithubError transport(std::string error) { return {GithubErrorKind::Transport, std::move(error)}; }

    // GitHub refused the credentials themselves (a revoked or expired token).
    bool rejects_token() const { return status == 401; }

    // What users and logs see.
    std::string text() const;
};

template <class T>
using GithubResult = expected<T, GithubError>;

// Results are delivered through callbacks so that no thread waits on the network.
template <class T>
using Callback = std::function<void(GithubResult<T>)>;

struct RateLimit {
    std::uint32_t limit = 0;
    std::uint32_t remaining = 0;
    std::uint32_t reset = 0;
    std::uint32_t used = 0;

    std::string debug_text() const;
    Json to_json() const;
};

struct ResponseMetadata {
    RateLimit rate_limit;
    std::optional<std::string> token_expiration;

    Json to_json() const;
};

// Envelope of a GraphQL operation's result.
struct ApiResponse {
    ResponseMetadata metadata;
    std::optional<Json> data;
    std::optional<std::vector<std::string>> errors;

    Json to_json() const;
};

// Envelope of a REST operation's result.
struct RestResponse {
    ResponseMetadata metadata;
    Json data;

    Json to_json() const;
};

inline void to_json(Json& out, const ApiResponse& response) { out = response.to_json(); }
inline void to_json(Json& out, const RestResponse& response) { out = response.to_json(); }

// Reads a rate-limit header value: visible ASCII only, an unsigned 32-bit decimal
// with at most one leading "+"; anything else (or no header) reads as 0.
std::uint32_t parse_rate_limit_value(std::optional<std::string_view> value);

// True when every byte is visible ASCII, a blank or a tab.
bool is_visible_ascii(std::string_view value);

enum class PullRequestFilter { ReviewRequested, Mentionned };

// The search text for open pull requests that wait for `login`'s review or mention them.
std::string pull_request_search_text(PullRequestFilter filter, std::string_view login);
// The search text for repositories of `owner` whose name holds `query`.
std::string repository_search_text(std::string_view owner, std::string_view query);

struct FindRepositoriesRequest {
    std::string owner;
    std::string query;

    static expected<FindRepositoriesRequest, std::string> decode(const Json& value);
};

}  // namespace revlane::github

namespace revlane {
template <>
struct Decode<github::PullRequestFilter> {
    static expected<github::PullRequestFilter, std::string> from(const Json& value);
};
}  // namespace revlane
