#pragma once
// A custom keybinding in GNOME's own settings, the kind its keyboard settings let
// people add: gnome-settings-daemon's media-keys plugin runs its command when the
// combination is pressed. Ours lives at
// /org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/revlane/ (or at
// whichever listed entry already runs the launcher) and is named "Revlane". A
// combination that GNOME's window manager, shell or media keys use, or that another
// custom keybinding has, is refused. Read and written through GSettings, so the
// user's backend (dconf) or any other the environment picks.
#include <optional>
#include <string>

#include "platform/desktop_keybinding.hpp"

namespace revlane {

class GnomeKeybindings final : public DesktopKeybinding {
public:
    // `command` is what the keybinding runs.
    explicit GnomeKeybindings(std::string command);

    // Whether XDG_CURRENT_DESKTOP names GNOME.
    static bool on_gnome();
    // "revlane" when the launcher of this installation is the one on PATH, else the
    // launcher's absolute path (the program's own path when there is no launcher).
    static std::string launcher_command();
    // GNOME's spelling of a combination ("<Shift><Super>k").
    static std::string accelerator(const Shortcut& shortcut);

    // The media-keys schemas are installed (gnome-settings-daemon's).
    bool available() const override;
    std::optional<Shortcut> current() const override;
    expected<void, std::string> bind(const Shortcut& shortcut) override;

private:
    // The settings path of ours among the listed custom keybindings.
    std::optional<std::string> own_path() const;

    std::string m_command;
};

}  // namespace revlane
