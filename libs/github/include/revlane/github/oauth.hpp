#pragma once
// The browser sign-in's two halves: the authorization URL with a PKCE challenge and
// a state value, and the exchange of the code that comes back through the
// application's URL scheme for an access token. The client secret, the codes and the
// tokens never appear in a log line or an error text.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "revlane/base/expected.hpp"
#include "revlane/http/http_client.hpp"
#include "revlane/http/url.hpp"

namespace revlane::github {

struct OAuthSettings {
    std::string client_id;
    std::string client_secret;
    std::string authorize_url;  // path "/login/oauth/authorize"
    std::string token_url;      // path "/login/oauth/access_token"
    std::string redirect_uri;   // "revlane://github/auth-callback"
};

// What the callback must match: kept between the start and the end of one sign-in.
struct PendingSignIn {
    std::string verifier;  // 43 characters: 32 random bytes, unpadded URL-safe Base64
    std::string state;     // 22 characters: 16 random bytes, same encoding
};

struct AuthorizationRequest {
    std::string url;
    PendingSignIn pending;
};

enum class OAuthErrorKind { CodeMissing, StateMissing, StateMismatch, TokenRequest };

struct OAuthError {
    OAuthErrorKind kind;
    // The callback URL (with any code hidden) for the first two kinds; the exchange's
    // own text ("Request failed", ...) for TokenRequest.
    std::string detail;
    std::string text() const;
};

// The scopes asked for, in this order.
inline const std::vector<std::string> kOAuthScopes = {"repo", "read:org", "gist", "read:user", "user:email"};

// application/x-www-form-urlencoded, both ways.
std::string form_encode(std::string_view text);
std::string form_decode(std::string_view text);
// The query's pairs in order, each name and value decoded.
std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query);

std::string base64url_unpadded(std::string_view bytes);
// The S256 form of a verifier: unpadded URL-safe Base64 of its SHA-256 digest.
std::string pkce_challenge(std::string_view verifier);
// Byte-for-byte, in time that depends only on the lengths.
bool constant_time_equal(std::string_view a, std::string_view b);
// The URL with the value of every "code" parameter replaced, for messages and logs.
std::string hide_code(std::string_view url);

using TokenCallback = std::function<void(expected<std::string, OAuthError>)>;

class OAuthClient {
public:
    // Fails with the start-up message of the endpoint that does not parse: "valid auth
    // uri", "valid token uri" or "valid callback uri".
    static expected<std::unique_ptr<OAuthClient>, std::string> create(OAuthSettings settings);
    OAuthClient(const OAuthClient&) = delete;
    OAuthClient& operator=(const OAuthClient&) = delete;

    // False when the build has no OAuth application: the browser sign-in cannot work.
    bool configured() const { return !m_settings.client_id.empty(); }
    const std::string& redirect_uri() const { return m_settings.redirect_uri; }

    // A fresh verifier and state from the system's secure random source, and the
    // authorization URL that carries the challenge. Opening it is the caller's part.
    AuthorizationRequest authorize() const;

    // Checks the callback against the pending sign-in and trades its code for a token.
    // `done` runs once, on the HTTP event thread (or at once for a check failure).
    void exchange_callback(const std::string& callback_url, const PendingSignIn& pending, TokenCallback done);

    // Stops the HTTP thread: no completion runs after this returns.
    void shutdown() { m_http->stop(); }

private:
    explicit OAuthClient(OAuthSettings settings);

    const OAuthSettings m_settings;
    // A client of its own that follows no redirects.
    std::unique_ptr<http::Client> m_http;
};

// Decodes the token endpoint's answer: the access token, or the exchange's error text.
expected<std::string, std::string> decode_token_response(const http::Response& response);

}  // namespace revlane::github
