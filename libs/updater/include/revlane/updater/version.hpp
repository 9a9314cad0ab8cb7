#pragma once
// Semantic versions and their precedence: releases are compared by it, pre-releases
// included (1.0.0-alpha < 1.0.0-alpha.1 < 1.0.0-beta < 1.0.0 < 1.0.1).
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "revlane/base/expected.hpp"

namespace revlane::updater {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> prerelease;  // dot-separated identifiers after "-"
    std::string build;                    // after "+"; plays no part in precedence

    // Accepts "1.2.3", "1.2.3-rc.1+build.5" and a leading "v" as release tools write it.
    static expected<Version, std::string> parse(std::string_view text);
    // The canonical form, without a leading "v".
    std::string text() const;
};

// Precedence only: two versions that differ in build metadata alone are equivalent.
std::strong_ordering operator<=>(const Version& a, const Version& b);
inline bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }

}  // namespace revlane::updater
