#include "settings_store.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "revlane/base/log.hpp"
#include "revlane/base/private_files.hpp"

namespace revlane {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> home_directory() {
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return fs::path(found->pw_dir);
    return std::nullopt;
}

fs::path temporary_directory() {
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) return fs::path(tmp);
    return fs::path("/tmp");
}

std::string errno_text(int error) { return std::system_category().message(error); }

// The process umask, read without changing it (umask() would, for a moment, for every thread).
mode_t process_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("Umask:")) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

expected<std::string, std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return unexpected(errno_text(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return unexpected(errno_text(errno));
    return text.str();
}

// Keeps the file the user wrote by hand, which we could not read, under a name that
// says so, before it is replaced: "settings.json.unreadable", then ".unreadable.1", ...
expected<void, std::string> keep_aside(const fs::path& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path aside = path;
        aside += attempt == 0 ? ".unreadable" : ".unreadable." + std::to_string(attempt);
        if (::link(path.c_str(), aside.c_str()) == 0) {
            log::get(log::app_state)->info("kept the unreadable settings file as {}", aside.string());
            return {};
        }
        if (errno == ENOENT) return {};  // nothing left to keep
        if (errno != EEXIST) return unexpected(errno_text(errno));
    }
    return unexpected(std::string("no free name to keep the unreadable settings file"));
}

// The file a save replaces: the path itself, or the end of its chain of symbolic
// links. A link that leads nowhere is an error and stays as it is.
expected<fs::path, std::string> write_target(const fs::path& path) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
    fs::path target = fs::canonical(path, error);
    if (error)
        return unexpected(path.string() + " is a symbolic link to a file that cannot be reached (" + error.message() +
                          "); it is left as it is");
    return target;
}

}  // namespace

fs::path resolve_config_directory() {
    if (auto home = home_directory()) {
        fs::path directory = *home / ".config" / "revlane";
        if (!create_private_directories(directory)) return directory;
    }
    return temporary_directory();
}

SettingsStore::SettingsStore(fs::path path, Settings settings, bool keep_unreadable_file)
    : m_path(std::move(path)), m_settings(std::move(settings)), m_keep_unreadable_file(keep_unreadable_file) {}

std::unique_ptr<SettingsStore> SettingsStore::load(const fs::path& directory) {
    fs::path path = directory / "settings.json";
    std::error_code error;
    if (!fs::exists(path, error) && !error)
        return std::unique_ptr<SettingsStore>(new SettingsStore(path, Settings{}, false));

    auto parsed = read_file(path).and_then([](const std::string& text) { return Settings::parse(text); });
    if (!parsed) {
        log::get(log::app_state)
            ->error("unable to load settings from {}: {}; using the defaults", path.string(), parsed.error());
        return std::unique_ptr<SettingsStore>(new SettingsStore(path, Settings{}, true));
    }
    return std::unique_ptr<SettingsStore>(new SettingsStore(path, *parsed, false));
}

Settings SettingsStore::snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_settings;
}

std::string SettingsStore::replace_global_shortcut(std::string shortcut) {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_settings.global_shortcut, std::move(shortcut));
}

void SettingsStore::save_global_shortcut(std::string shortcut) {
    std::lock_guard lock(m_mutex);
    m_settings.global_shortcut = std::move(shortcut);
    if (auto written = write_file(m_settings); !written)
        log::get(log::app_state)->error("Failed to save settings: {}", written.error());
}

Settings SettingsStore::update(const SettingChanged& change) {
    // The lock is held across the write so that concurrent updates write one after the other.
    std::lock_guard lock(m_mutex);
    change.apply_to(m_settings);
    if (auto written = write_file(m_settings); !written)
        log::get(log::app_state)->error("Failed to save settings: {}", written.error());
    return m_settings;
}

expected<void, std::string> SettingsStore::write_file(const Settings& settings) {
    // A settings.json that is a symbolic link (a dotfiles checkout) stays one: the
    // file it points to is the one written.
    auto target = write_target(m_path);
    if (!target) return unexpected(target.error());
    const fs::path& path = *target;

    if (m_keep_unreadable_file) {
        if (auto kept = keep_aside(path); !kept) return unexpected("unable to keep the unreadable file: " + kept.error());
        m_keep_unreadable_file = false;
    }

    // Written beside the old file and renamed over it, so that a crash or a full disk
    // never leaves a half-written settings.json.
    std::string temporary = path.string() + ".XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return unexpected(errno_text(errno) + " (" + path.parent_path().string() + ")");
    auto fail = [&](int error) -> expected<void, std::string> {
        ::close(fd);
        ::unlink(temporary.c_str());
        return unexpected(errno_text(error));
    };

    struct stat existing{};
    mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : private_file_mode(0666, process_umask());
    if (::fchmod(fd, mode) != 0) return fail(errno);

    const std::string text = settings.to_file_text();
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return unexpected(errno_text(error));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return unexpected(errno_text(error));
    }
    if (int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace revlane
