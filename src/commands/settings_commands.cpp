/*
 * Serves the settings as a snapshot and applies single changes: a theme change is emitted as a
 * bare Theme, other keys as the whole SettingChanged, and the caller gets whatever the update
 * returns.
 */
#include "commands/commands.hpp"

namespace revlane {

void register_settings_commands(CommandRegistry& registry) {
    registry.add<>("get_settings", Runs::Async, {}, [](CommandContext& c) -> expected<Settings, CommandError> {
        return c.state.settings->snapshot();
    });

    registry.add<SettingChanged>(
        "update_setting", Runs::Async, {"params"},
        [](CommandContext& c, SettingChanged change) -> expected<Settings, CommandError> {
            // Pages hear of the change before it is made.
            if (change.key == SettingChanged::Key::Theme)
                c.state.events.emit(std::get<Theme>(change.value));
            else
                c.state.events.emit(change);
            return c.state.settings->update(change);
        });
}

}  // namespace revlane
