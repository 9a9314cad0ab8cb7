// minisign public keys and signatures: the key from the build configuration and the
// signature from the release document. Input: key text, "\n--\n", signature text,
// "\n--\n", the signed bytes.
#include "fuzz_input.hpp"
#include "revlane/updater/minisign.hpp"

using namespace revlane::updater;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = revlane::fuzz::sections(revlane::fuzz::as_text(data, size));
    auto key = minisign::PublicKey::parse(parts[0]);
    if (key) (void)minisign::key_id_text(key->key_id);
    if (parts.size() < 2) return 0;
    auto signature = minisign::Signature::parse(parts[1]);
    if (!key || !signature || parts.size() < 3) return 0;
    (void)minisign::verify(*key, *signature, parts[2]);
    return 0;
}
