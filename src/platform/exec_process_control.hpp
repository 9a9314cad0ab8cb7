#pragma once
// The restart by execv: the program file that was started (resolved at start-up, since
// an update renames a new build over it) runs again in this process, with the same
// arguments and environment.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/process_control.hpp"

namespace revlane {

class ExecProcessControl : public ProcessControl {
public:
    // `before_exec` ends what must not survive into the new program (windows, the
    // single-instance name, other threads' work); it runs on the calling thread.
    ExecProcessControl(std::filesystem::path program, std::vector<std::string> arguments,
                       std::function<void()> before_exec = {});
    // This process's program and arguments, read from /proc/self.
    static ExecProcessControl for_this_process(std::function<void()> before_exec = {});

    std::string restart() override;

    const std::filesystem::path& program() const { return m_program; }
    const std::vector<std::string>& arguments() const { return m_arguments; }

private:
    std::filesystem::path m_program;
    std::vector<std::string> m_arguments;
    std::function<void()> m_before_exec;
};

}  // namespace revlane
