#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "eventually.hpp"
#include "test_app.hpp"

namespace revlane {
namespace {

// A keyring that answers only when the test lets it, and says when it is destroyed.
class HeldStore final : public CredentialStore {
public:
    HeldStore(std::shared_future<void> answer, std::shared_ptr<std::atomic<bool>> destroyed)
        : m_answer(std::move(answer)), m_destroyed(std::move(destroyed)) {}
    ~HeldStore() override { *m_destroyed = true; }

    expected<std::optional<std::string>, VaultError> read_token() override {
        m_answer.wait();
        return std::optional<std::string>("ghp_late");
    }
    expected<void, VaultError> store_token(const std::string&) override { return {}; }
    expected<void, VaultError> delete_token() override { return {}; }

private:
    std::shared_future<void> m_answer;
    std::shared_ptr<std::atomic<bool>> m_destroyed;
};

TEST(Startup, AKeyringThatAnswersAfterTheProgramEndedStillHasItsStore) {
    std::promise<void> answer;
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    {
        testing::TestApp app(std::make_unique<HeldStore>(answer.get_future().share(), destroyed),
                             std::chrono::milliseconds(10));
    }
    // The program's state is gone while the keyring is still being read.
    EXPECT_FALSE(*destroyed) << "the store went while its read was still running";
    answer.set_value();
    EXPECT_TRUE(testing::eventually([&] { return destroyed->load(); })) << "the late read kept the store";
}

}  // namespace
}  // namespace revlane
