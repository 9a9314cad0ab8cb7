#include "platform/exec_process_control.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "revlane/updater/install.hpp"

namespace revlane {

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
    ::execv(m_program.c_str(), argv.data());
    return "cannot restart " + m_program.string() + ": " + std::strerror(errno);
}

}  // namespace revlane
