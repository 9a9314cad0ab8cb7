// The release document from the update server, and the version texts in it.
#include "fuzz_input.hpp"
#include "revlane/updater/release.hpp"
#include "revlane/updater/version.hpp"

using namespace revlane;
using namespace revlane::updater;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::as_text(data, size);
    if (auto release = decode_release(text)) {
        const auto again = Version::parse(release->version.text());
        fuzz::require(again.has_value() && *again == release->version, "a release's version reads back");
    }
    // The text as a version on its own: canonical form, precedence and build metadata.
    if (auto version = Version::parse(text)) {
        const auto again = Version::parse(version->text());
        fuzz::require(again.has_value(), "a version's canonical text parses");
        fuzz::require(*again == *version && again->build == version->build, "a version reads back unchanged");
        fuzz::require((*version <=> *again) == 0, "precedence is reflexive");
    }
    return 0;
}
