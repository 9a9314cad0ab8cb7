/*
 * Drives the autostart commands through the registry and checks them against the desktop entry
 * file under the test application's home. The file on disk is the state the commands share, so the
 * tests alternate commands with direct reads and writes of it. Enabling has to leave an entry that
 * the query accepts, and disabling has to remove it. The last test bypasses the registry and
 * builds the autostart object itself, because it needs a program path of its own choosing.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "call.hpp"
#include "commands/commands.hpp"

namespace revlane {
namespace {

using testing::call_command;

class AutostartCommands : public ::testing::Test {
protected:
    testing::CallResult call(const std::string& name) { return call_command(app, registry, name); }
    std::filesystem::path entry() const { return app.home() / ".config" / "autostart" / "dev.revlane.app.desktop"; }

    testing::TestApp app;
    CommandRegistry registry = build_command_registry();
};

TEST_F(AutostartCommands, EnableTwiceThenQueryAnswersTrue) {
    EXPECT_EQ(call("is_autostart_enabled").value, false);
    ASSERT_TRUE(call("enable_autostart").ok);
    auto second = call("enable_autostart");
    ASSERT_TRUE(second.ok) << second.value;
    // A command without a result still answers, with JSON null, so success shows as ok plus a null
    // value.
    EXPECT_EQ(second.value, nullptr);
    EXPECT_EQ(call("is_autostart_enabled").value, true);

    const std::string text = testing::read_file_text(entry());
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\nName=Revlane\n"), std::string::npos) << text;
    // The newlines on both sides pin the whole line: a longer path or extra arguments after the
    // program would not match.
    EXPECT_NE(text.find("\nExec=/usr/bin/revlane\n"), std::string::npos) << text;

    ASSERT_TRUE(call("disable_autostart").ok);
    EXPECT_FALSE(std::filesystem::exists(entry()));
    EXPECT_EQ(call("is_autostart_enabled").value, false);
    // Not registered: removing it again succeeds.
    EXPECT_TRUE(call("disable_autostart").ok);
}

TEST_F(AutostartCommands, TheQueryReadsTheSystemEachTime) {
    // Nothing has enabled autostart yet, and an output stream does not create missing parent
    // directories.
    std::filesystem::create_directories(entry().parent_path());
    // The user switched the item off in the desktop's own settings.
    std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nName=Revlane\nExec=revlane\nHidden=true\n";
    EXPECT_EQ(call("is_autostart_enabled").value, false);
    // Opening the stream truncates the file, so Hidden=true is gone and the GNOME key alone has to
    // make the query answer false.
    std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nName=Revlane\nExec=revlane\n"
                              "X-GNOME-Autostart-enabled=false\n";
    EXPECT_EQ(call("is_autostart_enabled").value, false);
    // The entry already exists here, so enabling must replace its switched-off content and not
    // stop at finding a file.
    ASSERT_TRUE(call("enable_autostart").ok);
    EXPECT_EQ(call("is_autostart_enabled").value, true);
}

TEST_F(AutostartCommands, TheFacilitysOwnErrorReachesThePage) {
    // The autostart directory cannot be created: a file stands in its place.
    std::filesystem::create_directories(app.home() / ".config");
    std::ofstream(app.home() / ".config" / "autostart") << "not a directory";
    auto enabled = call("enable_autostart");
    ASSERT_FALSE(enabled.ok);
    EXPECT_NE(enabled.value.get<std::string>().find("unable to create"), std::string::npos) << enabled.value;
    EXPECT_NE(enabled.value.get<std::string>().find(".config/autostart"), std::string::npos) << enabled.value;
}

TEST(XdgAutostartEntry, QuotesAProgramPathWithReservedCharacters) {
    auto dir = testing::make_temp_directory("revlane-autostart");
    XdgAutostart autostart("/opt/Rev lane/bin/revlane$1", dir);
    ASSERT_TRUE(autostart.enable());
    const std::string text = testing::read_file_text(autostart.entry_path());
    // The space calls for the quotes and the dollar sign for a backslash: revlane$1 is stored as
    // revlane\$1. The doubled backslash is C++ escaping for a single one in the file.
    EXPECT_NE(text.find("\nExec=\"/opt/Rev lane/bin/revlane\\$1\"\n"), std::string::npos) << text;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace revlane
