// A small program for the restart test: it reports how it was started, then restarts
// itself through ExecProcessControl when told to ("restart-leaking": with a pipe open
// as a library might leave one, without close-on-exec).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/exec_process_control.hpp"

int main(int argc, char** argv) {
    // Resolved at start-up, as the app does.
    auto process = revlane::ExecProcessControl::for_this_process([] { std::cout << "ending" << std::endl; });
    std::string line = "started pid=" + std::to_string(::getpid()) + " args=";
    for (int i = 1; i < argc; ++i) line += std::string(argv[i]) + "|";
    const char* probe = std::getenv("REVLANE_PROBE");
    line += " env=" + std::string(probe ? probe : "");
    if (const char* leaked = std::getenv("REVLANE_PROBE_LEAKED")) {
        std::string open;
        for (int fd : {std::atoi(leaked), std::atoi(std::strchr(leaked, ',') + 1)})
            if (::fcntl(fd, F_GETFD) != -1) open += std::to_string(fd) + ",";
        line += " inherited=" + (open.empty() ? std::string("none") : open);
    }
    std::cout << line << std::endl;
    std::string command;
    if (std::getline(std::cin, command) && command == "restart-leaking") {
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0) return 1;
        const std::string ends = std::to_string(pipe_ends[0]) + "," + std::to_string(pipe_ends[1]);
        ::setenv("REVLANE_PROBE_LEAKED", ends.c_str(), 1);
        command = "restart";
    }
    if (command == "restart") {
        const std::string failure = process.restart();
        std::cout << "failed " << failure << std::endl;
        return 1;
    }
    return 0;
}
