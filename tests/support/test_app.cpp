/*
 * Builds a whole application state on in-memory services inside a temporary home, and takes it
 * down again. Construction keeps a fixed order: the home is made, HOME and XDG_DATA_HOME are
 * pointed at it, and the state is built last. Events sent through the shell land in a list under a
 * mutex, which events() copies out. A test that waits for main-thread work turns the GLib context
 * itself with run_main_until.
 */
#include "test_app.hpp"

#include <glib.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "memory_credential_store.hpp"

namespace revlane::testing {

std::filesystem::path make_temp_directory(const std::string& prefix) {
    // mkdtemp writes the final name over the six X characters in place, so the pattern must be a
    // mutable string.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

std::string read_file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TestApp::TestApp(std::optional<std::string> stored_token)
    : TestApp(std::make_unique<MemoryCredentialStore>(std::move(stored_token)), std::chrono::seconds(3)) {}

TestApp::TestApp(std::unique_ptr<CredentialStore> store, std::chrono::milliseconds vault_read_bound)
    : m_home(make_temp_directory("revlane-home")),
      m_shell([this](std::string_view name, const std::string& payload) {
          RecordedEvent event{std::string(name), payload};
          // The hook runs before the event is stored and without the lock, so it may call
          // events(), which does not yet hold this event.
          if (m_on_event) m_on_event(event);
          std::lock_guard lock(m_events_mutex);
          m_events.push_back(std::move(event));
      }) {
    ::setenv("HOME", m_home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (m_home / ".local" / "share").c_str(), 1);
    m_autostart = std::make_unique<XdgAutostart>("/usr/bin/revlane", m_home / ".config" / "autostart");
    // The vault opener moves the store out, so only its first call yields the store.
    PlatformServices services{
        .open_vault = [&]() -> expected<std::unique_ptr<CredentialStore>, VaultError> { return std::move(store); },
        .main_thread = m_main_thread,
        .shell = m_shell,
        .console = log::Console::None,
        .vault_read_bound = vault_read_bound,
        .hotkeys = &m_hotkeys,
        .autostart = m_autostart.get(),
    };
    auto built = build_app_state(services);
    if (!built) throw std::runtime_error(built.error().message);
    m_state = std::move(*built);
}

TestApp::~TestApp() {
    // As the program ends: a worker still waiting for window work on the main thread
    // (a sign-in that finished after the test's last look) goes on instead of waiting
    // for a main loop that no longer turns, so that the runtime's join ends.
    m_main_thread.close();
    m_state->runtime().stop();
    m_state.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_home, ignored);
}

std::vector<RecordedEvent> TestApp::events() const {
    std::lock_guard lock(m_events_mutex);
    return m_events;
}

bool TestApp::run_main_until(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A condition that already holds returns true without turning the context.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace revlane::testing
