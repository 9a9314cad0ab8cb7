/*
 * Parses minisign public keys and signatures, and checks Ed25519 signatures over a file and over
 * the comment that travels with it. The parsers start libsodium, accept a text as the tool writes
 * it or Base64-encoded once more, and fill fixed-size fields. Verification then runs in order: the
 * key ids must match, the file's signature must hold, and last the global signature must hold.
 * verify takes data in memory and verify_file reads it from disk, while verify_trusted_comment
 * skips the file's signature so that a release can be judged before its download.
 */
#include "revlane/updater/minisign.hpp"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

namespace revlane::updater::minisign {
namespace {

// Two algorithm letters, eight key id bytes and the key itself: 2 + 8 + 32 = 42. A signature
// starts the same way and holds 64 signature bytes, hence 74.
constexpr std::size_t kKeyBytes = 42;
constexpr std::size_t kSignatureBytes = 74;
constexpr std::size_t kGlobalBytes = 64;
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// The static keeps the first result, so a failed start stays failed for the life of the process.
// The verify functions do not call this; they rely on the key and signature having come through
// the parsers.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

std::optional<std::vector<std::uint8_t>> base64(std::string_view text) {
    text = trim(text);
    // 56 characters get 56 / 4 * 3 + 3 = 45 bytes of room for 42 decoded ones; the extra 3 cover
    // what the division rounds off.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, the decoder stops at the first foreign character and still returns 0,
    // so the comparison with the end of the text is what refuses trailing junk. Empty text decodes
    // to zero bytes, which the callers' own checks refuse.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

// The views point into text, which must outlive them. A final newline adds no empty line, but
// blank lines in between are kept.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";

// A text that is not itself in the minisign layout may be that text Base64-encoded
// once more. A key line alone is Base64 too; its bytes are random and may well hold a
// newline, so only a decoded text that starts the layout counts as wrapped.
std::optional<std::string> unwrap(std::string_view text) {
    if (trim(text).find('\n') != std::string_view::npos) return std::nullopt;
    auto decoded = base64(text);
    if (!decoded) return std::nullopt;
    std::string inner(decoded->begin(), decoded->end());
    if (!trim(inner).starts_with(kUntrustedPrefix) || inner.find('\n') == std::string::npos) return std::nullopt;
    return inner;
}

}  // namespace

// Prints the id from its last byte to its first: bytes 01 02 03 04 05 06 07 08 give
// "0807060504030201".
std::string key_id_text(const KeyId& id) {
    std::string out;
    char buffer[3];
    for (auto it = id.rbegin(); it != id.rend(); ++it) {
        std::snprintf(buffer, sizeof buffer, "%02X", *it);
        out += buffer;
    }
    return out;
}

expected<PublicKey, std::string> PublicKey::parse(std::string_view text) {
    if (!sodium_ready()) return unexpected(std::string("the signature library could not start"));
    // This recurses once at most: an unwrapped text starts with the untrusted comment prefix,
    // whose space is not Base64, so it cannot unwrap again.
    if (auto inner = unwrap(text)) return parse(*inner);
    std::string_view key_line = trim(text);
    // A single line is taken as the bare key. With two or more, the first must be the comment and
    // the second is the key; later lines are ignored.
    if (auto all = lines(key_line); all.size() >= 2) {
        if (!all[0].starts_with(kUntrustedPrefix)) return unexpected(std::string("invalid public key: no comment line"));
        key_line = all[1];
    }
    auto bytes = base64(key_line);
    if (!bytes || bytes->size() != kKeyBytes) return unexpected(std::string("invalid public key"));
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return unexpected(std::string("unsupported public key algorithm"));
    PublicKey key;
    std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
    std::memcpy(key.key.data(), bytes->data() + 10, 32);
    return key;
}

expected<Signature, std::string> Signature::parse(std::string_view text) {
    if (!sodium_ready()) return unexpected(std::string("the signature library could not start"));
    if (auto inner = unwrap(text)) return parse(*inner);
    auto all = lines(trim(text));
    if (all.size() < 4 || !all[0].starts_with(kUntrustedPrefix) || !all[2].starts_with(kTrustedPrefix))
        return unexpected(std::string("invalid signature: not in the minisign layout"));
    auto bytes = base64(all[1]);
    if (!bytes || bytes->size() != kSignatureBytes) return unexpected(std::string("invalid signature"));
    Signature signature;
    // Only the case of the second letter differs: "Ed" signs the file's bytes, "ED" signs their
    // BLAKE2b hash.
    if ((*bytes)[0] == 'E' && (*bytes)[1] == 'd')
        signature.algorithm = Algorithm::Legacy;
    else if ((*bytes)[0] == 'E' && (*bytes)[1] == 'D')
        signature.algorithm = Algorithm::Prehashed;
    else
        return unexpected(std::string("unsupported signature algorithm"));
    std::memcpy(signature.key_id.data(), bytes->data() + 2, 8);
    std::memcpy(signature.signature.data(), bytes->data() + 10, 64);
    // Spaces inside the comment are kept, because the global signature covers these exact bytes.
    signature.trusted_comment = std::string(all[2].substr(kTrustedPrefix.size()));
    auto global = base64(all[3]);
    if (!global || global->size() != kGlobalBytes) return unexpected(std::string("invalid global signature"));
    std::memcpy(signature.global_signature.data(), global->data(), kGlobalBytes);
    return signature;
}

namespace {

// Matching ids prove nothing, since the id is plain text in the signature; this check exists to
// give a clearer error than a failed signature would.
expected<void, std::string> check_key_id(const PublicKey& key, const Signature& signature) {
    if (key.key_id != signature.key_id)
        return unexpected("the signature was made with another key (key id " + key_id_text(signature.key_id) +
                          ", expected " + key_id_text(key.key_id) + ")");
    return {};
}

// The trusted comment is only trusted once the global signature over it holds; it
// covers the file's signature too, so a comment cannot be moved to another file.
expected<void, std::string> check_global(const PublicKey& key, const Signature& signature) {
    std::vector<unsigned char> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                    key.key.data()) != 0)
        return unexpected(std::string("trusted comment signature verification failed"));
    return {};
}

expected<void, std::string> check_signed(const PublicKey& key, const Signature& signature,
                                         const unsigned char* message, unsigned long long length) {
    if (crypto_sign_verify_detached(signature.signature.data(), message, length, key.key.data()) != 0)
        return unexpected(std::string("signature verification failed"));
    return check_global(key, signature);
}

}  // namespace

// Success says nothing about any file's contents, so the download still has to go through verify
// or verify_file.
expected<void, std::string> verify_trusted_comment(const PublicKey& key, const Signature& signature) {
    if (auto same = check_key_id(key, signature); !same) return same;
    return check_global(key, signature);
}

expected<void, std::string> verify(const PublicKey& key, const Signature& signature, std::string_view data) {
    if (auto same = check_key_id(key, signature); !same) return same;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    if (signature.algorithm == Signature::Algorithm::Legacy) return check_signed(key, signature, bytes, data.size());
    // The full 64-byte hash is the signed message, so a shorter hash would make every prehashed
    // signature fail.
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, bytes, data.size(), nullptr, 0);
    return check_signed(key, signature, hash, sizeof hash);
}

expected<void, std::string> verify_file(const PublicKey& key, const Signature& signature,
                                        const std::filesystem::path& file) {
    if (auto same = check_key_id(key, signature); !same) return same;
    std::ifstream in(file, std::ios::binary);
    if (!in) return unexpected("cannot read " + file.string());
    if (signature.algorithm == Signature::Algorithm::Legacy) {
        // Legacy signatures cover the file itself and the check takes one contiguous message, so
        // the whole file has to be in memory.
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return unexpected("cannot read " + file.string());
        return check_signed(key, signature, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    }
    // Prehashed signatures let a large file be hashed as it is read.
    crypto_generichash_state state;
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash_init(&state, nullptr, 0, sizeof hash);
    std::vector<char> buffer(64 * 1024);
    // The last read usually comes up short and sets the fail bit, yet its bytes still count, so
    // gcount is hashed before the loop tests the stream. A file of 100014 bytes is hashed as 65536
    // and then 34478.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                  static_cast<unsigned long long>(in.gcount()));
    }
    // The loop ends on a read error as well as at the end of the file; without this test a disk
    // error would be reported as a bad signature.
    if (in.bad()) return unexpected("cannot read " + file.string());
    crypto_generichash_final(&state, hash, sizeof hash);
    return check_signed(key, signature, hash, sizeof hash);
}

}  // namespace revlane::updater::minisign
