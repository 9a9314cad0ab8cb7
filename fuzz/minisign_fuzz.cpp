// minisign public keys and signatures: the key from the build configuration and the
// signature from the release document, with what its trusted comment claims. Input:
// key text, "\n--\n", signature text, "\n--\n", the signed bytes.
#include "fuzz_input.hpp"
#include "revlane/updater/minisign.hpp"
#include "revlane/updater/release.hpp"

using namespace revlane::updater;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = revlane::fuzz::sections(revlane::fuzz::as_text(data, size));
    auto key = minisign::PublicKey::parse(parts[0]);
    if (key) (void)minisign::key_id_text(key->key_id);
    if (parts.size() < 2) return 0;
    auto signature = minisign::Signature::parse(parts[1]);
    if (signature) {
        // What the trusted comment claims: accepted only when it names this very release.
        const auto published = Version::parse("1.2.0").value();
        if (check_signed_claim(signature->trusted_comment, published, "linux-x86_64",
                               Version::parse("1.1.9").value())) {
            const auto& comment = signature->trusted_comment;
            revlane::fuzz::require(comment.find("version:") != std::string::npos &&
                                       comment.find("platform:linux-x86_64") != std::string::npos,
                                   "an accepted claim names a version and the platform");
        }
    }
    if (!key || !signature) return 0;
    (void)minisign::verify_trusted_comment(*key, *signature);
    if (parts.size() < 3) return 0;
    (void)minisign::verify(*key, *signature, parts[2]);
    return 0;
}
