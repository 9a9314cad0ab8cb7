/*
 * Runs the headless host on the standard streams and returns its result.
 */
#include <iostream>

#include "host.hpp"

int main() {
    std::ios::sync_with_stdio(false);
    return revlane::headless::run(std::cin, std::cout);
}
