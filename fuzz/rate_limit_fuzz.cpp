// Rate-limit and token-expiry headers of a GitHub response: one "Name: value" header
// a line. Each value also goes through the number reader alone, checked against
// its rule: visible ASCII, at most one leading "+", decimal digits, at most 2^32-1.
#include <limits>

#include "fuzz_input.hpp"
#include "revlane/github/api_client.hpp"

using namespace revlane;
using namespace revlane::github;

namespace {

std::uint32_t expected_value(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return 0;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<unsigned>(c - '0');
        if (n > std::numeric_limits<std::uint32_t>::max()) return 0;
    }
    return static_cast<std::uint32_t>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size);
    http::Response response;
    response.status = 200;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = line.substr(colon + 1);
        while (value.starts_with(' ')) value.remove_prefix(1);
        response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        fuzz::require(parse_rate_limit_value(value) == expected_value(value), "rate-limit values follow their rule");
    }
    const auto metadata = read_metadata(response);
    (void)to_compact(metadata.to_json());
    (void)metadata.rate_limit.debug_text();
    return 0;
}
