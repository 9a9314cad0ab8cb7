#pragma once
// Addresses read the way libcurl reads them, so that what the program checks is what
// the transfer then uses.
#include <optional>
#include <string>
#include <string_view>

namespace revlane::http {

// A URL taken apart; an authority-less or unparsable text yields nullopt.
struct ParsedUrl {
    std::string scheme;
    std::string host;
    std::string path;
    std::string query;  // without "?", still encoded
    std::string port;   // as written; empty when the address names none
};
std::optional<ParsedUrl> parse_url(std::string_view url);

// Where a redirect's Location leads from the address `from`, resolved with the rules
// libcurl follows it with (relative references, spaces and raw bytes encoded); the
// scheme in lower case. Nullopt when either cannot be read.
std::optional<ParsedUrl> resolve_location(std::string_view from, std::string_view location);

// localhost, 127.0.0.0/8 or [::1], in any case.
bool is_loopback_host(std::string_view host);

}  // namespace revlane::http
