// Which progress reports of a download reach the log.
#include "revlane/updater/progress.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace revlane::updater {
namespace {

// Feeds chunk sizes to ProgressMilestones and collects the running total wherever add() or
// finish() returns true, then compares that list with the expected one. Announced totals set the
// size of a tenth; without one, the constructor's 1000 does, so a tenth is 100 bytes.
TEST(ProgressMilestonesTest, OnceForEachTenthReachedAndOnceAtTheEnd) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> total;  // as announced
        std::vector<std::uint64_t> chunks;
        std::vector<std::uint64_t> reported;  // the running totals reported, the end's last
    };
    // With 1000 announced, chunks of 50, 500 and 450 give totals of 50, 550 and 1000: the first is
    // below 100, the second passes five tenths but is reported once.
    const std::vector<Case> cases = {
        {"a hundred small chunks", 1000, std::vector<std::uint64_t>(100, 10),
         {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}},
        {"one chunk", 1000, {1000}, {1000}},
        {"a chunk over several tenths counts once", 1000, {50, 500, 450}, {550, 1000}},
        {"just below a tenth", 1000, {99, 1, 98, 2}, {100, 200}},
        {"unannounced: tenths of the limit, then the end", std::nullopt, std::vector<std::uint64_t>(7, 50),
         {100, 200, 300, 350}},
        {"unannounced and small: the end alone", std::nullopt, {16, 16, 16}, {48}},
        {"a server that sends more than it said", 100, {60, 60, 60}, {60, 120, 180}},
        {"an empty download", 0, {}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressMilestones milestones(1000);
        std::vector<std::uint64_t> reported;
        for (auto chunk : c.chunks)
            if (milestones.add(chunk, c.total)) reported.push_back(milestones.downloaded());
        // When the last chunk was already reported, finish() must return false, or the total would
        // be listed twice.
        if (milestones.finish()) reported.push_back(milestones.downloaded());
        EXPECT_EQ(reported, c.reported);
        EXPECT_FALSE(milestones.finish()) << "the end is reported once";
    }
}

}  // namespace
}  // namespace revlane::updater
