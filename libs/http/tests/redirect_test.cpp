// Which redirects the client follows: any to https, and to plain http only on this
// machine. Every address outside it is reached through a second stand-in playing the
// proxy, so no request leaves the loopback interface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "revlane/http/http_client.hpp"
#include "client_helpers.hpp"
#include "standin.hpp"

namespace revlane::http {
namespace {

// Sets a variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name) { ::setenv(name, value.c_str(), 1); }
    ~ScopedVariable() { ::unsetenv(m_name); }

private:
    const char* m_name;
};

TEST(HttpRedirect, OnlyHttpsOrThisMachineIsFollowed) {
    testing::Standin origin;
    testing::Standin proxy;
    const std::string port = std::to_string(origin.port());
    // The proxy answers every request for an address elsewhere; a CONNECT for https
    // is refused by it, which shows that the client went there.
    ScopedVariable http_proxy("http_proxy", proxy.base_url());
    ScopedVariable https_proxy("https_proxy", proxy.base_url());
    ScopedVariable no_proxy("no_proxy", "127.0.0.0/8,localhost,::1");
    struct Case {
        std::string location;
        enum { Followed, Refused, Tried } outcome;
        // Refused: the address in the error. Tried: the failure met there, which shows
        // the client went (nothing listens on those loopback addresses, and the proxy
        // opens no tunnel).
        std::string text = {};
    };
    const std::vector<Case> cases = {
        {"/landed", Case::Followed},
        {"http://127.0.0.1:" + port + "/landed", Case::Followed},
        {"http://LOCALHOST:" + port + "/landed", Case::Followed},
        {"http://127.1.2.3:" + port + "/landed", Case::Tried, "Couldn't connect to server"},
        {"http://[::1]:" + port + "/landed", Case::Tried, "Couldn't connect to server"},
        {"https://downloads.example.org/landed", Case::Tried, "CONNECT tunnel failed"},
        {"http://downloads.example.org/landed", Case::Refused, "http://downloads.example.org"},
        {"HTTP://downloads.example.org/landed", Case::Refused, "http://downloads.example.org"},
        {"http://127.0.0.1.example.org/landed", Case::Refused, "http://127.0.0.1.example.org"},
        {"//downloads.example.org/landed", Case::Refused, "http://downloads.example.org"},
        {"ftp://downloads.example.org/landed", Case::Refused, "ftp://downloads.example.org"},
    };
    Client client({.stall_timeout = std::chrono::seconds(10)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        origin.reset();
        proxy.reset();
        script_redirect(origin, c.location);
        origin.script({{"match", {{"path", "/landed"}}}, {"body_text", "landed"}});
        proxy.script({{"body_text", "through the proxy"}});
        auto result = perform(client, {Method::Get, origin.base_url() + "/start", {}, {}});
        switch (c.outcome) {
            case Case::Followed:
                ASSERT_TRUE(result) << result.error();
                EXPECT_EQ(result->body, "landed");
                break;
            case Case::Refused:
                ASSERT_FALSE(result);
                EXPECT_EQ(result.error(), "refused a redirect to " + c.text + ": only https addresses are followed");
                EXPECT_EQ(proxy.stats()["requests"], 0) << "nothing went to the address refused";
                break;
            case Case::Tried:
                ASSERT_FALSE(result) << result->body;
                EXPECT_NE(result.error().find(c.text), std::string::npos) << result.error();
                break;
        }
    }
}

// A client that follows no redirects hands every one back, whatever its address.
TEST(HttpRedirect, AClientThatFollowsNoneHandsEveryRedirectBack) {
    testing::Standin origin;
    script_redirect(origin, "http://downloads.example.org/x");
    Client client({.follow_redirects = false});
    auto result = perform(client, {Method::Get, origin.base_url() + "/start", {}, {}});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->status, 302);
    EXPECT_EQ(result->header("location"), "http://downloads.example.org/x");
}

}  // namespace
}  // namespace revlane::http
