/*
 * Turns the client's callback into a blocking call by passing the result through a promise and its
 * future, with a limit on the wait.
 */
#pragma once
// Runs one request on the client and waits for how it ends.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "revlane/http/http_client.hpp"

namespace revlane::http {

inline expected<Response, std::string> perform(Client& client, Request request,
                                               std::chrono::seconds limit = std::chrono::seconds(20)) {
    // The callback shares ownership, so the promise is still there if the answer comes after this
    // function gave up and returned.
    auto promise = std::make_shared<std::promise<expected<Response, std::string>>>();
    auto future = promise->get_future();
    client.perform(std::move(request), [promise](auto result) { promise->set_value(std::move(result)); });
    if (future.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "the request did not end within " << limit.count() << " s";
        return unexpected(std::string("the test gave up waiting"));
    }
    return future.get();
}

}  // namespace revlane::http
