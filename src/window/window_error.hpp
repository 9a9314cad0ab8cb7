#pragma once
#include <string>

namespace revlane {

// The error of every window and shortcut operation; its text names the window.
struct WindowError {
    enum class Kind {
        FocusFailed,
        NotFound,
        VisibilityCheckFailed,
        ShowFailed,
        CreateFailed,
        HideFailed,
        ShortcutRegistrationFailed,
        SettingsUnreadable,
    };
    Kind kind;
    std::string label;  // empty for the last two kinds
    std::string error;

    std::string text() const;
};

}  // namespace revlane
