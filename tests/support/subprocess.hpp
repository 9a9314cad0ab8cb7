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
    Subprocess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment = {});
    ~Subprocess();  // ends the child if it still runs
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    void write_line(const std::string& line);
    void close_input();
    // The next line of standard output, or nullopt at end of output or after the timeout.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits for the exit and returns the exit code (128 + signal when killed).
    int wait();

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    std::string m_buffer;
    std::optional<int> m_exit_code;
};

}  // namespace revlane::testing
