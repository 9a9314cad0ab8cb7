// The start-up read of the stored token: a store that does not answer is not waited for.
#include "core/vault.hpp"

#include <gtest/gtest.h>

#include <future>

namespace revlane {
namespace {

using ReadResult = expected<std::optional<std::string>, VaultError>;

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

TEST(StartupToken, AStoreThatDoesNotAnswerIsAbandonedAtTheBound) {
    // The read waits on an unlock prompt nobody answers, until the test lets it go.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> ended;
    auto token = read_token_bounded(
        [released, &ended] {
            released.wait();
            ended.set_value();
            return ReadResult(std::optional<std::string>("late"));
        },
        std::chrono::milliseconds(50));
    EXPECT_EQ(token.token, std::nullopt);
    EXPECT_EQ(token.unavailable, "the credential store did not answer within 50 ms");
    release.set_value();
    ended.get_future().wait();
}

}  // namespace
}  // namespace revlane
