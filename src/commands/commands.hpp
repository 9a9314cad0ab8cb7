#pragma once
// The command surface: every group of commands registers itself here.
#include "commands/registry.hpp"

namespace revlane {

void register_settings_commands(CommandRegistry& registry);
void register_window_commands(CommandRegistry& registry);
void register_github_commands(CommandRegistry& registry);
void register_workflow_commands(CommandRegistry& registry);
void register_feedback_commands(CommandRegistry& registry);
void register_update_commands(CommandRegistry& registry);
void register_monitor_commands(CommandRegistry& registry);
void register_auth_commands(CommandRegistry& registry);
void register_autostart_commands(CommandRegistry& registry);

// Every command of the application, as the app and the headless host serve them.
CommandRegistry build_command_registry();

}  // namespace revlane
