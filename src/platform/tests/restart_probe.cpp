// A small program for the restart test: it reports how it was started, then restarts
// itself through ExecProcessControl when told to.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
    std::cout << line << std::endl;
    std::string command;
    if (std::getline(std::cin, command) && command == "restart") {
        const std::string failure = process.restart();
        std::cout << "failed " << failure << std::endl;
        return 1;
    }
    return 0;
}
