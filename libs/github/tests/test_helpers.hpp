#pragma once
// Helpers for tests of the asynchronous client: wait for one callback result, and
// read what the stand-in recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "revlane/github/types.hpp"
#include "standin.hpp"

namespace revlane::testing {

// The stand-in shared by the tests of one binary; each test resets it.
inline Standin& shared_standin() {
    static Standin standin;
    return standin;
}

// Starts an operation with a callback and waits for its result.
template <class T, class Start>
github::GithubResult<T> wait_for(Start start, std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto promise = std::make_shared<std::promise<github::GithubResult<T>>>();
    auto future = promise->get_future();
    start([promise](github::GithubResult<T> result) { promise->set_value(std::move(result)); });
    if (future.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "no result within " << limit.count() << " s";
        return unexpected(github::GithubError::transport("test gave up waiting"));
    }
    return future.get();
}

// The value of a recorded request's header (first of that name, any case), or "".
inline std::string header_of(const Json& request, std::string_view name) {
    for (const auto& pair : request["headers"]) {
        std::string key = pair[0].get<std::string>();
        if (key.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < key.size(); ++i) same = same && std::tolower(key[i]) == std::tolower(name[i]);
        if (same) return pair[1].get<std::string>();
    }
    return {};
}

}  // namespace revlane::testing
