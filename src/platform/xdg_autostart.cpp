#include "platform/xdg_autostart.hpp"

#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace revlane {
namespace {

// An Exec value runs the program with no arguments; reserved characters are quoted
// as the desktop entry format asks.
std::string exec_value(const std::filesystem::path& program) {
    const std::string text = program.string();
    if (text.find_first_of(" \t\n\"'\\><~|&;$*?#()`%") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

std::string failure(const std::string& what, const std::filesystem::path& path, const std::string& reason) {
    return "unable to " + what + " " + path.string() + ": " + reason;
}

}  // namespace

std::filesystem::path user_autostart_directory() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::filesystem::path(config) / "autostart";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".config" / "autostart";
    return std::filesystem::path(g_get_user_config_dir()) / "autostart";
}

XdgAutostart::XdgAutostart(std::filesystem::path program, std::filesystem::path directory)
    : m_program(std::move(program)), m_directory(std::move(directory)) {}

XdgAutostart XdgAutostart::for_current_user() {
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return XdgAutostart("revlane", user_autostart_directory());
    // The launcher, as the desktop entry starts it: a login while Revlane already runs
    // (started by hand, or by another session's entry) then only shows the palette.
    const auto launcher = (program.parent_path() / REVLANE_LAUNCHER_FROM_PROGRAM).lexically_normal();
    if (std::filesystem::is_regular_file(launcher, error)) program = launcher;
    return XdgAutostart(program, user_autostart_directory());
}

expected<bool, std::string> XdgAutostart::is_enabled() {
    const auto path = entry_path();
    g_autoptr(GKeyFile) entry = g_key_file_new();
    g_autoptr(GError) error = nullptr;
    if (!g_key_file_load_from_file(entry, path.c_str(), G_KEY_FILE_NONE, &error)) {
        if (g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) return false;
        return unexpected(failure("read", path, error->message));
    }
    // Hidden=true is how a user entry switches an item off; GNOME also honours its own key.
    auto flag = [&](const char* key, bool absent) {
        if (!g_key_file_has_key(entry, G_KEY_FILE_DESKTOP_GROUP, key, nullptr)) return absent;
        return g_key_file_get_boolean(entry, G_KEY_FILE_DESKTOP_GROUP, key, nullptr) == TRUE;
    };
    return !flag(G_KEY_FILE_DESKTOP_KEY_HIDDEN, false) && flag("X-GNOME-Autostart-enabled", true);
}

expected<void, std::string> XdgAutostart::enable() {
    std::error_code error;
    std::filesystem::create_directories(m_directory, error);
    if (error) return unexpected(failure("create", m_directory, error.message()));
    const std::string text = "[Desktop Entry]\nType=Application\nName=Revlane\nComment=Start Revlane at login\nExec=" +
                             exec_value(m_program) +
                             "\nIcon=dev.revlane.app\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    // Written beside the entry and renamed over it, so a desktop never reads half of it.
    const auto path = entry_path();
    g_autoptr(GError) write_error = nullptr;
    if (!g_file_set_contents(path.c_str(), text.data(), gssize(text.size()), &write_error))
        return unexpected(failure("write", path, write_error->message));
    return {};
}

expected<void, std::string> XdgAutostart::disable() {
    const auto path = entry_path();
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return unexpected(failure("remove", path, std::strerror(errno)));
    return {};
}

}  // namespace revlane
