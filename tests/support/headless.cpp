/*
 * Runs a host program as a child under its own bus and talks to it in JSON lines. The constructor
 * builds one nested command line and starts it; next() parses a single line, and both reply() and
 * finish() read through it, setting events aside in m_events. stored_token() starts a separate
 * session on a given home to look up what the keyring there holds.
 */
#include "headless.hpp"

#include <fstream>
#include <iostream>
#include <stdexcept>

namespace revlane::testing {

HeadlessHost::HeadlessHost(const Options& options)
    : m_home(options.home ? *options.home : make_temp_directory("revlane-headless-home")), m_owns_home(!options.home) {
    if (options.settings_file) {
        std::filesystem::create_directories(m_home / ".config" / "revlane");
        std::ofstream(settings_path(), std::ios::binary) << *options.settings_file;
    }
    std::map<std::string, std::string> environment = options.environment;
    // Set after the caller's variables are copied, so m_home wins over any HOME among them.
    environment["HOME"] = m_home.string();
    if (options.stored_token) environment["REVLANE_TEST_STORED_TOKEN"] = *options.stored_token;
    // Each command runs the one after it: launcher, bus runner, session script, then the program.
    std::vector<std::string> argv = options.launcher;
    for (std::string part : private_bus_command()) argv.push_back(part);
    argv.push_back(REVLANE_PRIVATE_SESSION);
    argv.push_back(options.program.value_or(REVLANE_HEADLESS_PATH));
    m_process = std::make_unique<Subprocess>(argv, environment, m_home / "host.log");
}

HeadlessHost::~HeadlessHost() {
    // The child ends before its home is removed, since its log and settings lie in there.
    m_process.reset();
    std::error_code ignored;
    if (m_owns_home) std::filesystem::remove_all(m_home, ignored);
}

std::optional<Json> HeadlessHost::next(std::chrono::milliseconds timeout) {
    auto line = m_process->read_line(timeout);
    if (!line) return std::nullopt;
    auto parsed = parse_json(*line);
    if (!parsed) throw std::runtime_error("the host wrote a line that is not JSON: " + *line);
    return *parsed;
}

// The timeout of next() applies to each line, so a stream of events can extend the wait. Replies
// with another id are dropped, so ask for replies in the order they arrive.
Json HeadlessHost::reply(const Json& id) {
    while (auto line = next()) {
        if (line->contains("event")) {
            m_events.push_back(*line);
            continue;
        }
        if (line->value("id", Json()) == id) return *line;
    }
    throw std::runtime_error("no reply for id " + id.dump());
}

int HeadlessHost::finish() {
    // End of input comes first, then the output is drained before the wait, so the child cannot
    // block on a full pipe.
    m_process->close_input();
    while (auto line = next(std::chrono::seconds(20))) {
        if (line->contains("event"))
            m_events.push_back(*line);
        else
            m_late_replies.push_back(*line);
    }
    int code = m_process->wait();
    if (code != 0) {
        std::ifstream log(m_home / "host.log");
        std::cerr << "headless host exited with " << code << "; its log:\n" << log.rdbuf() << std::endl;
    }
    return code;
}

std::vector<std::string> private_bus_command() {
    const auto config = std::filesystem::path(REVLANE_PRIVATE_SESSION).parent_path() / "bus-without-services.conf";
    return {"/usr/bin/dbus-run-session", "--config-file=" + config.string(), "--"};
}

std::string stored_token(const std::filesystem::path& home) {
    std::vector<std::string> argv = private_bus_command();
    // The closing echo supplies a newline, because read_line() returns only finished lines; with
    // no token it yields an empty line.
    argv.insert(argv.end(),
                {REVLANE_PRIVATE_SESSION, "/bin/sh", "-c", "secret-tool lookup service revlane account token; echo"});
    Subprocess lookup(argv, {{"HOME", home.string()}}, (home / "lookup.log").string());
    auto line = lookup.read_line(std::chrono::seconds(30));
    lookup.wait();
    return line.value_or("");
}

}  // namespace revlane::testing
