/*
 * Builds the application's configuration from compiled-in defaults and environment variables, and
 * derives the origins that pages and avatars may come from. from_environment() fills the endpoints
 * and then evens out the trailing slashes of two of them, so that code appending a path can rely
 * on one form. avatar_sources() and is_app_page() compute their answers from the current fields at
 * each call and store nothing, so they follow a later change to the struct.
 */
#include "config.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "revlane/build_config.hpp"
#include "revlane/github/oauth.hpp"
#include "revlane/http/url.hpp"

namespace revlane {
namespace {
// A variable that is set but empty counts as unset, so it cannot blank out a built-in value.
std::string setting(const char* variable, const char* built_in) {
    const char* value = std::getenv(variable);
    return value && *value ? value : built_in;
}

std::optional<std::chrono::seconds> positive_seconds(const char* variable) {
    const char* text = std::getenv(variable);
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    // strtol stops at the first character it cannot use, so anything left over rejects the text:
    // "90" gives 90 seconds, while "90s", "abc", "0" and "-5" give nullopt and the caller keeps
    // its default.
    if (*end != '\0' || seconds <= 0) return std::nullopt;
    return std::chrono::seconds(seconds);
}

// "scheme://host[:port]" of an absolute URL; empty when it has no host.
std::string origin_of(std::string_view url) {
    auto parsed = http::parse_url(url);
    if (!parsed || parsed->host.empty()) return {};
    return parsed->scheme + "://" + parsed->host + (parsed->port.empty() ? "" : ":" + parsed->port);
}
}  // namespace

std::string project_version() { return REVLANE_VERSION; }

std::vector<std::string> AppConfig::avatar_sources() const {
    std::vector<std::string> sources{"https://avatars.githubusercontent.com"};
    // Skips empty origins and repeats: the API and the web site of one server often share an
    // origin.
    auto add = [&sources](std::string origin) {
        if (!origin.empty() && std::find(sources.begin(), sources.end(), origin) == sources.end())
            sources.push_back(std::move(origin));
    };
    // An Enterprise server serves avatars under its own host, or under "avatars." of it
    // with subdomain isolation; the GraphQL endpoint's host covers a stand-in elsewhere.
    if (auto api = origin_of(endpoints.graphql_endpoint); api != "https://api.github.com") add(api);
    // The empty case must be excluded here, because the substr() calls below need a "://" to cut
    // at.
    if (auto web = origin_of(endpoints.web_url); !web.empty() && web != "https://github.com") {
        const auto host = web.find("://") + 3;
        add(web);
        add(web.substr(0, host) + "avatars." + web.substr(host));
    }
    return sources;
}

bool AppConfig::is_app_page(std::string_view url) const {
    const std::string origin = page_origin();
    if (!url.starts_with(origin)) return false;
    auto rest = url.substr(origin.size());
    return rest.empty() || rest.front() == '/';
}

AppConfig AppConfig::from_environment() {
    AppConfig config;
    auto& e = config.endpoints;
    e.graphql_endpoint = setting("REVLANE_GRAPHQL_URL", REVLANE_DEFAULT_GRAPHQL_URL);
    e.rest_base_url = setting("REVLANE_REST_URL", REVLANE_DEFAULT_REST_URL);
    e.oauth_authorize_url = setting("REVLANE_OAUTH_AUTHORIZE_URL", REVLANE_DEFAULT_OAUTH_AUTHORIZE_URL);
    e.oauth_token_url = setting("REVLANE_OAUTH_TOKEN_URL", REVLANE_DEFAULT_OAUTH_TOKEN_URL);
    e.oauth_client_id = setting("REVLANE_OAUTH_CLIENT_ID", REVLANE_DEFAULT_OAUTH_CLIENT_ID);
    e.oauth_client_secret = setting("REVLANE_OAUTH_CLIENT_SECRET", REVLANE_DEFAULT_OAUTH_CLIENT_SECRET);
    e.feedback_url = setting("REVLANE_FEEDBACK_URL", REVLANE_DEFAULT_FEEDBACK_URL);
    e.update_url = setting("REVLANE_UPDATE_URL", REVLANE_DEFAULT_UPDATE_URL);
    e.update_pubkey = setting("REVLANE_UPDATE_PUBKEY", REVLANE_DEFAULT_UPDATE_PUBKEY);
    e.web_url = setting("REVLANE_WEB_URL", REVLANE_DEFAULT_WEB_URL);
    while (!e.web_url.empty() && e.web_url.back() == '/') e.web_url.pop_back();
    // An empty base stays empty instead of turning into "/".
    if (!e.rest_base_url.empty() && e.rest_base_url.back() != '/') e.rest_base_url += '/';
    if (auto stall = positive_seconds("REVLANE_HTTP_STALL_TIMEOUT")) config.http_stall_timeout = *stall;
    if (auto deadline = positive_seconds("REVLANE_HTTP_DEADLINE")) config.http_deadline = *deadline;
    return config;
}

}  // namespace revlane
