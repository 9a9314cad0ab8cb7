#pragma once
// Launch at login through an XDG autostart entry for the current user:
// $XDG_CONFIG_HOME/autostart/dev.revlane.app.desktop (~/.config/autostart by default).
// Desktops start the entry's program at login; systemd's autostart generator does too.
#include <filesystem>

#include "platform/autostart.hpp"

namespace revlane {

class XdgAutostart final : public Autostart {
public:
    // `program` is what the entry starts; `directory` the autostart directory.
    XdgAutostart(std::filesystem::path program, std::filesystem::path directory);
    // The launcher of the running program's installation (else the program itself), in
    // the user's autostart directory, both found now.
    static XdgAutostart for_current_user();

    expected<bool, std::string> is_enabled() override;
    expected<void, std::string> enable() override;
    expected<void, std::string> disable() override;

    std::filesystem::path entry_path() const { return m_directory / "dev.revlane.app.desktop"; }

private:
    std::filesystem::path m_program;
    std::filesystem::path m_directory;
};

// The autostart directory of the environment: XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path user_autostart_directory();

}  // namespace revlane
