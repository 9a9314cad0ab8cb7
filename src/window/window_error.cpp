/*
 * Turns a window or shortcut error into the one sentence used in logs, notifications and pages,
 * with the underlying error at its end.
 */
#include "window/window_error.hpp"

namespace revlane {

std::string WindowError::text() const {
    const std::string window = "'" + label + "'";
    switch (kind) {
        case Kind::FocusFailed: return "unable to focus window " + window + ". " + error;
        case Kind::NotFound: return "window not found " + window + ". " + error;
        case Kind::VisibilityCheckFailed: return "unable to check window " + window + " visibility. " + error;
        case Kind::ShowFailed: return "unable to show window " + window + ". " + error;
        case Kind::CreateFailed: return "unable to create window " + window + ". " + error;
        case Kind::HideFailed: return "unable to hide window " + window + ". " + error;
        // This kind and the next leave the label out, so their callers pass an empty one.
        case Kind::ShortcutRegistrationFailed: return "unable to register global shortcut: " + error;
        case Kind::SettingsUnreadable: return "unable to parse settings: " + error;
    }
    // Reached only by a value that matches no case above.
    return error;
}

}  // namespace revlane
