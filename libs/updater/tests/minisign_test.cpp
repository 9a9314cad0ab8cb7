// Verification against signatures made by Debian's minisign tool.
#include "revlane/updater/minisign.hpp"

#include <gtest/gtest.h>

#include "release_fixture.hpp"

namespace revlane::updater::minisign {
namespace {

using revlane::testing::SigningKey;
using revlane::testing::TempDir;
using revlane::testing::to_base64;
using revlane::testing::write_all;

// The directory and both key pairs are created once and shared by the suite's tests. s_key plays
// the expected signer and s_other a stranger with a valid key of its own.
class MinisignTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new TempDir("revlane-minisign");
        s_key = new SigningKey(s_dir->path() / "key");
        s_other = new SigningKey(s_dir->path() / "other");
    }
    // Deletes in reverse order of creation, because both keys were given paths inside the
    // directory.
    static void TearDownTestSuite() {
        delete s_other;
        delete s_key;
        delete s_dir;
    }
    // Each call overwrites the same file, so a path returned earlier then names the new content.
    std::filesystem::path file(const std::string& content) {
        auto path = s_dir->path() / "payload";
        write_all(path, content);
        return path;
    }
    PublicKey key(const SigningKey& k) { return PublicKey::parse(k.public_key()).value(); }

    static inline TempDir* s_dir = nullptr;
    static inline SigningKey* s_key = nullptr;
    static inline SigningKey* s_other = nullptr;
};

TEST_F(MinisignTest, AcceptsBothAlgorithmsAndEveryTextForm) {
    // 100014 bytes is more than the 64 KiB read buffer, so the prehashed case goes through the
    // read loop of verify_file more than once.
    const std::string content = "the new build\n" + std::string(100000, 'z');
    for (bool legacy : {false, true}) {
        const std::string text = s_key->sign(file(content), legacy);
        // The second form is the whole signature text encoded again, which has to go through
        // unwrap.
        for (const std::string& form : {text, to_base64(text)}) {
            auto signature = Signature::parse(form);
            ASSERT_TRUE(signature) << signature.error();
            EXPECT_EQ(signature->algorithm, legacy ? Signature::Algorithm::Legacy : Signature::Algorithm::Prehashed);
            EXPECT_TRUE(verify_file(key(*s_key), *signature, file(content))) << "legacy=" << legacy;
            EXPECT_TRUE(verify(key(*s_key), *signature, content));
        }
    }
}

TEST_F(MinisignTest, PublicKeyFormsAgree) {
    const std::string pub = s_key->public_key_file_text();
    // A bare key line of 42 bytes takes 56 characters, so a length of 152 shows that public_key()
    // returns the wrapped form and the loop below covers three different ones.
    EXPECT_EQ(s_key->public_key().size(), 152u);
    const std::string key_line = pub.substr(pub.find('\n') + 1);
    for (const std::string& form : {s_key->public_key(), pub, key_line}) {
        auto parsed = PublicKey::parse(form);
        ASSERT_TRUE(parsed) << form;
        EXPECT_EQ(parsed->key, key(*s_key).key);
        // The comment line names the key id as minisign prints it.
        EXPECT_NE(pub.find(key_id_text(parsed->key_id)), std::string::npos);
    }
    // The last text unwraps properly, but its key line "AAAA" decodes to 3 bytes instead of 42.
    for (const std::string& bad : {std::string(""), std::string("not a key"), to_base64("untrusted comment: x\nAAAA\n")})
        EXPECT_FALSE(PublicKey::parse(bad)) << bad;
}

// A key line alone is Base64 of random bytes; a newline byte among them does not make
// it a wrapped .pub text. One in seven keys made by the tool has one.
TEST(MinisignPublicKey, KeyLineWhoseBytesHoldANewlineIsStillAKeyLine) {
    // The first and last byte of the key id, one byte inside the key, and the key's last byte.
    for (std::size_t newline_at : {2u, 9u, 20u, 41u}) {
        std::string bytes = "Ed";
        // These bytes run from 0x30 to 0x57, so the newline planted below is the only one.
        for (int i = 0; i < 40; ++i) bytes += static_cast<char>(0x30 + i);
        bytes[newline_at] = '\n';
        const std::string key_line = to_base64(bytes);
        // Alone, the key line does decode inside unwrap and is turned down there for lacking the
        // comment prefix. With its comment line, the text has a newline of its own and is not
        // decoded as a whole.
        for (const std::string& form : {key_line, "untrusted comment: minisign public key\n" + key_line + "\n"}) {
            auto parsed = PublicKey::parse(form);
            ASSERT_TRUE(parsed) << "newline at " << newline_at << ": " << parsed.error();
            // Comparing the fields shows that the bytes were read at the right offsets, with the
            // newline intact.
            EXPECT_EQ(std::string(parsed->key_id.begin(), parsed->key_id.end()), bytes.substr(2, 8));
            EXPECT_EQ(std::string(parsed->key.begin(), parsed->key.end()), bytes.substr(10, 32));
        }
    }
}

TEST_F(MinisignTest, RejectsWhatWasNotSignedByTheKey) {
    const std::string content = "release bytes";
    const std::string text = s_key->sign(file(content));
    const auto signature = Signature::parse(text).value();

    // A changed file.
    EXPECT_FALSE(verify(key(*s_key), signature, "release bytez"));
    // Another key: its id does not match.
    auto other = verify(key(*s_other), Signature::parse(s_other->sign(file(content))).value(), content);
    // The control case: this signature is good under its own key, so the failure below comes from
    // the key and not from the signature.
    EXPECT_TRUE(other);
    auto wrong_key = verify(key(*s_key), Signature::parse(s_other->sign(file(content))).value(), content);
    ASSERT_FALSE(wrong_key);
    // The wording shows that the check stopped at the key ids, before any signature was tested.
    EXPECT_NE(wrong_key.error().find("another key"), std::string::npos) << wrong_key.error();
    // Another key forging our key id is caught by the signature itself.
    auto forged = Signature::parse(s_other->sign(file(content))).value();
    // With the id copied, check_key_id passes and the failure has to come from the file's
    // signature.
    forged.key_id = signature.key_id;
    EXPECT_FALSE(verify(key(*s_key), forged, content));
    // An edited trusted comment fails the global signature.
    auto edited = signature;
    // The file's signature is left intact, so verification gets as far as check_global. The error
    // text tells that failure from the earlier ones.
    edited.trusted_comment += " (edited)";
    auto comment = verify(key(*s_key), edited, content);
    ASSERT_FALSE(comment);
    EXPECT_NE(comment.error().find("trusted comment"), std::string::npos) << comment.error();
    // A damaged signature text.
    for (const std::string& damaged : {text.substr(0, text.size() / 2), std::string("untrusted comment: x\n"),
                                       to_base64("garbage\nlines\n")})
        EXPECT_FALSE(Signature::parse(damaged)) << damaged;
}

}  // namespace
}  // namespace revlane::updater::minisign
