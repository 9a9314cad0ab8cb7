/*
 * Pins down the begin and finish steps of one-time notices against a real JSON file in a temporary
 * directory. A begin claims a notice, and the finish after it tells whether the user got it; just
 * a true outcome reaches the file. Further OnceNotices objects built on the same path show what a
 * later start would read.
 */
#include "core/once_notices.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "test_app.hpp"

namespace revlane {
namespace {

class OnceNoticesTest : public ::testing::Test {
protected:
    OnceNoticesTest() : m_directory(testing::make_temp_directory("revlane-notices")) {}
    ~OnceNoticesTest() override { std::filesystem::remove_all(m_directory); }
    std::filesystem::path file() const { return m_directory / "notices.json"; }

private:
    std::filesystem::path m_directory;
};

TEST_F(OnceNoticesTest, RememberingKeepsTheOtherNotices) {
    // The stream is a temporary, so the text is flushed and the file closed when this statement
    // ends, before notices is built on it.
    std::ofstream(file()) << R"({"given":["gnome-shortcut"]})";
    OnceNotices notices(file());
    ASSERT_TRUE(notices.begin("no-tray-icon"));
    notices.finish("no-tray-icon", true);
    notices.finish("no-tray-icon", true);  // a second answer for it writes nothing more
    EXPECT_TRUE(notices.given("gnome-shortcut"));
    EXPECT_TRUE(notices.given("no-tray-icon"));
    EXPECT_EQ(testing::read_file_text(file()), R"({"given":["gnome-shortcut","no-tray-icon"]})");
}

TEST_F(OnceNoticesTest, ANoticeOnItsWayIsNotSentAgainAndOnlyOneTheUserGotIsKept) {
    OnceNotices notices(file());
    ASSERT_TRUE(notices.begin("gnome-shortcut"));
    EXPECT_FALSE(notices.begin("gnome-shortcut")) << "a second palette asked while the first notice was on its way";
    EXPECT_TRUE(notices.begin("no-tray-icon")) << "another notice goes its own way";

    // A false outcome gives the claim back without recording it, which is why the begin below
    // succeeds again.
    notices.finish("gnome-shortcut", false);
    EXPECT_FALSE(OnceNotices(file()).given("gnome-shortcut"));
    ASSERT_TRUE(notices.begin("gnome-shortcut")) << "refused by the desktop, it may go again";

    notices.finish("gnome-shortcut", true);
    EXPECT_FALSE(notices.begin("gnome-shortcut"));
    EXPECT_TRUE(OnceNotices(file()).given("gnome-shortcut")) << "the next start reads it";
    EXPECT_FALSE(OnceNotices(file()).given("no-tray-icon")) << "still on its way, not yet given";
}

}  // namespace
}  // namespace revlane
