#pragma once
// Helpers of the HTTP client's tests: one request run to its end, a stand-in that
// redirects.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "revlane/base/json.hpp"
#include "revlane/http/http_client.hpp"
#include "standin.hpp"

namespace revlane::http {

inline expected<Response, std::string> perform(Client& client, Request request,
                                               std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto promise = std::make_shared<std::promise<expected<Response, std::string>>>();
    auto future = promise->get_future();
    client.perform(std::move(request), [promise](auto result) { promise->set_value(std::move(result)); });
    if (future.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "the request did not end within " << limit.count() << " s";
        return unexpected(std::string("the test gave up waiting"));
    }
    return future.get();
}

// The stand-in answers a request for /start with a redirect to `location`.
inline void script_redirect(testing::Standin& standin, const std::string& location) {
    standin.script({{"match", {{"path", "/start"}}},
                    {"status", 302},
                    {"headers", Json::array({Json::array({"Location", location})})},
                    {"body_text", ""}});
}

}  // namespace revlane::http
