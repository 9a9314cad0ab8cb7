#pragma once
// The self-updater: asks the release document whether a newer build exists, downloads
// it beside the program with progress reports, checks its minisign signature against
// the configured key and installs it. Nothing unverified is written over the program,
// and nothing is installed that the signature does not name as this very release for
// this machine.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "revlane/base/expected.hpp"
#include "revlane/http/http_client.hpp"
#include "revlane/updater/minisign.hpp"
#include "revlane/updater/release.hpp"

namespace revlane::updater {

// The updater's error; its text is what logs and the check_for_update command show.
struct UpdaterError {
    std::string text;
};

// No build is larger: a download that announces or reaches more ends there.
inline constexpr std::uint64_t kMaxDownloadBytes = 128u * 1024u * 1024u;

struct UpdaterConfig {
    std::string endpoint;        // the release document's address
    std::string public_key;      // minisign public key, see minisign::PublicKey::parse
    std::string current_version; // the running version
    std::string target = current_target();
    std::filesystem::path program;  // what an installation replaces
    // The release document is small: a minute, as for any other request.
    http::Deadline check_deadline{};
    // The build is large: two minutes, plus 16 s for each MiB that arrives, so that a
    // link of 64 KiB/s still gets it while a download that trickles ends and the next
    // turn comes.
    http::Deadline download_deadline{.base = std::chrono::minutes(2), .per_mebibyte = std::chrono::seconds(16)};
    std::uint64_t max_download_bytes = kMaxDownloadBytes;
};

// An available release, newer than the running version.
struct Update {
    std::string current_version;
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> date;
    Artifact artifact;
};

using CheckResult = expected<std::optional<Update>, UpdaterError>;
using InstallResult = expected<void, UpdaterError>;

struct InstallProgress {
    // For each chunk received: its length and the length the server announced, if any.
    std::function<void(std::uint64_t chunk, std::optional<std::uint64_t> total)> on_chunk;
    // Once the whole build has arrived, before it is checked and installed.
    std::function<void()> on_download_finished;
};

class Updater : public std::enable_shared_from_this<Updater> {
public:
    // Fails when the public key cannot be read or the running version is not a version.
    static expected<std::shared_ptr<Updater>, UpdaterError> create(UpdaterConfig config, http::Client& client);

    // Callbacks run on the HTTP client's event thread. A release is available only when
    // its signed trusted comment names it (see check_signed_claim).
    void check(std::function<void(CheckResult)> done);
    void download_and_install(const Update& update, InstallProgress progress, std::function<void(InstallResult)> done);

private:
    // The update's signature, once its trusted comment is the key's and names the update.
    expected<minisign::Signature, UpdaterError> check_signed_release(const Update& update) const;

    Updater(UpdaterConfig config, minisign::PublicKey key, Version current, http::Client& client)
        : m_config(std::move(config)), m_key(key), m_current(std::move(current)), m_client(client) {}

    UpdaterConfig m_config;
    minisign::PublicKey m_key;
    Version m_current;
    http::Client& m_client;
};

}  // namespace revlane::updater
