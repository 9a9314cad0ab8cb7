/*
 * Registers the commands that query, enable and disable launch at login. Each passes an Autostart
 * member function to one shared helper, which calls it and wraps its error text in a CommandError.
 */
#include "commands/commands.hpp"

namespace revlane {
namespace {

// One call of the login-item facility each, answered at once, nothing cached.
template <class T>
expected<T, CommandError> ask(AppState& state, expected<T, std::string> (Autostart::*call)()) {
    // The pointer is null when the platform services supplied no facility, so the command fails
    // with this text instead of dereferencing it.
    if (!state.autostart)
        return unexpected(CommandError::from_text(CommandError::Kind::Autostart, "launch at login is not available"));
    return (state.autostart->*call)().map_error(
        [](const std::string& error) { return CommandError::from_text(CommandError::Kind::Autostart, error); });
}

}  // namespace

void register_autostart_commands(CommandRegistry& registry) {
    registry.add<>("is_autostart_enabled", Runs::Main, {},
                   [](CommandContext& c) { return ask<bool>(c.state, &Autostart::is_enabled); });
    registry.add<>("enable_autostart", Runs::Main, {},
                   [](CommandContext& c) { return ask<void>(c.state, &Autostart::enable); });
    registry.add<>("disable_autostart", Runs::Main, {},
                   [](CommandContext& c) { return ask<void>(c.state, &Autostart::disable); });
}

}  // namespace revlane
