#pragma once
// The headless host in a session of its own (private bus, keyring and HOME), driven
// over its JSON-lines protocol.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "revlane/base/json.hpp"
#include "subprocess.hpp"
#include "test_app.hpp"

namespace revlane::testing {

// A HOME the test keeps after the host has ended, to look at what is left in it.
class KeptHome {
public:
    explicit KeptHome(const std::string& name) : m_path(make_temp_directory(name)) {}
    ~KeptHome() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

class HeadlessHost {
public:
    struct Options {
        std::optional<std::string> stored_token;
        std::map<std::string, std::string> environment;
        // Written as settings.json before start-up when set.
        std::optional<std::string> settings_file;
        // A HOME the caller owns and keeps (a restart on the same keyring and files);
        // by default a fresh one, removed afterwards.
        std::optional<std::filesystem::path> home;
        // Another copy of the host program (an installed release) instead of the build's.
        std::optional<std::string> program;
        // A command the host's session runs under (an `unshare` with mounts of its own),
        // given the session's command line as its arguments.
        std::vector<std::string> launcher;
    };
    explicit HeadlessHost(const Options& options);
    ~HeadlessHost();

    void send(const Json& line) { m_process->write_line(to_compact(line)); }
    void send_raw(const std::string& line) { m_process->write_line(line); }
    // The next line of output, parsed; nullopt at end of output or after the timeout.
    std::optional<Json> next(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Reads lines until the reply with this id; events on the way are kept.
    Json reply(const Json& id);
    const std::vector<Json>& events() const { return m_events; }
    // Replies read by finish(), in the order they came.
    const std::vector<Json>& late_replies() const { return m_late_replies; }
    int finish();  // closes the input and waits for the exit code

    const std::filesystem::path& home() const { return m_home; }
    std::filesystem::path settings_path() const { return m_home / ".config" / "revlane" / "settings.json"; }

private:
    std::filesystem::path m_home;
    bool m_owns_home = true;
    std::unique_ptr<Subprocess> m_process;
    std::vector<Json> m_events;
    std::vector<Json> m_late_replies;
};

// The command that runs the command after it on a private session bus, one that starts
// no service on demand: only what the session starts itself is on it.
std::vector<std::string> private_bus_command();

// The token the keyring in `home` holds, read by `secret-tool` in a session of its
// own once the host has ended; "" when there is none.
std::string stored_token(const std::filesystem::path& home);

}  // namespace revlane::testing
