#pragma once
// Waits for a condition a test cannot be told about, polling until a generous bound.
#include <chrono>
#include <functional>
#include <thread>

namespace revlane::testing {

inline bool eventually(const std::function<bool()>& done,
                       std::chrono::steady_clock::duration bound = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace revlane::testing
