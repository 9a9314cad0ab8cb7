#pragma once
// The release document at the update address:
//   {"version": "1.4.0", "notes": "...", "pub_date": "2026-01-31T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "...", "signature": "<Base64 of the .minisig text>"}}}
// "notes" and "pub_date" may be missing or null.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "revlane/base/expected.hpp"
#include "revlane/updater/version.hpp"

namespace revlane::updater {

struct Artifact {
    std::string url;
    std::string signature;
};

struct Release {
    Version version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::map<std::string, Artifact> platforms;
};

expected<Release, std::string> decode_release(std::string_view json);

// The platform key of this build, e.g. "linux-x86_64".
std::string current_target();

}  // namespace revlane::updater
