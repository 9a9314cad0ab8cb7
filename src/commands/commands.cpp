/*
 * Fills one registry by passing it to each group's registration function in turn. Since add
 * assigns by name, registering a name twice keeps the later body.
 */
#include "commands/commands.hpp"

namespace revlane {

CommandRegistry build_command_registry() {
    CommandRegistry registry;
    register_settings_commands(registry);
    register_window_commands(registry);
    register_github_commands(registry);
    register_workflow_commands(registry);
    register_feedback_commands(registry);
    register_update_commands(registry);
    register_monitor_commands(registry);
    register_auth_commands(registry);
    register_autostart_commands(registry);
    return registry;
}

}  // namespace revlane
