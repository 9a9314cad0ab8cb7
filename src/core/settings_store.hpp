#pragma once
// The settings as the application holds them: the file path and the current record
// behind one lock. update() and save_global_shortcut() write the file.
#include <filesystem>
#include <mutex>

#include "settings.hpp"

namespace revlane {

// ".config/revlane" in the home directory (HOME, else the user database), created
// with its parents; the temporary directory (TMPDIR, else /tmp) when that fails.
std::filesystem::path resolve_config_directory();

class SettingsStore {
public:
    // Reads settings.json in `directory`. A missing file means defaults; a file that
    // cannot be read or parsed is logged, left as it is, and the defaults are used.
    static std::unique_ptr<SettingsStore> load(const std::filesystem::path& directory);

    Settings snapshot() const;
    // Applies the change and writes the whole record to the file under the lock.
    // A failed write is logged; the new value stays in effect.
    Settings update(const SettingChanged& change);
    // Replaces the shortcut in memory only, while it is being registered. Returns the
    // text it replaced.
    std::string replace_global_shortcut(std::string shortcut);
    // Sets the shortcut that is now registered and writes the whole record to the file,
    // as update() does, without a change event. A failed write is logged.
    void save_global_shortcut(std::string shortcut);

    const std::filesystem::path& file_path() const { return m_path; }

private:
    SettingsStore(std::filesystem::path path, Settings settings, bool keep_unreadable_file);
    expected<void, std::string> write_file(const Settings& settings);

    mutable std::mutex m_mutex;
    const std::filesystem::path m_path;
    Settings m_settings;
    bool m_keep_unreadable_file;  // set until the unreadable file has been kept aside
};

}  // namespace revlane
