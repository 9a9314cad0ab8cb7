#pragma once
// An application state whose GitHub and feedback addresses point at the local
// stand-in, and a way to call a command as a page does and wait for its answer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "commands/commands.hpp"
#include "standin.hpp"
#include "test_app.hpp"

namespace revlane {

struct Answer {
    bool ok;
    Json value;
};

class CommandTest : public ::testing::Test {
protected:
    // Created on first use and kept until the process ends, so scripts and recorded requests would
    // leak between tests without the reset in SetUp.
    static testing::Standin& standin() {
        static testing::Standin instance;
        return instance;
    }

    void SetUp() override {
        standin().reset();
        ::setenv("REVLANE_GRAPHQL_URL", standin().graphql_url().c_str(), 1);
        ::setenv("REVLANE_REST_URL", standin().rest_url().c_str(), 1);
        ::setenv("REVLANE_FEEDBACK_URL", standin().base_url().c_str(), 1);
    }

    void start(std::optional<std::string> token) { m_app = std::make_unique<testing::TestApp>(std::move(token)); }

    Answer call(const std::string& name, Json args = Json::object()) {
        // Shared with the callback because a reply may come after the wait below has given up; the
        // promise must still exist then.
        auto promise = std::make_shared<std::promise<Answer>>();
        auto future = promise->get_future();
        CommandCall call{name, std::move(args), "Main", m_app->state().config.page_url("index.html")};
        m_registry.dispatch(m_app->state(), std::move(call), [promise](bool ok, std::string json) {
            promise->set_value({ok, parse_json(json).value()});
        });
        // The bound turns a command that never answers into a failed test instead of a hung run.
        // The returned value is a failed answer, so later checks on ok fail as well.
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << name << " did not answer";
            return {false, nullptr};
        }
        return future.get();
    }

    CommandRegistry m_registry = build_command_registry();
    // Null until start() runs, so call() must not come before it. Declared after the registry, it
    // is destroyed first.
    std::unique_ptr<testing::TestApp> m_app;
};

}  // namespace revlane
