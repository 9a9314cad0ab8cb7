#include "revlane/base/log.hpp"

#include "revlane/base/private_files.hpp"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <mutex>
#include <vector>

namespace revlane::log {
namespace {

// "[2026-12-15][10:04:01][revlane_lib][INFO] Starting APP"
constexpr const char* kPattern = "[%Y-%m-%d][%H:%M:%S][%n][%^%l%$] %v";

std::shared_ptr<spdlog::sinks::dist_sink_mt> shared_destinations() {
    static auto sinks = [] {
        auto dist = std::make_shared<spdlog::sinks::dist_sink_mt>();
        dist->set_pattern(kPattern);
        return dist;
    }();
    return sinks;
}

std::mutex g_loggers_mutex;

// What the last init() attached, taken off again by the next one.
std::mutex g_init_mutex;
std::vector<std::shared_ptr<spdlog::sinks::sink>> g_init_sinks;

// Log files are opened for appending with the umask's mode; whatever it is, other
// users may read them at most, never write. A restart by exec does not hand them to
// the new program, which opens its own.
spdlog::file_event_handlers private_log_file() {
    spdlog::file_event_handlers handlers;
    handlers.after_open = [](const spdlog::filename_t&, std::FILE* file) {
        struct stat status{};
        const int fd = ::fileno(file);
        ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
        if (::fstat(fd, &status) == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)))
            ::fchmod(fd, private_file_mode(status.st_mode & 07777, 0));
    };
    return handlers;
}

}  // namespace

std::shared_ptr<spdlog::logger> get(std::string_view target) {
    std::lock_guard lock(g_loggers_mutex);
    std::string name(target);
    if (auto existing = spdlog::get(name)) return existing;
    auto logger = std::make_shared<spdlog::logger>(name, shared_destinations());
    logger->set_level(spdlog::level::debug);
    // Every record goes out at once: a write per line, for the few lines a session
    // logs. A periodic flusher would instead wake the program every second all day.
    logger->flush_on(spdlog::level::trace);
    spdlog::register_logger(logger);
    return logger;
}

void add_sink(std::shared_ptr<spdlog::sinks::sink> sink) {
    sink->set_pattern(kPattern);
    shared_destinations()->add_sink(std::move(sink));
}

void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) { shared_destinations()->remove_sink(sink); }

void init(const Destinations& destinations) {
    std::lock_guard lock(g_init_mutex);
    for (const auto& sink : g_init_sinks) remove_sink(sink);
    g_init_sinks.clear();
    auto attach = [](std::shared_ptr<spdlog::sinks::sink> sink) {
        g_init_sinks.push_back(sink);
        add_sink(std::move(sink));
    };
    switch (destinations.console) {
        case Console::Stdout: attach(std::make_shared<spdlog::sinks::stdout_sink_mt>()); break;
        case Console::Stderr: attach(std::make_shared<spdlog::sinks::stderr_sink_mt>()); break;
        case Console::None: break;
    }
    for (const auto& file : {destinations.log_directory_file, destinations.config_directory_file}) {
        if (!file) continue;
        try {
            if (auto error = create_private_directories(file->parent_path())) throw std::system_error(error);
            attach(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(file->string(), destinations.max_file_size,
                                                                          destinations.kept_files, false,
                                                                          private_log_file()));
        } catch (const std::exception& e) {
            get(lib)->error("unable to open log file {}: {}", file->string(), e.what());
        }
    }
}

}  // namespace revlane::log
