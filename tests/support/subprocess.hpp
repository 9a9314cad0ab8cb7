#pragma once
// A child process with pipes on standard input and output, for black-box tests.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace revlane::testing {

class Subprocess {
public:
    // Starts `argv` with the current environment plus `environment` (which overrides).
    // Standard error goes to `error_log` when given (and not to the test runner, whose
    // pipe a daemon started by the child could otherwise keep open).
    Subprocess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment = {},
               const std::optional<std::string>& error_log = std::nullopt);
    ~Subprocess();  // ends the child if it still runs
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    void write_line(const std::string& line);
    void close_input();
    // The next line of standard output, or nullopt at end of output or after the timeout.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits for the exit and returns the exit code (128 + signal when killed). A child
    // still running after `timeout` is killed, so a hung child fails a test instead of
    // hanging it.
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    std::string m_buffer;
    std::optional<int> m_exit_code;
};

}  // namespace revlane::testing
