#pragma once
// minisign public keys and signatures (Ed25519 through libsodium). Both signature
// algorithms are accepted: "Ed" signs the file itself, "ED" signs its BLAKE2b-512
// hash. The trusted comment is covered by a second, global signature.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "revlane/base/expected.hpp"

namespace revlane::updater::minisign {

using KeyId = std::array<std::uint8_t, 8>;

// The key id as minisign prints it: the 8 bytes read as a little-endian number, in hex.
std::string key_id_text(const KeyId& id);

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};

    // Accepts the Base64 of the whole ".pub" text (how the configuration holds it),
    // the ".pub" text itself, or its key line alone.
    static expected<PublicKey, std::string> parse(std::string_view text);
};

struct Signature {
    enum class Algorithm { Legacy, Prehashed };
    Algorithm algorithm = Algorithm::Prehashed;
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};

    // Accepts the ".minisig" text, or the Base64 of that whole text.
    static expected<Signature, std::string> parse(std::string_view text);
};

// Checks that the trusted comment is the signer's: its global signature holds. Needs
// no file, so a release can be judged by what it claims before it is downloaded.
expected<void, std::string> verify_trusted_comment(const PublicKey& key, const Signature& signature);
// Checks that `file` was signed by `key`, and that the trusted comment is the signer's.
expected<void, std::string> verify_file(const PublicKey& key, const Signature& signature,
                                        const std::filesystem::path& file);
// The same over bytes in memory.
expected<void, std::string> verify(const PublicKey& key, const Signature& signature, std::string_view data);

}  // namespace revlane::updater::minisign
