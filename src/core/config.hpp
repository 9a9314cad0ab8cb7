#pragma once
// The compiled-in application configuration. Endpoints and keys are build settings
// that an environment variable of the same purpose can override (tests, GitHub
// Enterprise, the demo).
#include <chrono>
#include <string>
#include <vector>

namespace revlane {

struct Endpoints {
    std::string graphql_endpoint;     // REVLANE_GRAPHQL_URL
    std::string rest_base_url;        // REVLANE_REST_URL, ends in "/"
    std::string oauth_authorize_url;  // REVLANE_OAUTH_AUTHORIZE_URL
    std::string oauth_token_url;      // REVLANE_OAUTH_TOKEN_URL
    std::string oauth_client_id;      // REVLANE_OAUTH_CLIENT_ID
    std::string oauth_client_secret;  // REVLANE_OAUTH_CLIENT_SECRET (never logged)
    std::string feedback_url;         // REVLANE_FEEDBACK_URL
    std::string update_url;           // REVLANE_UPDATE_URL, ends in "/latest.json"
    std::string update_pubkey;        // REVLANE_UPDATE_PUBKEY
    std::string web_url;              // REVLANE_WEB_URL, the web site's base address, no trailing "/"
};

// The project's version, from the top-level CMakeLists.txt.
std::string project_version();

struct AppConfig {
    std::string product_name = "Revlane";
    std::string version = project_version();
    std::string identifier = "dev.revlane.app";
    // The pages are served from a scheme of our own; only pages of this origin may call commands.
    std::string page_scheme = "revlane-app";
    std::string page_host = "app";
    std::vector<std::string> deep_link_schemes = {"revlane"};
    std::string redirect_uri = "revlane://github/auth-callback";
    Endpoints endpoints;
    // A GitHub connection that moves no byte for this long is abandoned (REVLANE_HTTP_STALL_TIMEOUT, seconds).
    std::chrono::seconds http_stall_timeout{60};
    // No GitHub request lasts longer than this, moving or not (REVLANE_HTTP_DEADLINE, seconds).
    std::chrono::seconds http_deadline{60};

    std::string page_origin() const { return page_scheme + "://" + page_host; }
    std::string page_url(const std::string& path) const { return page_origin() + "/" + path; }
    // True for a page URL of the application's own origin.
    bool is_app_page(std::string_view url) const;
    // The origins the pages show avatars from: GitHub's avatar host, and for GitHub
    // Enterprise Server (or a local stand-in) the configured server's own.
    std::vector<std::string> avatar_sources() const;

    static AppConfig from_environment();
};

}  // namespace revlane
