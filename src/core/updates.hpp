#pragma once
// Updates: an hourly loop (first check at once) that installs a newer release in
// the background and announces it with UpdateInstalled, and the one-off check behind
// check_for_update. Only an installed release replaces itself.
#include <asio/steady_timer.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/config.hpp"
#include "core/events.hpp"
#include "revlane/base/runtime.hpp"
#include "revlane/http/http_client.hpp"
#include "revlane/updater/updater.hpp"

namespace revlane {

struct UpdateSettings {
    std::string endpoint;
    std::string public_key;
    std::string current_version;
    // The program an installation replaces, and why it must not be replaced (a
    // development build); nullopt for an installed release.
    std::filesystem::path program;
    std::optional<std::string> not_installed;
    // Installed by a package manager, which brings the updates itself.
    bool package_managed = false;
    std::chrono::milliseconds period = std::chrono::hours(1);
    // How long the check and the download may take (see updater::UpdaterConfig).
    http::Deadline check_deadline = updater::UpdaterConfig{}.check_deadline;
    http::Deadline download_deadline = updater::UpdaterConfig{}.download_deadline;
    std::uint64_t max_download_bytes = updater::kMaxDownloadBytes;

    // From the configuration and the running program.
    static UpdateSettings for_this_program(const AppConfig& config);
    bool configured() const { return !endpoint.empty() && !public_key.empty(); }
};

class UpdateService {
public:
    UpdateService(UpdateSettings settings, const EventEmitter& events);
    ~UpdateService();
    UpdateService(const UpdateService&) = delete;
    UpdateService& operator=(const UpdateService&) = delete;

    // Removes what an interrupted download left beside the program, then starts the
    // loop on the runtime, or logs once why updates are off.
    void start(Runtime& runtime);
    // Ends the loop and drops a check in flight; nothing runs afterwards.
    void stop();

    // One turn of the loop: check, download and install, announce. Every failure is
    // logged; `done` runs once the turn is over.
    void check_and_install(std::function<void()> done);
    // The available release, or nullopt; never downloads.
    void check(std::function<void(expected<std::optional<UpdateInstalled>, std::string>)> done);

private:
    expected<std::shared_ptr<updater::Updater>, updater::UpdaterError> build_updater();
    void schedule_next();
    void tick();

    const UpdateSettings m_settings;
    const EventEmitter& m_events;
    http::Client m_http;
    std::mutex m_mutex;  // guards the timer, the stop flag and the turn count only
    std::condition_variable m_idle;
    int m_turns_starting = 0;
    std::unique_ptr<asio::steady_timer> m_timer;
    std::chrono::steady_clock::time_point m_due;
    bool m_stopped = false;
};

}  // namespace revlane
