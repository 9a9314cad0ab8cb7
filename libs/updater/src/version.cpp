/*
 * Parses, prints and orders semantic versions. Version::parse peels the text from the right, build
 * metadata first, then the pre-release, then the three numbers, and refuses the whole text if any
 * piece is malformed. The ordering skips build metadata while text() prints it, so two versions
 * can compare as equal and still have different texts; callers choose the comparison they need.
 */
#include "revlane/updater/version.hpp"

#include <charconv>

namespace revlane::updater {
namespace {

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool identifier_chars(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
    return true;
}

// text is the full version and serves only the error message. Since the part is known to be all
// digits, from_chars can fail only on overflow, as with 18446744073709551616.
expected<std::uint64_t, std::string> numeric(std::string_view part, std::string_view text) {
    std::uint64_t value = 0;
    if (!all_digits(part) || (part.size() > 1 && part.front() == '0') ||
        std::from_chars(part.data(), part.data() + part.size(), value).ec != std::errc())
        return unexpected("invalid version `" + std::string(text) + "`");
    return value;
}

// Empty parts are kept, so "1..2" gives "1", "" and "2", and the callers' checks refuse the empty
// one.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// Numbers are compared as digit strings, so their length is unlimited: "9" is below "10" because
// it is shorter. Other identifiers compare by byte, which puts "Beta" before "alpha".
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    const bool a_num = all_digits(a), b_num = all_digits(b);
    if (a_num && b_num) {
        // No leading zeros were accepted, so the longer number is the larger one.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    // Numeric identifiers have lower precedence than alphanumeric ones.
    if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

// "v1.4.0-rc.2+b7" gives 1, 4 and 0, the pre-release "rc" and "2", and the build "b7". One leading
// "v" is dropped.
expected<Version, std::string> Version::parse(std::string_view text) {
    const std::string_view original = text;
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
    Version version;
    // The build goes first because it may contain a dash: in "1.2.0+a-b" a search for the dash
    // first would find a false pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        auto build = text.substr(plus + 1);
        for (auto part : split(build, '.'))
            if (!identifier_chars(part)) return unexpected("invalid version `" + std::string(original) + "`");
        version.build = std::string(build);
        text = text.substr(0, plus);
    }
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        for (auto part : split(text.substr(dash + 1), '.')) {
            // Leading zeros are refused here but allowed in the build: "1.0.0-007" fails and
            // "1.0.0+007" parses. compare_identifier relies on this when it compares lengths.
            if (!identifier_chars(part) || (all_digits(part) && part.size() > 1 && part.front() == '0'))
                return unexpected("invalid version `" + std::string(original) + "`");
            version.prerelease.emplace_back(part);
        }
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return unexpected("invalid version `" + std::string(original) + "`");
    auto major = numeric(core[0], original);
    auto minor = numeric(core[1], original);
    auto patch = numeric(core[2], original);
    if (!major) return unexpected(major.error());
    if (!minor) return unexpected(minor.error());
    if (!patch) return unexpected(patch.error());
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::string Version::text() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    for (std::size_t i = 0; i < prerelease.size(); ++i) out += (i == 0 ? "-" : ".") + prerelease[i];
    if (!build.empty()) out += "+" + build;
    return out;
}

// Gives 1.0.0-rc.2 < 1.0.0-rc.10 < 1.0.0; build metadata plays no part.
std::strong_ordering operator<=>(const Version& a, const Version& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A pre-release comes before the release itself.
    if (a.prerelease.empty() != b.prerelease.empty())
        return a.prerelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    for (std::size_t i = 0; i < a.prerelease.size() && i < b.prerelease.size(); ++i)
        if (auto c = compare_identifier(a.prerelease[i], b.prerelease[i]); c != 0) return c;
    // When all shared identifiers are equal the longer list is higher, so "rc" comes before
    // "rc.1".
    return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace revlane::updater
