/*
 * Gives the shared GitHub types their text and JSON forms, and reads the small values that come
 * from headers and from the front end. The to_json methods nest: both response types write their
 * metadata, which in turn writes its rate limit. Absent optional values are written as null, so
 * the keys stay the same.
 */
#include "revlane/github/types.hpp"

namespace revlane::github {

std::string GithubError::text() const {
    switch (kind) {
        case GithubErrorKind::TokenMissing: return "token is missing";
        // Two blanks after the colon: the front end and users know the text in this form.
        case GithubErrorKind::InvalidRequest: return "invalid request:  " + detail;
        case GithubErrorKind::MissingUser: return "missing user";
        case GithubErrorKind::InvalidWorkflowFile: return "invalid workflow file: " + detail;
        case GithubErrorKind::Transport: break;
    }
    // Reached by Transport, whose detail is already a whole message and gets no prefix.
    return detail;
}

std::string RateLimit::debug_text() const {
    return "RateLimit { limit: " + std::to_string(limit) + ", remaining: " + std::to_string(remaining) +
           ", reset: " + std::to_string(reset) + ", used: " + std::to_string(used) + " }";
}

Json RateLimit::to_json() const {
    Json out = Json::object();
    out["limit"] = limit;
    out["remaining"] = remaining;
    out["reset"] = reset;
    out["used"] = used;
    return out;
}

Json ResponseMetadata::to_json() const {
    Json out = Json::object();
    out["rate_limit"] = rate_limit.to_json();
    out["token_expiration"] = token_expiration ? Json(*token_expiration) : Json(nullptr);
    return out;
}

Json ApiResponse::to_json() const {
    Json out = Json::object();
    out["metadata"] = metadata.to_json();
    out["data"] = data ? *data : Json(nullptr);
    out["errors"] = errors ? Json(*errors) : Json(nullptr);
    return out;
}

Json RestResponse::to_json() const {
    Json out = Json::object();
    out["metadata"] = metadata.to_json();
    out["data"] = data;
    return out;
}

// Accepts blank to `~` and the tab; other control characters, 0x7F and bytes from 0x80 up are
// refused. An empty value passes.
bool is_visible_ascii(std::string_view value) {
    for (unsigned char c : value)
        if (!((c >= 0x20 && c < 0x7f) || c == '\t')) return false;
    return true;
}

// A missing, malformed or too large value reads as 0 instead of an error: "4999" gives 4999, "12a"
// gives 0 and "4294967296", one above the 32-bit range, gives 0.
std::uint32_t parse_rate_limit_value(std::optional<std::string_view> value) {
    if (!value || !is_visible_ascii(*value)) return 0;
    std::string_view digits = *value;
    // One leading plus is accepted, so "+60" is 60, while "+" alone has no digits and gives 0.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return 0;
    std::uint64_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + std::uint64_t(c - '0');
        // Tested after each digit, so the number entering the next step fits in 32 bits and the
        // 64-bit product cannot overflow, however long the text is.
        if (number > 0xFFFFFFFFull) return 0;
    }
    return static_cast<std::uint32_t>(number);
}

// For the login "octocat" and the mentions filter the text ends in "archived:false
// mentions:octocat". A filter other than ReviewRequested searches mentions.
std::string pull_request_search_text(PullRequestFilter filter, std::string_view login) {
    const std::string_view qualifier = filter == PullRequestFilter::ReviewRequested ? "review-requested" : "mentions";
    return "is:open is:pr archived:false " + std::string(qualifier) + ":" + std::string(login);
}

std::string repository_search_text(std::string_view owner, std::string_view query) {
    return "org:" + std::string(owner) + " in:name " + std::string(query);
}

expected<FindRepositoriesRequest, std::string> FindRepositoriesRequest::decode(const Json& value) {
    auto owner = decode_member<std::string>(value, "owner");
    if (!owner) return unexpected(owner.error());
    auto query = decode_member<std::string>(value, "query");
    if (!query) return unexpected(query.error());
    return FindRepositoriesRequest{std::move(*owner), std::move(*query)};
}

}  // namespace revlane::github

namespace revlane {
expected<github::PullRequestFilter, std::string> Decode<github::PullRequestFilter>::from(const Json& value) {
    if (!value.is_string()) return unexpected(invalid_type(value, "a string"));
    // A reference to the stored string is valid only because the type was checked above.
    const auto& text = value.get_ref<const std::string&>();
    if (text == "reviewRequested") return github::PullRequestFilter::ReviewRequested;
    // The spelling is part of the exchanged format: a value spelled "mentioned" is refused.
    if (text == "mentionned") return github::PullRequestFilter::Mentionned;
    return unexpected("unknown variant `" + text + "`, expected `reviewRequested` or `mentionned`");
}
}  // namespace revlane
