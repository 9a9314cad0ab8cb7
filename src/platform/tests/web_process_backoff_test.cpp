// When the windows are rebuilt after their web process ended, as sequences of ends and
// shows at given times.
#include "platform/web_process_backoff.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace revlane {
namespace {

using namespace std::chrono_literals;
using Action = WebProcessBackoff::Action;

struct Step {
    enum Kind { Ended, Shown } kind;
    std::chrono::milliseconds at;
    // For an end: what the shell does. For a show: whether it rebuilds first.
    std::variant<Action, bool> expected;
};

std::string name_of(const std::variant<Action, bool>& outcome) {
    if (auto* rebuild = std::get_if<bool>(&outcome)) return *rebuild ? "rebuild first" : "just show";
    switch (std::get<Action>(outcome)) {
        case Action::Rebuild: return "Rebuild";
        case Action::GiveUp: return "GiveUp";
        case Action::Nothing: return "Nothing";
    }
    return "?";
}

TEST(WebProcessBackoff, RebuildsUntilTheThirdEndWithinAMinuteThenWaitsForAShow) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"one end now and then is always rebuilt",
         {{Step::Ended, 0ms, Action::Rebuild}, {Step::Ended, 61s, Action::Rebuild}, {Step::Ended, 122s, Action::Rebuild},
          {Step::Ended, 183s, Action::Rebuild}}},
        {"the third end within a minute gives up",
         {{Step::Ended, 0ms, Action::Rebuild}, {Step::Ended, 200ms, Action::Rebuild}, {Step::Ended, 400ms, Action::GiveUp}}},
        {"the third end just inside the minute still counts",
         {{Step::Ended, 0ms, Action::Rebuild}, {Step::Ended, 30s, Action::Rebuild}, {Step::Ended, 59999ms, Action::GiveUp}}},
        {"an end a minute old no longer counts",
         {{Step::Ended, 0ms, Action::Rebuild}, {Step::Ended, 30s, Action::Rebuild}, {Step::Ended, 60s, Action::Rebuild},
          {Step::Ended, 80s, Action::GiveUp}}},
        {"once given up, further ends change nothing and a show rebuilds",
         {{Step::Ended, 0ms, Action::Rebuild}, {Step::Ended, 1s, Action::Rebuild}, {Step::Ended, 2s, Action::GiveUp},
          {Step::Ended, 2s, Action::Nothing}, {Step::Ended, 10s, Action::Nothing}, {Step::Shown, 20s, true},
          {Step::Shown, 21s, false}}},
        {"after a show the count starts afresh",
         {{Step::Ended, 0ms, Action::Rebuild}, {Step::Ended, 1s, Action::Rebuild}, {Step::Ended, 2s, Action::GiveUp},
          {Step::Shown, 3s, true}, {Step::Ended, 4s, Action::Rebuild}, {Step::Ended, 5s, Action::Rebuild},
          {Step::Ended, 6s, Action::GiveUp}}},
        {"a show while rebuilding as usual rebuilds nothing",
         {{Step::Ended, 0ms, Action::Rebuild}, {Step::Shown, 1s, false}, {Step::Ended, 2s, Action::Rebuild},
          {Step::Ended, 3s, Action::GiveUp}}},
    };
    const WebProcessBackoff::TimePoint start{};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebProcessBackoff backoff;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const std::variant<Action, bool> outcome =
                step.kind == Step::Ended ? std::variant<Action, bool>(backoff.process_ended(start + step.at))
                                         : std::variant<Action, bool>(backoff.showing());
            EXPECT_EQ(name_of(outcome), name_of(step.expected)) << "step " << i;
        }
    }
}

}  // namespace
}  // namespace revlane
