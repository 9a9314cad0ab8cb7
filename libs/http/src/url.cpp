/*
 * Splits URLs into their parts with libcurl's URL parser, resolves a redirect target against the
 * address it came from, and tells whether a host is this machine. Both parsing functions fill a
 * CURLU handle, read it out through the same helper and return nullopt when libcurl rejects the
 * input.
 */
#include "revlane/http/url.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace revlane::http {
namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

std::string url_part(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    // A part the URL lacks, such as an unstated port, becomes an empty string.
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || !value) return {};
    std::string text(value);
    curl_free(value);
    return text;
}

ParsedUrl parts_of(CURLU* url) {
    return ParsedUrl{url_part(url, CURLUPART_SCHEME), url_part(url, CURLUPART_HOST), url_part(url, CURLUPART_PATH),
                     url_part(url, CURLUPART_QUERY), url_part(url, CURLUPART_PORT)};
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view text) {
    UrlHandle url(curl_url(), curl_url_cleanup);
    const std::string owned(text);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    return parts_of(url.get());
}

std::optional<ParsedUrl> resolve_location(std::string_view from, std::string_view location) {
    UrlHandle url(curl_url(), curl_url_cleanup);
    const std::string base(from), target(location);
    // Setting the URL twice on one handle makes libcurl resolve a relative target against the
    // base, so the base must go in first.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, target.c_str(),
                     CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    auto parts = parts_of(url.get());
    std::transform(parts.scheme.begin(), parts.scheme.end(), parts.scheme.begin(), ascii_lower);
    return parts;
}

bool is_loopback_host(std::string_view host) {
    std::string lower(host);
    std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
    if (lower == "localhost" || lower == "[::1]") return true;
    in_addr address{};
    return ::inet_pton(AF_INET, lower.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace revlane::http
