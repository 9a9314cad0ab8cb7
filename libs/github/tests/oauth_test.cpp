// The OAuth client against the local stand-in, which plays GitHub's authorization
// and token endpoints (checking the PKCE verifier, the client credentials and the
// redirect URI).
#include "revlane/github/oauth.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <future>
#include <set>

#include "test_helpers.hpp"

namespace revlane::github {
namespace {

using testing::shared_standin;

class OAuthTest : public ::testing::Test {
protected:
    void SetUp() override { shared_standin().reset(); }

    OAuthSettings settings() const {
        auto app = shared_standin().oauth();
        return {app["client_id"].get<std::string>(), app["client_secret"].get<std::string>(),
                shared_standin().base_url() + "/login/oauth/authorize",
                shared_standin().base_url() + "/login/oauth/access_token", "revlane://github/auth-callback"};
    }

    std::unique_ptr<OAuthClient> client(OAuthSettings s) {
        auto created = OAuthClient::create(std::move(s));
        EXPECT_TRUE(created) << created.error();
        return std::move(*created);
    }

    // What a browser does with the authorization URL: asks the server and reads where
    // it is sent back to.
    static std::string visit(const std::string& url) {
        http::Client browser(http::ClientOptions{.follow_redirects = false});
        std::promise<expected<http::Response, std::string>> answer;
        browser.perform({.url = url}, [&](expected<http::Response, std::string> r) { answer.set_value(std::move(r)); });
        auto response = answer.get_future().get();
        EXPECT_TRUE(response) << response.error();
        if (!response) return {};
        EXPECT_EQ(response->status, 302) << response->body;
        // A missing Location becomes empty text, which then fails the caller's check of the
        // callback's beginning.
        return std::string(response->header("Location").value_or(""));
    }

    static expected<std::string, OAuthError> exchange(OAuthClient& oauth, const std::string& callback,
                                                      const PendingSignIn& pending) {
        std::promise<expected<std::string, OAuthError>> result;
        oauth.exchange_callback(callback, pending, [&](expected<std::string, OAuthError> r) { result.set_value(r); });
        auto future = result.get_future();
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "no answer from the exchange";
            return unexpected(OAuthError{OAuthErrorKind::TokenRequest, "test gave up"});
        }
        return future.get();
    }

    // Gives the decoded value of the first pair with this name. An absent name and an empty value
    // look alike, and the URL has to parse, because the result is used unchecked.
    static std::string query_value(const std::string& url, const std::string& name) {
        for (const auto& [key, value] : parse_query(http::parse_url(url)->query))
            if (key == name) return value;
        return {};
    }
};

TEST(OAuthPkce, ChallengeMatchesTheRfcExample) {
    // RFC 7636, appendix B.
    EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // The bits of fb ff fe split into the six-bit groups 62, 63, 63, 62. Ordinary base64 writes
    // these as +//+, so this one input covers both characters that the URL alphabet replaces.
    EXPECT_EQ(base64url_unpadded(std::string("\xfb\xff\xfe", 3)), "-__-");
    // One byte gives two characters, and the two padding signs that base64 would add are left out.
    EXPECT_EQ(base64url_unpadded("a"), "YQ");
}

TEST(OAuthForm, EncodingAndDecodingFollowTheFormRules) {
    EXPECT_EQ(form_encode("repo read:org gist"), "repo+read%3Aorg+gist");
    EXPECT_EQ(form_encode("revlane://github/auth-callback"), "revlane%3A%2F%2Fgithub%2Fauth-callback");
    // Of the punctuation here only the tilde is escaped. Plain URL escaping would leave it alone,
    // so the two encodings are not interchangeable.
    EXPECT_EQ(form_encode("a-b_c.d*e~"), "a-b_c.d*e%7E");
    // Hex digits may be lower case, and %2B comes back as a plus sign while a bare plus becomes a
    // blank. Broken escapes, here %zz and the cut-off %4, stay as they were and are not an error.
    EXPECT_EQ(form_decode("a+b%2Bc%3d%zz%4"), "a b+c=%zz%4");
    // The empty piece between the two ampersands is skipped, a name without an equals sign gets an
    // empty value, and the repeated code is kept, which makes four pairs.
    auto pairs = parse_query("code=1&&state=a%20b&flag&code=2");
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"state", "a b"}));
    EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"flag", ""}));
}

TEST(OAuthForm, CodesAreHiddenFromQuotedUrls) {
    // What counts is the parameter's name: the value of x happens to be the word code and stays
    // visible.
    EXPECT_EQ(hide_code("revlane://github/auth-callback?code=abc&state=s&x=code"),
              "revlane://github/auth-callback?code=<hidden>&state=s&x=code");
    // %64 is the letter d, so names are decoded before they are compared, while the output keeps
    // the spelling it was given. The value ends at the fragment, which is copied unchanged.
    EXPECT_EQ(hide_code("revlane://github/auth-callback?co%64e=abc#code=f"),
              "revlane://github/auth-callback?co%64e=<hidden>#code=f");
    EXPECT_EQ(hide_code("revlane://github/auth-callback"), "revlane://github/auth-callback");
}

// Starts again from the good settings before each change, so the message can come from the one
// field that was spoiled.
TEST(OAuthCreate, EachUnparsableAddressStopsWithItsMessage) {
    const OAuthSettings good{"id", "secret", "https://github.com/login/oauth/authorize",
                             "https://github.com/login/oauth/access_token", "revlane://github/auth-callback"};
    EXPECT_TRUE(OAuthClient::create(good));
    auto bad = good;
    bad.authorize_url = "not a url";
    EXPECT_EQ(OAuthClient::create(bad).error(), "valid auth uri");
    bad = good;
    // A bare path has neither scheme nor host and is refused, although a browser could resolve it
    // against a page.
    bad.token_url = "/login/oauth/access_token";
    EXPECT_EQ(OAuthClient::create(bad).error(), "valid token uri");
    bad = good;
    // Has a scheme but lacks the two slashes after it, which is enough to be refused.
    bad.redirect_uri = "revlane:auth-callback";
    EXPECT_EQ(OAuthClient::create(bad).error(), "valid callback uri");
}

// Reads the URL back through the same parser that handles callbacks, then compares names, order
// and decoded values, and finally looks at the raw text for the escaping that parsing hides.
TEST_F(OAuthTest, AuthorizationUrlCarriesSevenParametersInOrder) {
    auto oauth = client(settings());
    auto request = oauth->authorize();
    ASSERT_TRUE(request.url.starts_with(shared_standin().base_url() + "/login/oauth/authorize?"));
    auto pairs = parse_query(http::parse_url(request.url)->query);
    std::vector<std::string> names;
    for (const auto& [name, value] : pairs) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"response_type", "client_id", "state", "code_challenge",
                                               "code_challenge_method", "redirect_uri", "scope"}));
    EXPECT_EQ(pairs[0].second, "code");
    EXPECT_EQ(pairs[1].second, settings().client_id);
    // The state is sent out and also kept in pending, since the callback is later compared with
    // the kept copy.
    EXPECT_EQ(pairs[2].second, request.pending.state);
    // Only the challenge goes into the URL. The verifier stays in pending until the exchange,
    // where the server hashes it and compares.
    EXPECT_EQ(pairs[3].second, pkce_challenge(request.pending.verifier));
    EXPECT_EQ(pairs[4].second, "S256");
    EXPECT_EQ(pairs[5].second, "revlane://github/auth-callback");
    EXPECT_EQ(pairs[6].second, "repo read:org gist read:user user:email");
    // Form-encoded on the wire: blanks as "+", the redirect's ":" and "/" escaped.
    EXPECT_NE(request.url.find("&scope=repo+read%3Aorg+gist+read%3Auser+user%3Aemail"), std::string::npos);
    EXPECT_NE(request.url.find("&redirect_uri=revlane%3A%2F%2Fgithub%2Fauth-callback&"), std::string::npos);

    // Unpadded base64url carries six bits a character, so 43 characters hold 32 bytes (256 / 6,
    // rounded up) and 22 hold 16 bytes (128 / 6, rounded up).
    EXPECT_EQ(request.pending.verifier.size(), 43u);
    EXPECT_EQ(request.pending.state.size(), 22u);
    // The cast below matters because isalnum is undefined for negative values, which a plain char
    // can have.
    for (char c : request.pending.verifier + request.pending.state)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << c;
    // Fresh randomness each time.
    std::set<std::string> seen;
    // Twenty rounds put two values each into the set, so 40 entries remain only if no verifier or
    // state repeats.
    for (int i = 0; i < 20; ++i) {
        auto again = oauth->authorize();
        seen.insert(again.pending.verifier);
        seen.insert(again.pending.state);
    }
    EXPECT_EQ(seen.size(), 40u);
}

TEST_F(OAuthTest, CodeIsTradedForTheIssuedToken) {
    auto oauth = client(settings());
    auto request = oauth->authorize();
    const std::string callback = visit(request.url);
    ASSERT_TRUE(callback.starts_with("revlane://github/auth-callback?code=")) << callback;
    EXPECT_EQ(query_value(callback, "state"), request.pending.state);

    auto token = exchange(*oauth, callback, request.pending);
    ASSERT_TRUE(token) << token.error().text();
    auto issued = shared_standin().oauth()["issued"];
    // Asserted before the first entry is read, and it shows that one exchange issues one token.
    ASSERT_EQ(issued.size(), 1u);
    EXPECT_EQ(*token, issued[0]);

    auto requests = shared_standin().requests();
    // The visit to the authorization page was recorded as well, so the token request is the last
    // entry. The reference points into the local list, which therefore has to stay alive.
    const Json& post = requests.back();
    EXPECT_EQ(post["method"], "POST");
    EXPECT_EQ(post["path"], "/login/oauth/access_token");
    EXPECT_EQ(testing::header_of(post, "Accept"), "application/json");
    EXPECT_EQ(testing::header_of(post, "Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_TRUE(testing::header_of(post, "Authorization").starts_with("Basic "));
    const std::string body = post["body"];
    // Compared as a whole, so order and escaping both count. The verifier can be pasted in as it
    // is because its letters, digits, - and _ survive form encoding, while the redirect address
    // has to be escaped.
    EXPECT_EQ(body, "grant_type=authorization_code&code=" + query_value(callback, "code") +
                        "&code_verifier=" + request.pending.verifier +
                        "&redirect_uri=revlane%3A%2F%2Fgithub%2Fauth-callback");
    // The secret travels only in the Basic credentials.
    EXPECT_EQ(body.find(settings().client_secret), std::string::npos);

    // A code is good once.
    auto again = exchange(*oauth, callback, request.pending);
    // The refusal joins the server's error name, its description and its help address. Only the
    // start is compared, so the rest of the address is free to differ.
    ASSERT_FALSE(again);
    EXPECT_TRUE(again.error().text().starts_with(
        "failed to get token: Server returned error response: bad_verification_code: The code passed is incorrect or "
        "expired. / See https://"))
        << again.error().text();
}

// Repeated parameters are appended after the genuine ones. If the last one counted, the state
// check would fail with a mismatch, or the server would be sent the code named other.
TEST_F(OAuthTest, TheFirstCodeAndTheFirstStateCount) {
    auto oauth = client(settings());
    auto request = oauth->authorize();
    const std::string callback = visit(request.url);
    const std::string code = query_value(callback, "code");
    // The state stands before the code here, the reverse of the first parameter a visit returns,
    // so their order makes no difference.
    auto token = exchange(*oauth,
                          "revlane://github/auth-callback?state=" + request.pending.state + "&code=" + code +
                              "&code=other&state=wrong",
                          request.pending);
    EXPECT_TRUE(token) << token.error().text();
}

TEST_F(OAuthTest, CallbackChecksFailBeforeAnythingIsSent) {
    auto oauth = client(settings());
    // The verifier is mere filler, since every case below fails before it would be sent. The state
    // has the usual 22 characters, and the cases vary it by letter case, by one character less, by
    // one more and by leaving it empty.
    const PendingSignIn pending{std::string(43, 'v'), "AbCdEfGhIjKlMnOpQrStUv"};
    struct Case {
        std::string url;
        std::string text;
    };
    // A callback with neither parameter reports the code, so the code is looked for before the
    // state.
    const Case cases[] = {
        {"revlane://github/auth-callback?state=AbCdEfGhIjKlMnOpQrStUv",
         "code missing in callback URL: revlane://github/auth-callback?state=AbCdEfGhIjKlMnOpQrStUv"},
        {"revlane://github/auth-callback", "code missing in callback URL: revlane://github/auth-callback"},
        // The code is not repeated in the message: it would reach the log and the page.
        {"revlane://github/auth-callback?code=c0de5ecret",
         "state missing in callback URL: revlane://github/auth-callback?code=<hidden>"},
        {"revlane://github/auth-callback?code=x&state=abcdefghijklmnopqrstuv", "csrf token mismatch"},
        {"revlane://github/auth-callback?code=x&state=AbCdEfGhIjKlMnOpQrStU", "csrf token mismatch"},
        {"revlane://github/auth-callback?code=x&state=AbCdEfGhIjKlMnOpQrStUvW", "csrf token mismatch"},
        {"revlane://github/auth-callback?code=x&state=", "csrf token mismatch"},
    };
    for (const auto& c : cases) {
        auto result = exchange(*oauth, c.url, pending);
        ASSERT_FALSE(result) << c.url;
        EXPECT_EQ(result.error().text(), c.text);
    }
    // Counted once after the loop: none of the cases reached the server.
    EXPECT_EQ(shared_standin().requests().size(), 0u);
}

TEST_F(OAuthTest, RefusedExchangesReportTheServersError) {
    struct Case {
        std::string name;
        // Runs between a genuine visit and the exchange, so everything but the changed part is
        // valid and the server's complaint can be tied to it.
        std::function<void(OAuthSettings&, PendingSignIn&, std::string& callback)> spoil;
        std::string text;
    };
    const Case cases[] = {
        {"wrong secret", [](OAuthSettings& s, PendingSignIn&, std::string&) { s.client_secret += "x"; },
         "failed to get token: Server returned error response: incorrect_client_credentials: The client_id and/or "
         "client_secret passed are incorrect. / See "},
        {"wrong verifier", [](OAuthSettings&, PendingSignIn& p, std::string&) { p.verifier[0] ^= 1; },
         "failed to get token: Server returned error response: invalid_grant: The code_verifier does not match the "
         "code_challenge. / See "},
        {"other redirect", [](OAuthSettings& s, PendingSignIn&, std::string&) { s.redirect_uri += "2"; },
         "failed to get token: Server returned error response: redirect_uri_mismatch: "},
    };
    for (const auto& c : cases) {
        // Each case signs in afresh, because a code belongs to one challenge and is good for one
        // exchange.
        auto request = client(settings())->authorize();
        std::string callback = visit(request.url);
        auto spoiled = settings();
        c.spoil(spoiled, request.pending, callback);
        // The client that exchanges is not the one that authorized. That works because the pending
        // record, and not the client, carries the state and verifier between the two steps.
        auto result = exchange(*client(spoiled), callback, request.pending);
        ASSERT_FALSE(result) << c.name;
        EXPECT_TRUE(result.error().text().starts_with(c.text)) << c.name << ": " << result.error().text();
    }
    // Nothing is reset between the cases, so this covers all three refusals together.
    EXPECT_TRUE(shared_standin().oauth()["issued"].empty());
}

TEST_F(OAuthTest, AnswersThatAreNotTokensAreNamedByKind) {
    auto oauth = client(settings());
    // The state equals the one in the callback below, so the local checks pass and the outcome
    // depends on the scripted answer alone.
    const PendingSignIn pending{std::string(43, 'v'), "state"};
    const std::string callback = "revlane://github/auth-callback?code=abc&state=state";
    struct Case {
        Json answer;
        std::string text;
    };
    // A body with nothing but access_token counts as unparsable, the same as HTML. With an error
    // status the body decides: an error member is quoted, and an empty body has its own wording.
    const Case cases[] = {
        {{{"status", 200}, {"body_text", "<html>sign in</html>"}}, "Failed to parse server response"},
        {{{"status", 200}, {"body", {{"access_token", "t"}}}}, "Failed to parse server response"},
        {{{"status", 500}}, "Other error: Server returned empty error response"},
        {{{"status", 400}, {"body", {{"error", "invalid_request"}}}}, "Server returned error response: invalid_request"},
        // A redirect is not followed: the token request goes to the token endpoint only.
        {{{"status", 302},
          {"headers", Json::array({Json::array({"Location", shared_standin().base_url() + "/elsewhere"})})}},
         "Other error: Server returned empty error response"},
    };
    for (const auto& c : cases) {
        // Clears the previous case's requests, without which the count of one below would hold for
        // the first case only.
        shared_standin().reset();
        Json answer = c.answer;
        // The answer is tied to the token path. Had the client followed the redirect, the visit to
        // the other path would show up as a second request.
        answer["match"] = {{"path", "/login/oauth/access_token"}};
        shared_standin().script(answer);
        auto result = exchange(*oauth, callback, pending);
        ASSERT_FALSE(result) << c.answer.dump();
        EXPECT_EQ(result.error().text(), "failed to get token: " + c.text);
        EXPECT_EQ(shared_standin().requests().size(), 1u) << c.answer.dump();
    }
}

TEST_F(OAuthTest, AnUnreachableTokenEndpointIsARequestFailure) {
    auto s = settings();
    // The address parses, so the client is created, and the failure comes from connecting to a
    // port where nothing listens.
    s.token_url = "http://127.0.0.1:1/login/oauth/access_token";
    auto result = exchange(*client(s), "revlane://github/auth-callback?code=abc&state=st", {std::string(43, 'v'), "st"});
    ASSERT_FALSE(result);
    // The message does not say why the connection failed, unlike the HTTP client's own error.
    EXPECT_EQ(result.error().text(), "failed to get token: Request failed");
}

TEST(OAuthTokenResponse, StandardMembersDecode) {
    // Members beyond the token, such as scope and refresh_token, do not disturb decoding.
    http::Response response{200, {}, R"({"access_token":"gho_x","token_type":"bearer","scope":"repo","expires_in":28800,"refresh_token":"r"})"};
    EXPECT_EQ(decode_token_response(response).value(), "gho_x");
    // One member of the wrong type spoils the whole answer, even though the access token itself is
    // readable.
    response.body = R"({"access_token":"gho_x","token_type":"bearer","expires_in":"soon"})";
    EXPECT_EQ(decode_token_response(response).error(), "Failed to parse server response");
}

}  // namespace
}  // namespace revlane::github
