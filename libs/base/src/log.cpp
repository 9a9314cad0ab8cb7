#include "revlane/base/log.hpp"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <mutex>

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

}  // namespace

std::shared_ptr<spdlog::logger> get(std::string_view target) {
    std::lock_guard lock(g_loggers_mutex);
    std::string name(target);
    if (auto existing = spdlog::get(name)) return existing;
    auto logger = std::make_shared<spdlog::logger>(name, shared_destinations());
    logger->set_level(spdlog::level::debug);
    logger->flush_on(spdlog::level::debug);
    spdlog::register_logger(logger);
    return logger;
}

void add_sink(std::shared_ptr<spdlog::sinks::sink> sink) {
    sink->set_pattern(kPattern);
    shared_destinations()->add_sink(std::move(sink));
}

void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) { shared_destinations()->remove_sink(sink); }

void init(const Destinations& destinations) {
    switch (destinations.console) {
        case Console::Stdout: add_sink(std::make_shared<spdlog::sinks::stdout_sink_mt>()); break;
        case Console::Stderr: add_sink(std::make_shared<spdlog::sinks::stderr_sink_mt>()); break;
        case Console::None: break;
    }
    for (const auto& file : {destinations.log_directory_file, destinations.config_directory_file}) {
        if (!file) continue;
        try {
            std::filesystem::create_directories(file->parent_path());
            add_sink(std::make_shared<spdlog::sinks::basic_file_sink_mt>(file->string()));
        } catch (const std::exception& e) {
            get(lib)->error("unable to open log file {}: {}", file->string(), e.what());
        }
    }
}

}  // namespace revlane::log
