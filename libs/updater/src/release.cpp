/*
 * Decodes the JSON release document and checks what a signed comment claims about a release.
 * decode_release turns the document into a Release with one artifact per target, and stops at the
 * first member that does not decode. check_signed_claim works on the trusted comment instead: it
 * must name exactly one version and one platform, and these must fit the announced version, the
 * wanted target and the running version. It does no cryptography, so the comment's signature has
 * to be verified before it is called.
 */
#include "revlane/updater/release.hpp"

#include <vector>

#include "revlane/base/decode.hpp"
#include "revlane/base/json.hpp"

namespace revlane::updater {
namespace {

// Errors start with the member's name so that the caller can put the path in front, as in
// "platforms.linux-x86_64.url: ...".
expected<Artifact, std::string> decode_artifact(const Json& value) {
    auto url = decode_member<std::string>(value, "url");
    if (!url) return unexpected("url: " + url.error());
    auto signature = decode_member<std::string>(value, "signature");
    if (!signature) return unexpected("signature: " + signature.error());
    return Artifact{std::move(*url), std::move(*signature)};
}

}  // namespace

expected<Release, std::string> decode_release(std::string_view json) {
    auto parsed = parse_json(json);
    if (!parsed) return unexpected("the release document is not JSON: " + parsed.error());
    const Json& document = *parsed;
    auto fail = [](const std::string& detail) { return unexpected("invalid release document: " + detail); };

    auto version_text = decode_member<std::string>(document, "version");
    if (!version_text) return fail("version: " + version_text.error());
    auto version = Version::parse(*version_text);
    if (!version) return fail(version.error());
    auto notes = decode_member<std::optional<std::string>>(document, "notes");
    if (!notes) return fail("notes: " + notes.error());
    auto pub_date = decode_member<std::optional<std::string>>(document, "pub_date");
    if (!pub_date) return fail("pub_date: " + pub_date.error());
    auto platforms = decode_member<Json>(document, "platforms");
    if (!platforms) return fail("platforms: " + platforms.error());
    // The loop below uses the keys as target names, so only a map will do.
    if (!platforms->is_object()) return fail("platforms: " + invalid_type(*platforms, "a map"));

    Release release{std::move(*version), std::move(*notes), std::move(*pub_date), {}};
    // One malformed artifact fails the whole document, even when it belongs to a target this
    // program does not use.
    for (const auto& [target, value] : platforms->items()) {
        auto artifact = decode_artifact(value);
        if (!artifact) return fail("platforms." + target + "." + artifact.error());
        release.platforms.emplace(target, std::move(*artifact));
    }
    return release;
}

namespace {

// The values of the tokens "name:value" of a trusted comment, in order.
std::vector<std::string_view> claimed(std::string_view comment, std::string_view name) {
    std::vector<std::string_view> values;
    std::size_t at = 0;
    while (at < comment.size()) {
        const auto start = comment.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        auto end = comment.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = comment.size();
        const auto token = comment.substr(start, end - start);
        // The colon must follow the name directly: for "version", the token "version:1.2.0" gives
        // "1.2.0" and "versions:1" is passed over. "version:" counts too, with an empty value. The
        // views point into comment.
        if (token.size() > name.size() && token.starts_with(name) && token[name.size()] == ':')
            values.push_back(token.substr(name.size() + 1));
        at = end;
    }
    return values;
}

// Two claims are refused even when they agree, so the result does not depend on which of them is
// picked.
expected<std::string_view, std::string> single_claim(std::string_view comment, std::string_view name) {
    const auto values = claimed(comment, name);
    if (values.empty()) return unexpected("the signed release names no " + std::string(name));
    if (values.size() > 1) return unexpected("the signed release names more than one " + std::string(name));
    return values.front();
}

}  // namespace

expected<void, std::string> check_signed_claim(std::string_view trusted_comment, const Version& published,
                                               const std::string& target, const Version& running) {
    auto version_text = single_claim(trusted_comment, "version");
    if (!version_text) return unexpected(version_text.error());
    // Parsing drops a leading "v", so a claim of "v1.2.0" matches an announced "1.2.0" in the text
    // comparison below.
    auto version = Version::parse(*version_text);
    if (!version) return unexpected("the signed release names " + version.error());
    // Build metadata counts here: it tells two builds of one version apart.
    if (version->text() != published.text())
        return unexpected("the signed release is version " + version->text() + ", not the announced " +
                          published.text());
    auto platform = single_claim(trusted_comment, "platform");
    if (!platform) return unexpected(platform.error());
    if (*platform != target)
        return unexpected("the signed release is for " + std::string(*platform) + ", not for " + target);
    // Ordering ignores build metadata, unlike the comparison above: a signed 1.2.0+b2 is not newer
    // than a running 1.2.0+b1 and is refused. This also stops an older release, however validly
    // signed, from being installed.
    if (*version <= running)
        return unexpected("the signed release " + version->text() + " is not newer than the running " +
                          running.text());
    return {};
}

// The choice is made at compile time, so a 32-bit x86 program reports "linux-i686" even on a
// 64-bit machine.
std::string current_target() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-i686";
#elif defined(__arm__)
    return "linux-armv7";
#else
    return "linux-unknown";
#endif
}

}  // namespace revlane::updater
