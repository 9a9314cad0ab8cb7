#pragma once
// An application state with an in-memory window shell and credential store, its
// configuration directory in a fresh temporary HOME. Events are recorded in order.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "platform/xdg_autostart.hpp"
#include "window/memory_shell.hpp"

namespace revlane::testing {

struct RecordedEvent {
    std::string name;
    std::string payload;
};

class TestApp {
public:
    explicit TestApp(std::optional<std::string> stored_token = std::nullopt);
    // With a store of the test's own, read at start within `vault_read_bound`.
    TestApp(std::unique_ptr<CredentialStore> store, std::chrono::milliseconds vault_read_bound);
    ~TestApp();

    AppState& state() { return *m_state; }
    MemoryShell& shell() { return m_shell; }
    MemoryHotkeys& hotkeys() { return m_hotkeys; }
    // Launch at login, kept in this HOME's autostart directory.
    XdgAutostart& autostart() { return *m_autostart; }
    const std::filesystem::path& home() const { return m_home; }
    std::filesystem::path settings_file() const { return m_home / ".config" / "revlane" / "settings.json"; }
    std::vector<RecordedEvent> events() const;
    // Called for each event as it is broadcast, on the emitting thread.
    void on_event(std::function<void(const RecordedEvent&)> hook) { m_on_event = std::move(hook); }

    // Runs the main context until `done` holds or a few seconds pass.
    bool run_main_until(const std::function<bool()>& done);

private:
    std::filesystem::path m_home;
    GlibMainThread m_main_thread;
    mutable std::mutex m_events_mutex;
    std::vector<RecordedEvent> m_events;
    std::function<void(const RecordedEvent&)> m_on_event;
    MemoryShell m_shell;
    MemoryHotkeys m_hotkeys;
    std::unique_ptr<XdgAutostart> m_autostart;
    std::unique_ptr<AppState> m_state;
};

// A fresh directory under the system's temporary directory, removed by the caller.
std::filesystem::path make_temp_directory(const std::string& prefix);

// The whole file as bytes; empty when it cannot be read.
std::string read_file_text(const std::filesystem::path& path);

}  // namespace revlane::testing
