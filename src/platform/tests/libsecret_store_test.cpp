// Runs against a real Secret Service: gnome-keyring on a private session bus.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/libsecret_store.hpp"

namespace revlane {
namespace {

std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

class LibsecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto created = LibsecretStore::create();
        ASSERT_TRUE(created);
        store = std::move(*created);
        (void)store->delete_token();
    }
    std::unique_ptr<LibsecretStore> store;
};

TEST_F(LibsecretStoreTest, StoresReplacesReadsAndDeletesOneItem) {
    EXPECT_EQ(store->read_token().value(), std::nullopt);

    ASSERT_TRUE(store->store_token("ghp_first"));
    ASSERT_TRUE(store->store_token("ghp_second"));
    EXPECT_EQ(store->read_token().value(), std::optional<std::string>("ghp_second"));
    // Other tools see the same entry, and only one.
    EXPECT_EQ(run("secret-tool lookup service revlane account token"), "ghp_second");
    auto listing = run("secret-tool search --all service revlane account token 2>&1");
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '['), 1) << listing;

    ASSERT_TRUE(store->delete_token());
    EXPECT_EQ(store->read_token().value(), std::nullopt);
    // Deleting again fails: there was nothing to delete.
    EXPECT_FALSE(store->delete_token());
}

TEST_F(LibsecretStoreTest, FindsATokenStoredByAnotherTool) {
    run("printf '%s' 'ghp_from_cli' | secret-tool store --label=x service revlane account token");
    EXPECT_EQ(store->read_token().value(), std::optional<std::string>("ghp_from_cli"));
}

TEST_F(LibsecretStoreTest, KeepsTheTokenTextExactly) {
    const std::string token = "gho_16C7e42F292c6912E7710c838347Ae178B4a ü";
    ASSERT_TRUE(store->store_token(token));
    EXPECT_EQ(store->read_token().value(), std::optional<std::string>(token));
}

}  // namespace
}  // namespace revlane
