/*
 * Turns vault, window and GitHub errors into a CommandError of the matching kind, keeping their
 * text; the header only forward-declares those types, so the conversions need this file's
 * includes.
 */
#include "commands/command_error.hpp"

#include "platform/credential_store.hpp"
#include "revlane/github/types.hpp"
#include "window/window_error.hpp"

namespace revlane {

CommandError CommandError::from(const VaultError& error) { return {Kind::Vault, error.text()}; }
CommandError CommandError::from(const WindowError& error) { return {Kind::Window, error.text()}; }
CommandError CommandError::from(const github::GithubError& error) { return {Kind::Github, error.text()}; }

}  // namespace revlane
