#include "platform/exec_process_control.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "revlane/updater/install.hpp"

namespace revlane {
namespace {

// Every descriptor but the standard three ends with this program image. Ours are
// opened close-on-exec already; the libraries' own (a connection pool's wake-up pair,
// a bus or display connection) are not all, and the new program would hold them,
// unseen, for the rest of the session.
void close_descriptors_on_exec() {
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    // Kernels before 5.11 know no such flag: one descriptor at a time.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        if (fd > 2) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    }
}

}  // namespace

ExecProcessControl::ExecProcessControl(std::filesystem::path program, std::vector<std::string> arguments,
                                       std::function<void()> before_exec)
    : m_program(std::move(program)), m_arguments(std::move(arguments)), m_before_exec(std::move(before_exec)) {}

ExecProcessControl ExecProcessControl::for_this_process(std::function<void()> before_exec) {
    auto program = updater::running_program();
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < raw.size()) {
        auto end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        arguments.push_back(raw.substr(start, end - start));
        start = end + 1;
    }
    return ExecProcessControl(program.value_or(std::filesystem::path()), std::move(arguments), std::move(before_exec));
}

std::string ExecProcessControl::restart() {
    if (m_program.empty()) return "the running program is unknown";
    if (m_before_exec) m_before_exec();
    // Buffered output would be lost with this process image.
    std::cout.flush();
    std::fflush(nullptr);
    if (m_arguments.empty()) m_arguments.push_back(m_program.string());
    std::vector<char*> argv;
    for (auto& argument : m_arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    close_descriptors_on_exec();
    ::execv(m_program.c_str(), argv.data());
    return "cannot restart " + m_program.string() + ": " + std::strerror(errno);
}

}  // namespace revlane
