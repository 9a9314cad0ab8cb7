/*
 * Looks for a newer release on a timer, installs it over the running program's file and announces
 * it with an event. start() sets off a circle of tick(), check_and_install() and schedule_next():
 * the end of one turn arms the timer for the next, so turns do not overlap. check() answers a
 * single question without downloading and builds its updater the same way. The mutex guards the
 * timer, its due time, the stop flag and the count of turns being started; stop() sets the flag,
 * waits for that count to reach zero and then stops the HTTP client.
 */
#include "core/updates.hpp"

#include "revlane/base/log.hpp"
#include "revlane/build_config.hpp"
#include "revlane/updater/install.hpp"
#include "revlane/updater/progress.hpp"

namespace revlane {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get(log::app_state); }

constexpr const char* kNotConfigured = "updates are off: no update address or public key is configured";
constexpr const char* kPackageManaged = "updates come from the package manager";

UpdateInstalled describe(const updater::Update& update) {
    return UpdateInstalled{update.notes, update.current_version, update.version, update.date};
}

// 2048 gives "Some(2048)", and a size the server did not announce gives "None".
std::string total_text(std::optional<std::uint64_t> total) {
    return total ? "Some(" + std::to_string(*total) + ")" : std::string("None");
}

}  // namespace

// An unset not_installed means that the program may replace itself; otherwise it holds the reason
// why not. A packaged build returns early with an empty program path.
UpdateSettings UpdateSettings::for_this_program(const AppConfig& config) {
    UpdateSettings settings{config.endpoints.update_url, config.endpoints.update_pubkey, config.version, {}, {}};
    if (REVLANE_PACKAGE_MANAGED) {
        settings.package_managed = true;
        settings.not_installed = kPackageManaged;
        return settings;
    }
    if (auto program = updater::running_program(); !program) {
        settings.not_installed = program.error();
    } else {
        settings.program = *program;
        if (auto installed = updater::check_installed_release(*program); !installed)
            settings.not_installed = installed.error();
    }
    return settings;
}

UpdateService::UpdateService(UpdateSettings settings, const EventEmitter& events)
    : m_settings(std::move(settings)), m_events(events) {}

// The callbacks hold a bare this, so the work must have ended before the members go. After an
// explicit stop() this is a second call, which finds no timer and no turn starting.
UpdateService::~UpdateService() { stop(); }

void UpdateService::start(Runtime& runtime) {
    if (m_settings.package_managed) return logger()->info(kPackageManaged);
    // Before any turn can begin one: what a killed or quit download left behind. Only
    // an installed release ever writes a download beside itself.
    if (!m_settings.program.empty() && !m_settings.not_installed)
        for (const auto& leftover : updater::remove_interrupted_installs(m_settings.program))
            logger()->info("removed an interrupted update download: {}", leftover.string());
    // Asked before not_installed, so a development build without a key logs this one line and not
    // both.
    if (!m_settings.configured()) return logger()->info(kNotConfigured);
    if (m_settings.not_installed)
        return logger()->info("updates are off for this build: {}", *m_settings.not_installed);
    {
        std::lock_guard lock(m_mutex);
        // A second start would run two loops on one timer, and a start after stop() must not
        // revive the service.
        if (m_stopped || m_timer) return;
        m_timer = std::make_unique<asio::steady_timer>(runtime.executor());
        m_due = std::chrono::steady_clock::now();
    }
    // The first tick is due at once.
    runtime.spawn([this] { tick(); });
}

void UpdateService::stop() {
    {
        std::unique_lock lock(m_mutex);
        m_stopped = true;
        m_timer.reset();  // cancels a pending wait
        // A turn that a worker has begun finishes handing its request over first.
        m_idle.wait(lock, [this] { return m_turns_starting == 0; });
    }
    // Outside the lock: a completion on the HTTP thread may be waiting for it.
    m_http.stop();
}

void UpdateService::tick() {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped) return;
        // Raised under the same lock that read m_stopped: stop() either comes first and prevents
        // the turn, or sees the count and waits.
        ++m_turns_starting;
    }
    // Called without the lock, since a turn that fails at once runs schedule_next() inside this
    // call, and that takes the mutex itself.
    check_and_install([this] { schedule_next(); });
    // Notified under the lock: once stop() sees no turn starting it may destroy the
    // service, so this turn must not touch it after the lock is released.
    std::lock_guard lock(m_mutex);
    --m_turns_starting;
    m_idle.notify_all();
}

void UpdateService::schedule_next() {
    std::lock_guard lock(m_mutex);
    if (m_stopped || !m_timer) return;
    // Ticks keep their hourly rhythm whatever a check took.
    m_due += m_settings.period;
    // A turn that outlasts the period leaves a due time in the past, which fires at once: with 300
    // ms, a turn due at 0 that ends at 1 s is followed by a tick due at 0.3 s.
    m_timer->expires_at(m_due);
    m_timer->async_wait([this](const std::error_code& error) {
        if (error) return;  // cancelled: the service is stopping
        tick();
    });
}

expected<std::shared_ptr<updater::Updater>, updater::UpdaterError> UpdateService::build_updater() {
    if (!m_settings.configured()) return unexpected(updater::UpdaterError{kNotConfigured});
    return updater::Updater::create(
        {m_settings.endpoint, m_settings.public_key, m_settings.current_version, updater::current_target(),
         m_settings.program, m_settings.check_deadline, m_settings.download_deadline, m_settings.max_download_bytes},
        m_http);
}

// Does not look at not_installed, so a build that cannot replace itself still gets an answer. An
// empty optional means nothing newer.
void UpdateService::check(std::function<void(expected<std::optional<UpdateInstalled>, std::string>)> done) {
    auto updater = build_updater();
    if (!updater) return done(unexpected(updater.error().text));
    (*updater)->check([done = std::move(done)](updater::CheckResult result) {
        if (!result) return done(unexpected(result.error().text));
        if (!*result) return done(std::optional<UpdateInstalled>{});
        done(std::optional<UpdateInstalled>(describe(**result)));
    });
}

void UpdateService::check_and_install(std::function<void()> done) {
    // The one way out for failures: it logs and then calls done, without which the loop would not
    // arm its next tick.
    auto report = [done](const updater::UpdaterError& error) {
        logger()->error("updater error: {}", error.text);
        done();
    };
    auto updater = build_updater();
    if (!updater) return report(updater.error());
    if (m_settings.not_installed)
        return report({"this build does not replace itself: " + *m_settings.not_installed});
    (*updater)->check([this, updater = *updater, report, done](updater::CheckResult result) {
        if (!result) return report(result.error());
        if (!*result) return done();
        const updater::Update update = std::move(**result);
        // Shared by both progress callbacks, which run after this function has returned. The
        // largest allowed size is handed over for downloads whose own size is not announced.
        auto milestones = std::make_shared<updater::ProgressMilestones>(m_settings.max_download_bytes);
        auto log_progress = [milestones] {
            logger()->info("downloaded {} from {}", milestones->downloaded(), total_text(milestones->total()));
        };
        updater::InstallProgress progress{
            .on_chunk =
                [milestones, log_progress](std::uint64_t chunk, std::optional<std::uint64_t> total) {
                    // add() tells whether a line is due, so chunks within a tenth already logged
                    // stay silent.
                    if (milestones->add(chunk, total)) log_progress();
                },
            .on_download_finished =
                [milestones, log_progress] {
                    if (milestones->finish()) log_progress();
                    logger()->info("download finished");
                },
        };
        updater->download_and_install(update, std::move(progress),
                                      [this, update, report, done](updater::InstallResult installed) {
                                          if (!installed) return report(installed.error());
                                          logger()->info("update installed");
                                          // Sent only after the file has been replaced, and before
                                          // done lets the next turn be scheduled.
                                          m_events.emit(describe(update));
                                          done();
                                      });
    });
}

}  // namespace revlane
