#pragma once
// Logging targets name the module that writes a record; every logger shares one
// set of destinations so that records of all targets land in the same places.
#include <spdlog/spdlog.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace revlane::log {

inline constexpr std::string_view lib = "revlane_lib";
inline constexpr std::string_view window = "revlane_lib::window";
inline constexpr std::string_view commands = "revlane_lib::commands";
inline constexpr std::string_view app_state = "revlane_lib::core::app_state";
inline constexpr std::string_view notification = "revlane_lib::core::notification";
inline constexpr std::string_view api_client = "revlane_github::api_client";

enum class Console { Stdout, Stderr, None };

struct Destinations {
    Console console = Console::Stdout;
    std::optional<std::filesystem::path> log_directory_file;  // the per-application log directory
    std::optional<std::filesystem::path> config_directory_file;  // the file in the configuration directory
    // Each file rotates: at this size it becomes "<name>.1.log", and so on up to
    // `kept_files` old ones; the oldest goes.
    std::size_t max_file_size = 4 * 1024 * 1024;
    std::size_t kept_files = 3;
};

// Attaches the destinations, replacing the ones an earlier call attached, so that
// calling it again never writes a record twice. Loggers exist before this call and
// write nowhere until then. Every record reaches the files at once.
void init(const Destinations& destinations);

// The logger of one target; created on first use, shared afterwards.
std::shared_ptr<spdlog::logger> get(std::string_view target);

// Adds a destination, for tests that read what was logged.
void add_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

}  // namespace revlane::log
