// Signing in and out through the commands and the deep-link listener, with the local
// stand-in playing GitHub's OAuth endpoints and a browser that asks it for the
// authorization page and hands the redirect back, as a real one does.
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "app/startup.hpp"
#include "command_test.hpp"
#include "log_capture.hpp"
#include "revlane/github/oauth.hpp"
#include "window/windows.hpp"

namespace revlane {
namespace {

// The browser: records what it was asked to open, or refuses as a desktop without
// one does.
class TestBrowser final : public UrlOpener {
public:
    // The mutex lets the application call this from another thread while the test reads opened().
    // A refused URL is not recorded, which is how start_flow can tell that nothing was opened.
    expected<void, std::string> open_url(const std::string& url) override {
        std::lock_guard lock(m_mutex);
        if (m_broken) return unexpected(std::string("Failed to find default application for content type"));
        m_opened.push_back(url);
        return {};
    }
    void set_broken(bool broken) {
        std::lock_guard lock(m_mutex);
        m_broken = broken;
    }
    // Returns a copy, so callers can examine the list after the lock is released.
    std::vector<std::string> opened() const {
        std::lock_guard lock(m_mutex);
        return m_opened;
    }

private:
    mutable std::mutex m_mutex;
    bool m_broken = false;
    std::vector<std::string> m_opened;
};

// Drives a sign-in in three steps: start_flow presses the button and yields the authorization URL,
// callback_for turns that into the redirect URL, and deliver hands the redirect to the application
// and collects the events it causes. Tests stop, repeat or alter a step to reach the failure
// cases.
class AuthTest : public CommandTest {
protected:
    // The variables are set here, before a test creates the application through start_signed_out.
    // A test that needs a different configuration overrides them between the two, as the one
    // without an OAuth application does.
    void SetUp() override {
        CommandTest::SetUp();
        auto app = standin().oauth();
        m_client_id = app["client_id"].get<std::string>();
        m_client_secret = app["client_secret"].get<std::string>();
        ::setenv("REVLANE_OAUTH_CLIENT_ID", m_client_id.c_str(), 1);
        ::setenv("REVLANE_OAUTH_CLIENT_SECRET", m_client_secret.c_str(), 1);
        ::setenv("REVLANE_OAUTH_AUTHORIZE_URL", (standin().base_url() + "/login/oauth/authorize").c_str(), 1);
        ::setenv("REVLANE_OAUTH_TOKEN_URL", (standin().base_url() + "/login/oauth/access_token").c_str(), 1);
    }
    void TearDown() override {
        // The application goes before the variables it was started with. They belong to the whole
        // process, so leaving them set would carry this configuration into later tests.
        m_app.reset();
        for (const char* name : {"REVLANE_OAUTH_CLIENT_ID", "REVLANE_OAUTH_CLIENT_SECRET",
                                 "REVLANE_OAUTH_AUTHORIZE_URL", "REVLANE_OAUTH_TOKEN_URL"})
            ::unsetenv(name);
    }

    // Signed out, with the setup window open, as a first start is.
    void start_signed_out() {
        start(std::nullopt);
        // The state is given only the address of the fixture's browser, so m_browser must live as
        // long as the application; TearDown keeps to this by resetting m_app while the fixture's
        // members still exist.
        m_app->state().url_opener = &m_browser;
        ASSERT_TRUE(run_setup_step(m_app->state()));
    }

    // As CommandTest::call, but the main loop runs meanwhile: a successful sign-in
    // does window work there before it answers.
    Answer call(const std::string& name, Json args = Json::object()) {
        // The answer and its mutex are shared with the callback because the wait below can give up
        // first. A reply arriving after this method has returned then still writes to live memory
        // instead of to a dead stack frame.
        auto answer = std::make_shared<std::optional<Answer>>();
        auto mutex = std::make_shared<std::mutex>();
        // The page URL has to be one of the application's own, otherwise dispatch refuses the call
        // before it looks up the command.
        CommandCall call{name, std::move(args), "Main", m_app->state().config.page_url("index.html")};
        m_registry.dispatch(m_app->state(), std::move(call), [answer, mutex](bool ok, std::string json) {
            std::lock_guard lock(*mutex);
            *answer = Answer{ok, parse_json(json).value()};
        });
        const bool answered = m_app->run_main_until([&] {
            std::lock_guard lock(*mutex);
            return answer->has_value();
        });
        // ADD_FAILURE does not leave the function, so a failed answer with a null value is
        // returned and the caller's own checks go on from there.
        if (!answered) {
            ADD_FAILURE() << name << " did not answer";
            return {false, nullptr};
        }
        std::lock_guard lock(*mutex);
        return **answer;
    }

    // Presses the sign-in button; answers the URL the browser was given.
    std::string start_flow() {
        // The command answers null whether or not a browser opened, so the reply cannot tell the
        // two apart. Comparing the number of recorded URLs can: if it has not grown, the result is
        // an empty string rather than the URL of an earlier attempt.
        const auto before = m_browser.opened().size();
        auto answer = call("start_oauth_flow");
        EXPECT_TRUE(answer.ok);
        EXPECT_TRUE(answer.value.is_null());
        auto opened = m_browser.opened();
        return opened.size() > before ? opened.back() : std::string();
    }

    // The stand-in's answer to the authorization URL: where the browser is sent back to.
    std::string callback_for(const std::string& authorization_url) {
        http::Client browser(http::ClientOptions{.follow_redirects = false});
        std::promise<std::string> location;
        browser.perform({.url = authorization_url}, [&](expected<http::Response, std::string> r) {
            location.set_value(r ? std::string(r->header("Location").value_or("")) : std::string());
        });
        // Blocks until the callback has set the value. A failed request and a response without a
        // Location header both give an empty string.
        return location.get_future().get();
    }

    // Delivers URLs as the deep-link event does and waits for the AuthMessage events
    // they cause (the main loop runs meanwhile, for the after-sign-in window work).
    std::vector<Json> deliver(const std::vector<std::string>& urls, std::size_t messages = 1) {
        // Only events after this index are returned, so messages from earlier steps of the same
        // test do not mix with those caused here. With 2 messages already recorded and one
        // expected, the wait ends at 3 and the result starts at index 2.
        const auto before = auth_messages().size();
        on_deep_link_payload(m_app->state(), to_compact(Json(urls)));
        EXPECT_TRUE(m_app->run_main_until([&] { return auth_messages().size() >= before + messages; }))
            << "no AuthMessage for " << Json(urls).dump();
        auto all = auth_messages();
        std::vector<Json> caused(all.begin() + static_cast<long>(before), all.end());
        // A success goes on with window work on the main loop; let it finish.
        if (std::find(caused.begin(), caused.end(), success()) != caused.end())
            EXPECT_TRUE(m_app->run_main_until([&] { return m_app->shell().has_window(kPaletteLabel); }));
        return caused;
    }

    // Gives the parsed AuthMessage payloads in the order they were recorded and skips other
    // events. It reads the whole history of the application, so tests interested in one step
    // compare counts taken before and after it.
    std::vector<Json> auth_messages() const {
        std::vector<Json> out;
        for (const auto& event : m_app->events())
            if (event.name == "AuthMessage") out.push_back(parse_json(event.payload).value());
        return out;
    }

    // A failure has a text in msg. Signing out also sends ok as false, but with a null msg, so it
    // matches neither of these two helpers and is spelled out where it is tested.
    static Json failure(const std::string& text) { return {{"authMessage", {{"msg", text}, {"ok", false}}}}; }
    static Json success() { return {{"authMessage", {{"msg", nullptr}, {"ok", true}}}}; }

    // Returns a copy of the window's record as it is at this moment; call it again after anything
    // that may change the window. An unknown label fails the test but still returns a default
    // record, so the remaining checks run.
    MemoryShell::Window window(const std::string& label) const {
        for (const auto& w : m_app->shell().windows())
            if (w.options.label == label) return w;
        ADD_FAILURE() << "no window " << label;
        return {};
    }

    // An empty optional means that the vault was read and holds no token.
    std::optional<std::string> stored_token() { return m_app->state().vault->read_token().value(); }

    // Nothing secret in what was logged.
    void expect_no_secrets_in(const testing::LogCapture& logs, const std::vector<std::string>& secrets) {
        for (const auto& line : logs.lines())
            for (const auto& secret : secrets)
                if (!secret.empty()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }

    TestBrowser m_browser;
    std::string m_client_id;
    std::string m_client_secret;
};

// Headers are recorded as name and value pairs. Names are compared without regard to case, as HTTP
// defines them; the first match wins and an absent header gives an empty string.
std::string header_of(const Json& request, const std::string& name) {
    for (const auto& pair : request["headers"])
        if (strcasecmp(pair[0].get<std::string>().c_str(), name.c_str()) == 0) return pair[1].get<std::string>();
    return {};
}

// The URL must parse, since the result of parse_url is dereferenced directly. A name that does not
// occur gives an empty string.
std::string query_value(const std::string& url, const std::string& name) {
    for (const auto& [key, value] : github::parse_query(http::parse_url(url)->query))
        if (key == name) return value;
    return {};
}

TEST_F(AuthTest, BrowserSignInStoresInstallsAndAnnouncesTheToken) {
    testing::LogCapture logs;
    start_signed_out();
    const std::string callback = callback_for(start_flow());
    ASSERT_TRUE(callback.starts_with("revlane://github/auth-callback?")) << callback;

    EXPECT_EQ(deliver({callback}), std::vector<Json>{success()});
    // Exactly one issued token shows that the callback led to a single exchange; the same token
    // must then be in the vault and in the client.
    auto issued = standin().oauth()["issued"];
    ASSERT_EQ(issued.size(), 1u);
    const std::string token = issued[0].get<std::string>();
    EXPECT_EQ(stored_token(), token);
    EXPECT_EQ(m_app->state().github->current_token(), token);
    EXPECT_TRUE(logs.contains("successfully authenticated"));

    // After sign-in: the palette exists (hidden) and the setup window is in front.
    ASSERT_TRUE(m_app->run_main_until([&] { return m_app->shell().has_window(kPaletteLabel); }));
    EXPECT_FALSE(window(kPaletteLabel).visible);
    EXPECT_TRUE(window(kSetupWindow.label).visible);
    EXPECT_TRUE(window(kSetupWindow.label).focused);

    // A browser sign-in installs the token without loading a profile, and get_token refuses to
    // answer without a cached one. is_authenticated fetches and caches the profile, after which
    // get_token succeeds.
    EXPECT_EQ(call("get_token").value, "missing user");
    ASSERT_TRUE(call("is_authenticated").ok);
    EXPECT_EQ(call("get_token").value["value"], token);
    // get_token sends nothing, so the last recorded request is the profile query made by
    // is_authenticated.
    EXPECT_EQ(header_of(standin().requests().back(), "Authorization"), "Bearer " + token);
    expect_no_secrets_in(logs, {token, query_value(callback, "code"), m_client_secret});
}

TEST_F(AuthTest, AWrongStateEndsTheAttempt) {
    testing::LogCapture logs;
    start_signed_out();
    std::string callback = callback_for(start_flow());
    const std::string state = query_value(callback, "state");
    // Only the letter case differs.
    std::string other = state;
    // Swaps the case of each letter and leaves other characters alone, so "aB3" becomes "Ab3".
    for (char& c : other) c = std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c);
    // A state without any letters would come out unchanged, and the forged URL would then be the
    // genuine one.
    ASSERT_NE(other, state);
    const std::string forged = "revlane://github/auth-callback?code=" + query_value(callback, "code") + "&state=" + other;

    EXPECT_EQ(deliver({forged}), std::vector<Json>{failure("csrf token mismatch")});
    EXPECT_TRUE(logs.contains("Failed to exchange code csrf token mismatch"));
    // The mismatch has already used up the pending sign-in, so the same URL now fails for want of
    // one instead of being compared.
    EXPECT_EQ(deliver({forged}), std::vector<Json>{failure("failed to authenticated: pending auth state missing")});
    // The genuine callback arrives too late as well.
    EXPECT_EQ(deliver({callback}), std::vector<Json>{failure("failed to authenticated: pending auth state missing")});
    EXPECT_EQ(stored_token(), std::nullopt);
    EXPECT_FALSE(m_app->state().github->has_token());
    EXPECT_FALSE(m_app->shell().has_window(kPaletteLabel));
    // No token was issued, so the genuine code inside the forged URL was never successfully
    // exchanged.
    EXPECT_TRUE(standin().oauth()["issued"].empty());
}

TEST_F(AuthTest, OnlyTheLatestAttemptCanComplete) {
    start_signed_out();
    const std::string first = callback_for(start_flow());
    const std::string second = callback_for(start_flow());
    // The second attempt has replaced the state of the first, so the first callback mismatches.
    // That mismatch also discards the pending attempt, and the second callback, though it belongs
    // to the latest one, finds nothing left. Delivery order matters here, and two messages are
    // awaited.
    EXPECT_EQ(deliver({first, second}, 2),
              (std::vector<Json>{failure("csrf token mismatch"),
                                 failure("failed to authenticated: pending auth state missing")}));

    // A fresh attempt after both failures completes normally, so nothing of them lingers.
    const std::string third = callback_for(start_flow());
    EXPECT_EQ(deliver({third}), std::vector<Json>{success()});
}

TEST_F(AuthTest, CallbacksWithoutCodeOrStateQuoteTheUrlWithoutTheCode) {
    testing::LogCapture logs;
    start_signed_out();
    // Only the started attempt matters; the genuine redirect is discarded and a handmade URL is
    // delivered in its place.
    callback_for(start_flow());
    const std::string no_code = "revlane://github/auth-callback?state=abc&error=access_denied";
    EXPECT_EQ(deliver({no_code}), std::vector<Json>{failure("code missing in callback URL: " + no_code)});

    callback_for(start_flow());
    // The URL is quoted with its code replaced by <hidden>. The previous case had no code, so
    // there the URL appears unchanged.
    EXPECT_EQ(deliver({"revlane://github/auth-callback?code=9f3c2a11d0"}),
              std::vector<Json>{failure("state missing in callback URL: revlane://github/auth-callback?code=<hidden>")});
    expect_no_secrets_in(logs, {"9f3c2a11d0"});
    // The log check does not cover what is sent to the windows, so the event payloads are searched
    // separately.
    for (const auto& event : m_app->events()) EXPECT_EQ(event.payload.find("9f3c2a11d0"), std::string::npos);
}

TEST_F(AuthTest, OtherDeepLinksAreIgnoredSilently) {
    start_signed_out();
    const std::string callback = callback_for(start_flow());
    // Keeps the query of the genuine callback, from its question mark on. The ignored links thus
    // carry a valid code and state, and only their host or path can be the reason they are passed
    // over.
    const std::string suffix = callback.substr(std::string("revlane://github/auth-callback").size());
    const std::vector<std::string> ignored = {"revlane://github/other" + suffix, "revlane://github/auth-callback/x",
                                              "revlane://gitlab/auth-callback" + suffix, "revlane://github"};
    // The callback after them finds its pending sign-in untouched.
    auto urls = ignored;
    // The genuine callback goes last: had one of the links before it consumed the pending sign-in
    // or caused a message, the single success expected below would not be the result.
    urls.push_back(callback);
    EXPECT_EQ(deliver(urls), std::vector<Json>{success()});
    // Payloads that are not arrays of URL strings change nothing.
    for (const char* payload : {"{}", "\"revlane://github/auth-callback\"", "[1]", "not json"})
        on_deep_link_payload(m_app->state(), payload);
    // The one message is the success above; the malformed payloads added none.
    EXPECT_EQ(auth_messages().size(), 1u);
}

TEST_F(AuthTest, ABrowserThatCannotOpenKeepsTheEarlierAttempt) {
    start_signed_out();
    const std::string callback = callback_for(start_flow());
    m_browser.set_broken(true);
    EXPECT_EQ(start_flow(), "");  // null, and nothing opened
    m_browser.set_broken(false);
    EXPECT_TRUE(auth_messages().empty());
    // The earlier callback still matches, so an attempt whose browser failed to open did not
    // overwrite the pending state.
    EXPECT_EQ(deliver({callback}), std::vector<Json>{success()});
}

TEST_F(AuthTest, ARefusedExchangeIsReported) {
    testing::LogCapture logs;
    start_signed_out();
    const std::string callback = callback_for(start_flow());
    // Scripted before the callback is delivered, because delivery triggers the exchange. Matching
    // on the path confines the answer to the token endpoint.
    standin().script({{"match", {{"path", "/login/oauth/access_token"}}},
                      {"body", {{"error", "bad_verification_code"},
                                {"error_description", "The code passed is incorrect or expired."}}}});
    // The server's error code and its description are joined with a colon after the fixed prefix.
    // The event and the log line must carry the same text.
    const std::string text =
        "failed to get token: Server returned error response: bad_verification_code: The code passed is incorrect "
        "or expired.";
    EXPECT_EQ(deliver({callback}), std::vector<Json>{failure(text)});
    EXPECT_TRUE(logs.contains("Failed to exchange code " + text));
    EXPECT_EQ(stored_token(), std::nullopt);
    expect_no_secrets_in(logs, {query_value(callback, "code"), m_client_secret});
}

TEST_F(AuthTest, WithoutAnOAuthApplicationNothingOpensAndTokensStillWork) {
    ::setenv("REVLANE_OAUTH_CLIENT_ID", "", 1);
    // The client id was emptied above after SetUp filled it in and before the application starts,
    // so the application starts without one.
    testing::LogCapture logs;
    start_signed_out();
    EXPECT_EQ(start_flow(), "");
    EXPECT_TRUE(logs.contains("no OAuth application configured"));
    // Since no attempt was begun, even a callback with both code and state finds nothing pending.
    EXPECT_EQ(deliver({"revlane://github/auth-callback?code=a&state=b"}),
              std::vector<Json>{failure("failed to authenticated: pending auth state missing")});
    // Pasting a token does not go through the OAuth application, so it works without one.
    auto profile = call("authenticate", {{"token", "ghp_pasted"}});
    ASSERT_TRUE(profile.ok) << profile.value;
    EXPECT_EQ(stored_token(), "ghp_pasted");
}

TEST_F(AuthTest, AuthenticateStoresOnlyATokenGithubAccepts) {
    testing::LogCapture logs;
    start_signed_out();
    // Not trimmed: the token goes out exactly as typed.
    auto accepted = call("authenticate", {{"token", " ghp_first "}});
    ASSERT_TRUE(accepted.ok) << accepted.value;
    EXPECT_EQ(accepted.value["login"], "mhartley");
    EXPECT_EQ(stored_token(), " ghp_first ");
    // The first space separates the scheme from the token and the second is the token's own; its
    // trailing space is kept too.
    EXPECT_EQ(header_of(standin().requests().back(), "Authorization"), "Bearer  ghp_first ");
    // Waits for the window work of the first sign-in, so that it does not run into the next steps.
    ASSERT_TRUE(m_app->run_main_until([&] { return m_app->shell().has_window(kPaletteLabel); }));

    standin().script({{"match", {{"operationName", "UserProfile"}}},
                      {"status", 401},
                      {"body", {{"message", "Bad credentials"}}}});
    auto rejected = call("authenticate", {{"token", "ghp_revoked"}});
    EXPECT_FALSE(rejected.ok);
    EXPECT_TRUE(rejected.value.is_string());
    EXPECT_EQ(stored_token(), " ghp_first ");
    // The rejected token never replaced the account: its token and profile stay.
    EXPECT_EQ(m_app->state().github->current_token(), " ghp_first ");
    // Answered from the cached profile. The check below relies on this: the last request recorded
    // is still the one with the refused token, so nothing was sent in between.
    EXPECT_EQ(call("is_authenticated").value["login"], "mhartley");
    EXPECT_EQ(header_of(standin().requests().back(), "Authorization"), "Bearer ghp_revoked");

    // The argument is refused while it is being decoded, before the command's body runs.
    EXPECT_EQ(call("authenticate", {{"token", 5}}).value,
              "invalid args `token` for command `authenticate`: invalid type: integer `5`, expected a string");
    expect_no_secrets_in(logs, {"ghp_first", "ghp_revoked"});
}

TEST_F(AuthTest, DeleteTokenSignsOutAndTellsTheWindows) {
    start_signed_out();
    // With no token stored, deletion is an error rather than a silent success; the last line of
    // the test checks the same after a real deletion.
    EXPECT_EQ(call("delete_token").value, "unable to delete token");
    ASSERT_TRUE(call("authenticate", {{"token", "ghp_deleted"}}).ok);
    // Only the review-requested filter records its results as seen. The list has to be non-empty
    // here, or finding it empty after the sign-out would prove nothing.
    ASSERT_TRUE(call("find_pull_requests", {{"filter", "reviewRequested"}}).ok);
    ASSERT_GT(m_app->state().seen_pull_requests.size(), 0u);
    // Signing in has already caused a message, so the sign-out is measured against this count.
    const auto messages = auth_messages().size();

    auto deleted = call("delete_token");
    EXPECT_TRUE(deleted.ok);
    EXPECT_TRUE(deleted.value.is_null());
    EXPECT_EQ(stored_token(), std::nullopt);
    // Nothing of the account stays in memory, and every window hears of it.
    EXPECT_EQ(call("is_authenticated").value, "token is missing");
    EXPECT_EQ(call("get_token").value, "missing user");
    EXPECT_EQ(call("find_pull_requests", {{"filter", "reviewRequested"}}).value, "token is missing");
    EXPECT_EQ(m_app->state().seen_pull_requests.size(), 0u);
    EXPECT_EQ(auth_messages().size(), messages + 1);
    EXPECT_EQ(auth_messages().back(), (Json{{"authMessage", {{"msg", nullptr}, {"ok", false}}}}));
    EXPECT_EQ(call("delete_token").value, "unable to delete token");
}

// The profile of another account, as GitHub's viewer query answers it.
Json viewer_answer(const std::string& login) {
    return {{"match", {{"operationName", "UserProfile"}}},
            {"body",
             {{"data",
               {{"viewer",
                 {{"login", login},
                  {"avatarUrl", "https://avatars.githubusercontent.com/u/5?v=4"},
                  {"email", ""},
                  {"url", "https://github.com/" + login},
                  {"organizations", {{"nodes", Json::array()}}}}}}}}}};
}

// The search text of the latest review-requested search GitHub was asked for.
std::string last_search_text(testing::Standin& standin) {
    auto requests = standin.requests();
    // Searches from the newest request back, because other operations may have followed the
    // search. Without any search the result is empty.
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
        if ((*it)["operationName"] == "SearchPullRequest") return (*it)["json"]["variables"]["query"].get<std::string>();
    return {};
}

// Signing in as someone else, by either way, leaves nothing of the account before:
// its profile (whose login the review-requested search uses), the pull requests the
// monitor has seen for it, and every window is told to drop what it shows.
TEST_F(AuthTest, SigningInAsAnotherAccountLeavesNothingOfTheOneBefore) {
    start_signed_out();
    ASSERT_TRUE(call("authenticate", {{"token", "ghp_mhartley"}}).ok);
    ASSERT_TRUE(call("find_pull_requests", {{"filter", "reviewRequested"}}).ok);
    EXPECT_NE(last_search_text(standin()).find("review-requested:mhartley"), std::string::npos);
    ASSERT_GT(m_app->state().seen_pull_requests.size(), 0u);

    // A pasted token.
    standin().script(viewer_answer("rkoval"));
    auto pasted = call("authenticate", {{"token", "ghp_rkoval"}});
    ASSERT_TRUE(pasted.ok) << pasted.value;
    EXPECT_EQ(m_app->state().seen_pull_requests.size(), 0u);
    // One success for each of the two pasted tokens: the second sign-in is announced although an
    // account was already signed in.
    EXPECT_EQ(auth_messages(), (std::vector<Json>{success(), success()}));
    EXPECT_EQ(call("is_authenticated").value["login"], "rkoval");
    ASSERT_TRUE(call("find_pull_requests", {{"filter", "reviewRequested"}}).ok);
    EXPECT_NE(last_search_text(standin()).find("review-requested:rkoval"), std::string::npos);
    // Fills the list again, so that finding it empty after the browser sign-in means something.
    ASSERT_GT(m_app->state().seen_pull_requests.size(), 0u);

    // The browser sign-in, back to the first account.
    const std::string callback = callback_for(start_flow());
    EXPECT_EQ(deliver({callback}), std::vector<Json>{success()});
    EXPECT_EQ(m_app->state().seen_pull_requests.size(), 0u);
    EXPECT_EQ(call("get_token").value, "missing user");
    // This filter puts the user's login into the search text, and the browser sign-in has dropped
    // the old profile without loading a new one. The search therefore fails instead of running
    // with the previous login; with a pasted token, authenticate had already fetched the profile.
    EXPECT_EQ(call("find_pull_requests", {{"filter", "reviewRequested"}}).value, "missing user");
    // Loads the profile of the account now signed in, which is what lets the same search succeed
    // on the next line.
    EXPECT_EQ(call("is_authenticated").value["login"], "mhartley");
    ASSERT_TRUE(call("find_pull_requests", {{"filter", "reviewRequested"}}).ok);
    EXPECT_NE(last_search_text(standin()).find("review-requested:mhartley"), std::string::npos);
}

}  // namespace
}  // namespace revlane
