#include "revlane/updater/release.hpp"

#include "revlane/base/decode.hpp"
#include "revlane/base/json.hpp"

namespace revlane::updater {
namespace {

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
    if (!platforms->is_object()) return fail("platforms: " + invalid_type(*platforms, "a map"));

    Release release{std::move(*version), std::move(*notes), std::move(*pub_date), {}};
    for (const auto& [target, value] : platforms->items()) {
        auto artifact = decode_artifact(value);
        if (!artifact) return fail("platforms." + target + "." + artifact.error());
        release.platforms.emplace(target, std::move(*artifact));
    }
    return release;
}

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
