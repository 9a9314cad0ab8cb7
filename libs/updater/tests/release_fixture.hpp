#pragma once
// Signed releases for tests: a minisign key made with Debian's minisign tool, release
// documents and artifacts in a directory the stand-in serves, and a small "installed
// program" in a temporary prefix.
#include <sodium.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "revlane/base/json.hpp"

namespace revlane::testing {

inline std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_all(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

inline std::string to_base64(const std::string& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

inline void run_or_throw(const std::string& command) {
    if (std::system((command + " </dev/null >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("command failed: " + command);
}

class TempDir {
public:
    explicit TempDir(const std::string& prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        // A test may have taken write permission away; give it back to clean up.
        for (auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored))
            if (entry.is_directory(ignored)) ::chmod(entry.path().c_str(), 0700);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A minisign key pair made by the real tool, without a password.
class SigningKey {
public:
    explicit SigningKey(std::filesystem::path directory) : m_dir(std::move(directory)) {
        std::filesystem::create_directories(m_dir);
        run_or_throw("minisign -G -W -p " + quoted(m_dir / "key.pub") + " -s " + quoted(m_dir / "key.sec"));
    }
    // The configuration's form: the Base64 of the whole .pub text (152 characters).
    std::string public_key() const { return to_base64(read_all(m_dir / "key.pub")); }
    std::string public_key_file_text() const { return read_all(m_dir / "key.pub"); }
    // The .minisig text for `file`; legacy signs the file itself instead of its hash.
    std::string sign(const std::filesystem::path& file, bool legacy = false,
                     const std::optional<std::string>& trusted_comment = std::nullopt) const {
        const auto out = m_dir / "last.minisig";
        run_or_throw("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quoted(m_dir / "key.sec") + " -m " +
                     quoted(file) + " -x " + quoted(out) +
                     (trusted_comment ? " -t '" + *trusted_comment + "'" : std::string()));
        return read_all(out);
    }

private:
    std::filesystem::path m_dir;
};

// A release directory: latest.json plus artifacts, served by the stand-in.
struct ReleaseSpec {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string artifact;   // the bytes of the new build
    std::string target;     // platform key
    // Overrides: what is served in place of the signed artifact, and the signature text.
    std::optional<std::string> served_artifact;
    std::optional<std::string> signature;
    std::string query;      // appended to the artifact's address
    // The signed trusted comment; unset, the one a release is signed with:
    // "version:<version> platform:<target>".
    std::optional<std::string> trusted_comment;
};

inline std::string release_comment(const std::string& version, const std::string& platform) {
    return "version:" + version + " platform:" + platform;
}

inline void publish_release(const std::filesystem::path& directory, const std::string& base_url,
                            const SigningKey& key, const ReleaseSpec& spec) {
    const auto artifact = directory / ("revlane-" + spec.version);
    write_all(artifact, spec.artifact);
    const std::string signature =
        spec.signature ? *spec.signature
                       : key.sign(artifact, false, spec.trusted_comment.value_or(release_comment(spec.version, spec.target)));
    if (spec.served_artifact) write_all(artifact, *spec.served_artifact);
    Json platform = {{"url", base_url + artifact.filename().string() + spec.query}, {"signature", to_base64(signature)}};
    Json document = {{"version", spec.version}, {"platforms", {{spec.target, platform}}}};
    if (spec.notes) document["notes"] = *spec.notes;
    if (spec.pub_date) document["pub_date"] = *spec.pub_date;
    write_all(directory / "latest.json", document.dump());
}

// A new build large enough to arrive in several chunks: a shell script that prints
// its version, padded with a comment.
inline std::string program_build(const std::string& version, std::size_t padding = 200 * 1024) {
    return "#!/bin/sh\necho \"revlane " + version + " $*\"\n#" + std::string(padding, 'x') + "\n";
}

// A small program installed in a temporary prefix as prefix/bin/revlane-app, the program the updater replaces.
inline std::filesystem::path install_program(const std::filesystem::path& prefix, const std::string& version) {
    const auto program = prefix / "bin" / "revlane-app";
    write_all(program, program_build(version, 16));
    ::chmod(program.c_str(), 0755);
    return program;
}

}  // namespace revlane::testing
