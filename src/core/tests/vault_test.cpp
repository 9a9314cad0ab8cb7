// The start-up read of the stored token: a store that does not answer is not waited for.
#include "core/vault.hpp"

#include <gtest/gtest.h>

#include <future>

namespace revlane {
namespace {

using ReadResult = expected<std::optional<std::string>, VaultError>;

// Three outcomes have to stay distinct: a token, a store that answered but holds none (both fields
// empty), and a store that failed, whose error text goes into unavailable. Treating the last two
// alike would make a broken store look like a signed-out user.
TEST(StartupToken, TellsAnEmptyStoreFromAnUnavailableOne) {
    auto token = read_token_bounded([] { return ReadResult(std::optional<std::string>("ghp_stored")); },
                                    std::chrono::seconds(5));
    EXPECT_EQ(token.token, "ghp_stored");
    EXPECT_EQ(token.unavailable, std::nullopt);

    auto empty = read_token_bounded([] { return ReadResult(std::optional<std::string>()); }, std::chrono::seconds(5));
    EXPECT_EQ(empty.token, std::nullopt);
    EXPECT_EQ(empty.unavailable, std::nullopt);

    auto refused = read_token_bounded(
        [] { return ReadResult(unexpected(VaultError{"The name org.freedesktop.secrets was not provided"})); },
        std::chrono::seconds(5));
    EXPECT_EQ(refused.token, std::nullopt);
    EXPECT_EQ(refused.unavailable, "The name org.freedesktop.secrets was not provided");
}

TEST(StartupToken, AnAnswerAfterTheBoundIsHandedToTheLateRead) {
    // The read waits on an unlock prompt the user answers only after the bound.
    std::promise<void> release;
    // Captured by value below, so the read keeps its own hold on the shared state while it runs on
    // after read_token_bounded has returned.
    std::shared_future<void> released = release.get_future().share();
    auto token = read_token_bounded(
        [released] {
            released.wait();
            return ReadResult(std::optional<std::string>("ghp_after_the_prompt"));
        },
        std::chrono::milliseconds(50));
    // Passing the bound counts as unavailable, with the bound in the text, but late is set so that
    // the answer is not lost.
    EXPECT_EQ(token.token, std::nullopt);
    EXPECT_EQ(token.unavailable, "the credential store did not answer within 50 ms");
    ASSERT_NE(token.late, nullptr);

    std::promise<ReadResult> arrived;
    // Registered while the read is still blocked, so the handler runs on arrival; get() below then
    // waits for it.
    token.late->on_arrival([&arrived](ReadResult read) { arrived.set_value(std::move(read)); });
    release.set_value();
    auto read = arrived.get_future().get();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, "ghp_after_the_prompt");
}

TEST(StartupToken, ALateAnswerWaitsForItsHandlerAndNoneRunsOnceCancelled) {
    LateTokenRead before;
    // Nobody is listening yet, so the answer has to be kept until on_arrival, which runs the
    // handler before it returns.
    before.deliver(ReadResult(std::optional<std::string>("ghp_early")));
    std::optional<ReadResult> taken;
    before.on_arrival([&taken](ReadResult read) { taken = std::move(read); });
    ASSERT_TRUE(taken.has_value()) << "an answer already there is handed over at once";
    // The first star opens the optional, the second the read's result, leaving the optional token
    // to compare.
    EXPECT_EQ(**taken, "ghp_early");

    LateTokenRead cancelled;
    bool ran = false;
    cancelled.on_arrival([&ran](ReadResult) { ran = true; });
    cancelled.cancel();
    // The handler was registered before the cancel, so cancel has to drop a handler already in
    // place.
    cancelled.deliver(ReadResult(std::optional<std::string>("ghp_too_late")));
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace revlane
