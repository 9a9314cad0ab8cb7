/*
 * Signs a user in with the OAuth authorization code flow and PKCE. authorize() draws a fresh
 * verifier and state, puts the state and the SHA-256 challenge of the verifier in the browser URL,
 * and hands both values back in a PendingSignIn that the caller must keep. exchange_callback()
 * needs that same PendingSignIn: it parses the callback URL, compares the state, and only then
 * posts the code and the verifier to the token endpoint. decode_token_response turns the answer
 * into a token or an error text, and the outcome reaches the caller through the done callback.
 */
#include "revlane/github/oauth.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <stdexcept>

#include "revlane/base/json.hpp"

namespace revlane::github {
namespace {

// Draws the given number of random bytes and returns them as unpadded base64url, so the text is
// longer than the count: 32 bytes give 43 characters and 16 give 22. The result needs no escaping
// in a URL.
std::string random_token(std::size_t bytes) {
    std::string buffer(bytes, '\0');
    // The system's secure random source; without it no sign-in can be made safely.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(buffer.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("the secure random source failed");
    return base64url_unpadded(buffer);
}

std::string standard_base64(std::string_view bytes) {
    // Base64 writes 4 characters for each started group of 3 bytes: 32 bytes give 4 * (34 / 3) =
    // 44. EVP_EncodeBlock also writes a terminating zero, which lands on the string's own
    // terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

bool is_absolute_url(const std::string& text) {
    auto parsed = http::parse_url(text);
    return parsed && !parsed->scheme.empty() && !parsed->host.empty();
}

// RFC 6749's standard error response in its usual text form.
std::optional<std::string> error_response_text(const Json& body) {
    // Nothing is returned unless `error` is a string, which tells the caller to go on reading the
    // body as a normal answer. The description and URI are optional, and one of the wrong type is
    // left out: error "denied" with description "no" gives "denied: no".
    if (!body.is_object()) return std::nullopt;
    auto error = body.find("error");
    if (error == body.end() || !error->is_string()) return std::nullopt;
    std::string text = error->get<std::string>();
    if (auto description = body.find("error_description"); description != body.end() && description->is_string())
        text += ": " + description->get<std::string>();
    if (auto uri = body.find("error_uri"); uri != body.end() && uri->is_string())
        text += " / See " + uri->get<std::string>();
    return text;
}

}  // namespace

// The mismatch text leaves out the detail. For the two missing cases the detail is the callback
// URL after hide_code, so the authorization code does not reach the message.
std::string OAuthError::text() const {
    switch (kind) {
        case OAuthErrorKind::CodeMissing: return "code missing in callback URL: " + detail;
        case OAuthErrorKind::StateMissing: return "state missing in callback URL: " + detail;
        case OAuthErrorKind::StateMismatch: return "csrf token mismatch";
        case OAuthErrorKind::TokenRequest: return "failed to get token: " + detail;
    }
    return detail;
}

// Encodes for application/x-www-form-urlencoded, used for both the query and the POST body.
// Letters, digits and `*-._` stay, a space becomes `+`, and other bytes become %XX, so UTF-8 text
// is escaped byte by byte.
std::string form_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The byte must be unsigned: a negative char would give a negative index into kHex below.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // The high half comes first: `/` is 0x2F, so 2 and 15 pick "2" and "F" for "%2F".
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

// Reverses form_encode, and never fails: a `%` without two hex digits after it is kept as written.
// "%41+%4" becomes "A %4".
std::string form_decode(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            // Skips the two digits; the loop's own step then passes the `%`.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits a query into decoded pairs in their written order, keeping duplicates. "a=1&&b&c=x=y"
// gives (a, 1), (b, empty) and (c, "x=y"): empty pieces are dropped and only the first `=`
// separates.
std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!query.empty()) {
        const auto end = query.find('&');
        const std::string_view piece = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
        if (piece.empty()) continue;
        // The split comes before decoding, so an escaped `&` or `=` inside a value cannot be taken
        // for a separator.
        const auto equals = piece.find('=');
        if (equals == std::string_view::npos)
            pairs.emplace_back(form_decode(piece), "");
        else
            pairs.emplace_back(form_decode(piece.substr(0, equals)), form_decode(piece.substr(equals + 1)));
    }
    return pairs;
}

std::string base64url_unpadded(std::string_view bytes) {
    std::string out = standard_base64(bytes);
    while (!out.empty() && out.back() == '=') out.pop_back();
    // `+` and `/` have their own meaning in URLs, so the URL alphabet replaces them with `-` and
    // `_`.
    for (char& c : out) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    return out;
}

// The S256 method of PKCE: the raw 32-byte digest is encoded, not its hex form, giving 43
// characters. The hash is taken over the verifier's text exactly as exchange_callback later sends
// it.
std::string pkce_challenge(std::string_view verifier) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
    return base64url_unpadded(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// Compares without stopping at the first differing byte, so the time taken does not tell how much
// of the state matched. A difference in length does return at once.
bool constant_time_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Replaces the value of each `code` parameter and leaves the rest of the URL as written, fragment
// included: "cb?code=x&state=y#f" becomes "cb?code=<hidden>&state=y#f". Without a `?` the URL
// comes back unchanged.
std::string hide_code(std::string_view url) {
    const auto question = url.find('?');
    if (question == std::string_view::npos) return std::string(url);
    const auto hash = url.find('#', question);
    const std::string_view query =
        url.substr(question + 1, hash == std::string_view::npos ? std::string_view::npos : hash - question - 1);
    std::string out(url.substr(0, question + 1));
    bool first = true;
    std::string_view rest = query;
    while (true) {
        const auto end = rest.find('&');
        std::string_view piece = rest.substr(0, end);
        if (!first) out += '&';
        first = false;
        const auto equals = piece.find('=');
        // The name is decoded before the comparison, so "c%6Fde=x" is hidden too. A bare `code`
        // without `=` has no value to hide.
        if (form_decode(piece.substr(0, equals)) == "code" && equals != std::string_view::npos)
            out += std::string(piece.substr(0, equals)) + "=<hidden>";
        else
            out += piece;
        // The end is tested after the piece is written, so an empty last piece, as in "a=1&",
        // keeps its `&`.
        if (end == std::string_view::npos) break;
        rest = rest.substr(end + 1);
    }
    if (hash != std::string_view::npos) out += url.substr(hash);
    return out;
}

// Checks the three URLs before a client exists, so the other methods can rely on each having a
// scheme and a host. The first bad one decides the error text.
expected<std::unique_ptr<OAuthClient>, std::string> OAuthClient::create(OAuthSettings settings) {
    if (!is_absolute_url(settings.authorize_url)) return unexpected(std::string("valid auth uri"));
    if (!is_absolute_url(settings.token_url)) return unexpected(std::string("valid token uri"));
    if (!is_absolute_url(settings.redirect_uri)) return unexpected(std::string("valid callback uri"));
    return std::unique_ptr<OAuthClient>(new OAuthClient(std::move(settings)));
}

OAuthClient::OAuthClient(OAuthSettings settings)
    : m_settings(std::move(settings)),
      m_http(std::make_unique<http::Client>(http::ClientOptions{.follow_redirects = false})) {}

// Each call makes new random values, so the returned PendingSignIn belongs to this URL alone and
// one from another call will fail the state check.
AuthorizationRequest OAuthClient::authorize() const {
    PendingSignIn pending{random_token(32), random_token(16)};
    std::string scope;
    // Scopes are joined with single blanks, which form_encode later writes as `+`.
    for (const auto& s : kOAuthScopes) scope += (scope.empty() ? "" : " ") + s;
    const std::pair<const char*, std::string> parameters[] = {
        {"response_type", "code"},
        {"client_id", m_settings.client_id},
        {"state", pending.state},
        {"code_challenge", pkce_challenge(pending.verifier)},
        {"code_challenge_method", "S256"},
        {"redirect_uri", m_settings.redirect_uri},
        {"scope", scope},
    };
    std::string url = m_settings.authorize_url;
    // An endpoint that already has a query keeps it; ours are appended after it.
    char separator = url.find('?') == std::string::npos ? '?' : '&';
    for (const auto& [name, value] : parameters) {
        url += separator;
        url += std::string(name) + "=" + form_encode(value);
        separator = '&';
    }
    return {std::move(url), std::move(pending)};
}

// A bad callback calls done before this method returns, without any request being sent; otherwise
// done is called from the response handler.
void OAuthClient::exchange_callback(const std::string& callback_url, const PendingSignIn& pending, TokenCallback done) {
    auto parsed = http::parse_url(callback_url);
    // A URL that cannot be parsed counts as one with an empty query, so it is reported as a
    // missing code.
    const auto pairs = parse_query(parsed ? parsed->query : std::string());
    // The first of several equal names wins. A name with an empty value is still found, so `code=`
    // does not count as missing.
    auto first = [&](std::string_view name) -> std::optional<std::string> {
        for (const auto& [key, value] : pairs)
            if (key == name) return value;
        return std::nullopt;
    };
    const auto code = first("code");
    if (!code) return done(unexpected(OAuthError{OAuthErrorKind::CodeMissing, hide_code(callback_url)}));
    const auto state = first("state");
    if (!state) return done(unexpected(OAuthError{OAuthErrorKind::StateMissing, hide_code(callback_url)}));
    // This must stay ahead of the request: a callback that does not answer this sign-in must not
    // have its code exchanged.
    if (!constant_time_equal(*state, pending.state))
        return done(unexpected(OAuthError{OAuthErrorKind::StateMismatch, ""}));

    http::Request request;
    request.method = http::Method::Post;
    request.url = m_settings.token_url;
    request.fresh_connection = true;
    // RFC 6749 2.3.1: the identifier and secret are form-encoded before Basic encoding.
    const std::string credentials = form_encode(m_settings.client_id) + ":" + form_encode(m_settings.client_secret);
    request.headers = {
        {"Accept", "application/json"},
        {"Content-Type", "application/x-www-form-urlencoded"},
        {"Authorization", "Basic " + standard_base64(credentials), true},
    };
    // The verifier lets the server recompute the challenge sent by authorize(), and the redirect
    // URI is the same setting used there.
    request.body = "grant_type=authorization_code&code=" + form_encode(*code) +
                   "&code_verifier=" + form_encode(pending.verifier) +
                   "&redirect_uri=" + form_encode(m_settings.redirect_uri);
    // The handler owns done and captures nothing else, so it does not depend on the arguments of
    // this call, which may be gone by then.
    m_http->perform(std::move(request), [done = std::move(done)](expected<http::Response, std::string> response) {
        // The transport's own text may name the request; only the fixed text goes out.
        if (!response) return done(unexpected(OAuthError{OAuthErrorKind::TokenRequest, "Request failed"}));
        auto token = decode_token_response(*response);
        if (!token) return done(unexpected(OAuthError{OAuthErrorKind::TokenRequest, token.error()}));
        done(std::move(*token));
    });
}

expected<std::string, std::string> decode_token_response(const http::Response& response) {
    // The status is only noted here, because an error object in the body takes precedence over it
    // and gives the more useful text.
    const bool success = response.status >= 200 && response.status < 300;
    auto body = parse_json(response.body);
    // GitHub answers a refused exchange with an error object, often with status 200.
    if (body)
        if (auto error = error_response_text(*body)) return unexpected("Server returned error response: " + *error);
    if (!success && response.body.empty())
        return unexpected(std::string("Other error: Server returned empty error response"));
    if (!success || !body || !body->is_object()) return unexpected(std::string("Failed to parse server response"));
    auto token = body->find("access_token");
    auto type = body->find("token_type");
    if (token == body->end() || !token->is_string() || type == body->end() || !type->is_string())
        return unexpected(std::string("Failed to parse server response"));
    // `expires_in` may be absent, null or an unsigned number; a negative number or a string
    // refuses the whole answer. The value itself is not passed on.
    if (auto expires = body->find("expires_in"); expires != body->end() && !expires->is_number_unsigned() &&
                                                  !expires->is_null())
        return unexpected(std::string("Failed to parse server response"));
    return token->get<std::string>();
}

}  // namespace revlane::github
