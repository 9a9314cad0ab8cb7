/*
 * Spawns a child with pipes on its standard input and output, and exchanges text lines with it.
 * The constructor sets up both pipes and the environment; write_line() and read_line() then work
 * on the parent's ends, with m_buffer holding bytes read past the last returned line. wait() reaps
 * the child and keeps its exit code, which the destructor checks before it sends a signal.
 */
#include "subprocess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace revlane::testing {

Subprocess::Subprocess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                       const std::optional<std::string>& error_log) {
    int in_pipe[2], out_pipe[2];
    // Close-on-exec keeps these descriptors out of other children, where a stray copy of a write
    // end would hold back end of file. The dup2 copies made below do not carry the flag.
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    // Inherited variables go in first and the caller's replace them by name. The split is at the
    // first '=', so A=b=c gives A the value b=c.
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        std::string text(*entry);
        auto eq = text.find('=');
        if (eq != std::string::npos) merged[text.substr(0, eq)] = text.substr(eq + 1);
    }
    for (const auto& [key, value] : environment) merged[key] = value;
    std::vector<std::string> env_text;
    for (const auto& [key, value] : merged) env_text.push_back(key + "=" + value);
    std::vector<char*> envp, args;
    // These pointers lead into env_text and argv_copy, which must stay unchanged until the spawn.
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (auto& a : argv_copy) args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    if (error_log)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_log->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // There is no PATH search, so argv[0] has to be a path to the program.
    int spawned = ::posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    if (spawned != 0) {
        ::close(in_pipe[1]);
        ::close(out_pipe[0]);
        throw std::runtime_error("posix_spawn failed: " + std::string(std::strerror(spawned)));
    }
    m_stdin = in_pipe[1];
    m_stdout = out_pipe[0];
    ::signal(SIGPIPE, SIG_IGN);
}

Subprocess::~Subprocess() {
    close_input();
    if (m_stdout >= 0) ::close(m_stdout);
    // A child that has not been reaped is asked to end and gets five seconds before wait() kills
    // it.
    if (!m_exit_code && m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        wait(std::chrono::seconds(5));
    }
}

void Subprocess::write_line(const std::string& line) {
    std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        // A pipe may take only part of the text, so the loop goes on from what was written.
        // SIGPIPE is ignored, so writing to an ended child gives an error here instead of ending
        // the test process.
        ssize_t n = ::write(m_stdin, text.data() + done, text.size() - done);
        if (n <= 0) throw std::runtime_error("write to child failed");
        done += static_cast<std::size_t>(n);
    }
}

void Subprocess::close_input() {
    if (m_stdin >= 0) ::close(m_stdin);
    m_stdin = -1;
}

std::optional<std::string> Subprocess::read_line(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // The buffer is searched before the clock is checked, so a buffered line is returned even
        // with a zero timeout. If a read brings "a\nb", this returns "a" and keeps "b" for later.
        if (auto newline = m_buffer.find('\n'); newline != std::string::npos) {
            std::string line = m_buffer.substr(0, newline);
            m_buffer.erase(0, newline + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd fd{m_stdout, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[4096];
        ssize_t n = ::read(m_stdout, chunk, sizeof chunk);
        // At end of file an unfinished last line stays in the buffer and is not returned.
        if (n <= 0) return std::nullopt;
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

int Subprocess::wait(std::chrono::milliseconds timeout) {
    // A child can be reaped only once, so later calls answer from the stored code.
    if (m_exit_code) return *m_exit_code;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) break;
        if (done < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Death by a signal is reported as a shell does it: SIGKILL, which is 9, gives 137.
    m_exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return *m_exit_code;
}

}  // namespace revlane::testing
