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

// A release is signed with a trusted comment that names it, such as
// "version:1.2.0 platform:linux-x86_64": blank-separated tokens, other text allowed.
// The document around the signature is not signed, so only this claim says what the
// build is. Succeeds when the claim names exactly one version, equal to the one
// `published`, newer than the `running` one, and exactly one platform, `target`.
expected<void, std::string> check_signed_claim(std::string_view trusted_comment, const Version& published,
                                               const std::string& target, const Version& running);

// The platform key of this build, e.g. "linux-x86_64".
std::string current_target();

}  // namespace revlane::updater
