#pragma once
// The error of every command. All variants but Json reach the page as a JSON string
// holding their text; Json reaches it as the value itself.
#include <string>

#include "revlane/base/json.hpp"

namespace revlane {

struct VaultError;
struct WindowError;
namespace github {
struct GithubError;
}

class CommandError {
public:
    enum class Kind {
        DeleteToken,
        StopJob,
        Github,
        Vault,
        Window,
        Autostart,
        InvalidShortcut,
        Updater,
        Notification,
        Other,
        Json,
    };

    static CommandError delete_token() { return {Kind::DeleteToken, "unable to delete token"}; }
    static CommandError stop_job(const std::string& name, const std::string& reason) {
        return {Kind::StopJob, "failed to stop job <" + name + "> : " + reason};
    }
    static CommandError invalid_shortcut(const std::string& reason) {
        return {Kind::InvalidShortcut, "invalid shortcut: " + reason};
    }
    static CommandError json(revlane::Json value) {
        CommandError error{Kind::Json, "json error"};
        error.m_value = std::move(value);
        return error;
    }
    // The variants that carry another facility's error keep that error's own text.
    static CommandError from_text(Kind kind, std::string text) { return {kind, std::move(text)}; }
    static CommandError from(const VaultError& error);
    static CommandError from(const WindowError& error);
    static CommandError from(const github::GithubError& error);

    Kind kind() const { return m_kind; }
    // The text logs show.
    const std::string& text() const { return m_text; }
    // What the page receives.
    revlane::Json to_reply() const { return m_kind == Kind::Json ? m_value : revlane::Json(m_text); }

private:
    CommandError(Kind kind, std::string text) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind;
    std::string m_text;
    revlane::Json m_value;
};

}  // namespace revlane
