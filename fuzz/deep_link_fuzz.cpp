// Deep links: the URLs another program opens with revlane://, delivered as a JSON
// array (or one URL), and the sign-in callback's query. The code a callback carries
// never survives hide_code().
#include "fuzz_input.hpp"
#include "revlane/base/json.hpp"
#include "revlane/github/oauth.hpp"
#include "revlane/http/url.hpp"

using namespace revlane;

namespace {

void check_url(const std::string& url) {
    auto parsed = http::parse_url(url);
    const bool callback = parsed && parsed->host == "github" && parsed->path == "/auth-callback";
    const auto pairs = github::parse_query(parsed ? parsed->query : std::string());
    const std::string hidden = github::hide_code(url);
    if (!callback) return;
    // What the sign-in would put in an error text or a log line.
    if (auto shown = http::parse_url(hidden)) {
        for (const auto& [name, value] : github::parse_query(shown->query))
            fuzz::require(name != "code" || value.empty() || value == "<hidden>", "a callback's code is hidden");
    }
    for (const auto& [name, value] : pairs) {
        fuzz::require(github::form_decode(github::form_encode(value)) == value, "form encoding round-trips");
        (void)name;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzz::as_text(data, size));
    auto payload = parse_json(text);
    if (payload && payload->is_array()) {
        for (const auto& item : *payload)
            if (item.is_string()) check_url(item.get<std::string>());
        return 0;
    }
    check_url(text);
    return 0;
}
