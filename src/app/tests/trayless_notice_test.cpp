/*
 * Runs a table of cases against a notifier that records what it is asked to send. Each case first
 * puts notices.json into a known state, calls tell_where_settings_are, then compares the number of
 * new notifications and what a fresh OnceNotices reads from the file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/trayless_notice.hpp"
#include "core/once_notices.hpp"
#include "recording_notifier.hpp"
#include "test_app.hpp"

namespace revlane {
namespace {

class TraylessNotice : public ::testing::Test {
protected:
    // The application state owns the notifier; the raw pointer is kept for inspection and is valid
    // only while the state holds that same object.
    TraylessNotice() {
        auto recording = std::make_unique<testing::RecordingNotifier>();
        notifier = recording.get();
        app.state().notifier = std::move(recording);
    }
    std::filesystem::path file() { return app.state().settings->file_path().parent_path() / "notices.json"; }

    testing::TestApp app{"ghp_stored"};
    testing::RecordingNotifier* notifier = nullptr;
};

TEST_F(TraylessNotice, ComesOnceAndOnlyWithoutTrayIcons) {
    struct Case {
        const char* name;
        bool tray_shown;
        const char* file_before;  // nullptr: no file
        bool refused;
        std::size_t sent;
        bool given_after;
    };
    for (const Case& c : {
             Case{"a tray host", true, nullptr, false, 0, false},
             Case{"no tray, first start", false, nullptr, false, 1, true},
             Case{"no tray, told at an earlier start", false, R"({"given":["no-tray-icon"]})", false, 0, true},
             Case{"no tray, only other notices given", false, R"({"given":["other"]})", false, 1, true},
             Case{"no tray, an unreadable file", false, "{\"given\":", false, 1, true},
             Case{"no tray, the service refuses: told at the next start", false, nullptr, true, 1, false},
         }) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file());
        if (c.file_before) std::ofstream(file()) << c.file_before;
        // All cases share one recorder whose list keeps growing, so each counts from the length it
        // found: with one notice recorded before, a case expecting one more must end at two.
        const std::size_t before = notifier->sent().size();
        if (c.refused) notifier->refuse_body(std::string(kNoTrayBody));
        tell_where_settings_are(app.state(), c.tray_shown);
        const auto sent = notifier->sent();
        // The refused case expects 1 here as well, because the recorder counts the attempt; only
        // the file shows that the notice was not given.
        ASSERT_EQ(sent.size() - before, c.sent);
        if (c.sent) {
            EXPECT_EQ(sent.back().title, "Revlane is running");
            EXPECT_EQ(sent.back().body, kNoTrayBody);
        }
        // What the next start reads.
        EXPECT_EQ(OnceNotices(file()).given(kNoTrayNotice), c.given_after);
    }
}

}  // namespace
}  // namespace revlane
