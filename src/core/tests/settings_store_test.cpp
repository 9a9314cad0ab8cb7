/*
 * Exercises the settings store and the choice of its directory against real files. The typical
 * path is to put settings.json into some state, load a store, change one setting through update,
 * then compare the file, the snapshot and the log. The fixture gives each test a fresh directory.
 * The environment, the umask, the file size limit and the signal handler belong to the whole
 * process, so a test that changes one puts the old value back before it ends.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/settings_store.hpp"
#include "log_capture.hpp"
#include "test_app.hpp"

namespace revlane {
namespace {
namespace fs = std::filesystem;

// Replaces the whole content; the temporary stream is closed on return, so a load that follows
// sees the full text.
void write_all(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = testing::make_temp_directory("revlane-settings"); }
    void TearDown() override {
        std::error_code ignored;
        // Owner access is restored first, since entries cannot be removed from a directory without
        // write permission. The error_code overloads keep a failed cleanup from throwing.
        fs::permissions(m_dir, fs::perms::owner_all, ignored);
        fs::remove_all(m_dir, ignored);
    }
    fs::path file() const { return m_dir / "settings.json"; }
    fs::path m_dir;
};

TEST_F(SettingsStoreTest, MissingFileMeansDefaultsAndNoFileUntilTheFirstChange) {
    auto store = SettingsStore::load(m_dir);
    EXPECT_EQ(store->snapshot(), Settings{});
    EXPECT_FALSE(fs::exists(file()));

    auto after = store->update(SettingChanged::monitor_interval(30));
    EXPECT_EQ(after.monitor_interval, 30u);
    Settings expected;
    expected.monitor_interval = 30;
    EXPECT_EQ(testing::read_file_text(file()), expected.to_file_text());
    // With no earlier file to copy a mode from, the store derives one from 0666 and the umask. The
    // lambda has to set the umask to learn it, then puts it back; a umask of 022 makes the
    // expected mode 0644.
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all,
              fs::perms(0666 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }()));
}

TEST_F(SettingsStoreTest, LoadsTheFileAndDropsUnknownMembersAtTheNextWrite) {
    write_all(file(),
              R"({"theme":"dark","globalShortcut":"alt+Space","autoUpdate":true,"displayRateLimit":false,"monitorPullRequests":true,"monitorInterval":20,"legacy":1})");
    auto store = SettingsStore::load(m_dir);
    EXPECT_EQ(store->snapshot().global_shortcut, "alt+Space");
    // The update changes the theme alone but writes the file anew from the Settings record, which
    // has no field for "legacy"; the shortcut survives because load put it into that record.
    store->update(SettingChanged::theme(Theme::Light));
    EXPECT_EQ(testing::read_file_text(file()).find("legacy"), std::string::npos);
    EXPECT_EQ(Settings::parse(testing::read_file_text(file()))->global_shortcut, "alt+Space");
}

TEST_F(SettingsStoreTest, AnUnreadableFileIsKeptAsideBeforeItIsReplaced) {
    // The text ends after a comma with no closing brace, so parsing fails and load marks the file
    // to be kept aside.
    const std::string hand_edited = R"({"theme": "dark", "globalShortcut": "cmd+G",)";
    write_all(file(), hand_edited);
    testing::LogCapture log;
    auto store = SettingsStore::load(m_dir);

    EXPECT_EQ(store->snapshot(), Settings{});
    EXPECT_TRUE(log.contains(file().string())) << "the log names the file";
    EXPECT_EQ(testing::read_file_text(file()), hand_edited) << "loading leaves the file as it is";

    // The old file gets a second hard link named ".unreadable" before the rename. The rename
    // replaces only the name settings.json, so the old content lives on under the other name.
    store->update(SettingChanged::monitor_interval(7));
    EXPECT_EQ(testing::read_file_text(m_dir / "settings.json.unreadable"), hand_edited);
    EXPECT_EQ(Settings::parse(testing::read_file_text(file()))->monitor_interval, 7u);

    // Only the first write keeps it aside; later writes just replace our own file.
    store->update(SettingChanged::monitor_interval(8));
    EXPECT_FALSE(fs::exists(m_dir / "settings.json.unreadable.1"));

    // A second unreadable file in a later run does not overwrite the first one kept.
    write_all(file(), "garbage");
    // A new load sets the keep-aside mark again. Linking to ".unreadable" now fails with EEXIST,
    // so the next attempt takes ".unreadable.1".
    SettingsStore::load(m_dir)->update(SettingChanged::monitor_interval(9));
    EXPECT_EQ(testing::read_file_text(m_dir / "settings.json.unreadable"), hand_edited);
    EXPECT_EQ(testing::read_file_text(m_dir / "settings.json.unreadable.1"), "garbage");
}

TEST_F(SettingsStoreTest, ALinkedSettingsFileStaysALinkAndItsTargetIsWritten) {
    // A dotfiles layout: settings.json links, relatively and through a second link, to
    // a file in another directory.
    const fs::path dotfiles = m_dir / "dotfiles";
    fs::create_directories(dotfiles);
    Settings dark;
    dark.theme = Theme::Dark;
    write_all(dotfiles / "revlane.json", dark.to_file_text());
    // A relative link is resolved from the directory that holds it: this one within dotfiles, the
    // next one from m_dir. Following both ends at dotfiles/revlane.json.
    fs::create_symlink("revlane.json", dotfiles / "current.json");
    fs::create_symlink("dotfiles/current.json", file());

    auto store = SettingsStore::load(m_dir);
    EXPECT_EQ(store->snapshot().theme, Theme::Dark);
    store->update(SettingChanged::monitor_interval(42));

    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file())));
    EXPECT_EQ(fs::read_symlink(file()), "dotfiles/current.json");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dotfiles / "current.json")));
    auto written = Settings::parse(testing::read_file_text(dotfiles / "revlane.json"));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->monitor_interval, 42u);
    EXPECT_EQ(written->theme, Theme::Dark);
    // The temporary file was made beside the target, and nothing was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 2);
    // Two entries are expected in each directory: dotfiles and settings.json above, revlane.json
    // and current.json here.
    EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), fs::directory_iterator()), 2);
}

TEST_F(SettingsStoreTest, ADanglingLinkIsAnErrorAndStaysAsItIs) {
    fs::create_symlink(m_dir / "nowhere" / "settings.json", file());
    // The existence check follows the link and finds nothing, so this loads as a missing file,
    // with defaults and no keep-aside mark.
    auto store = SettingsStore::load(m_dir);
    testing::LogCapture log;
    // The link cannot be resolved to a target, so the write ends before a temporary file is made.
    auto after = store->update(SettingChanged::monitor_interval(5));
    EXPECT_EQ(after.monitor_interval, 5u);
    EXPECT_TRUE(log.contains("Failed to save settings: ")) << "no error line logged";
    EXPECT_TRUE(log.contains("symbolic link")) << "the error does not say why";
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file())));
    EXPECT_EQ(fs::read_symlink(file()), m_dir / "nowhere" / "settings.json");
    EXPECT_FALSE(fs::exists(m_dir / "nowhere"));
}

TEST_F(SettingsStoreTest, AFailedWriteIsLoggedAndTheChangeStaysInEffect) {
    auto store = SettingsStore::load(m_dir);
    // The directory goes away under the running app (this fails for root too, unlike chmod).
    fs::remove_all(m_dir);
    // With a regular file where the directory was, creating the temporary file beside
    // settings.json must fail, whatever the user's rights.
    write_all(m_dir, "now a file");
    testing::LogCapture log;
    auto after = store->update(SettingChanged::monitor_interval(5));
    EXPECT_EQ(after.monitor_interval, 5u);
    EXPECT_EQ(store->snapshot().monitor_interval, 5u);
    EXPECT_TRUE(log.contains("Failed to save settings: ")) << "no error line logged";
    // A directory is put back under the same name so that TearDown finds the kind of entry it
    // cleans up.
    fs::remove(m_dir);
    fs::create_directory(m_dir);
}

TEST_F(SettingsStoreTest, AFullDiskLeavesThePreviousFileIntact) {
    auto store = SettingsStore::load(m_dir);
    store->update(SettingChanged::monitor_interval(11));
    const std::string before = testing::read_file_text(file());

    // A file size limit makes the write fail part-way, as a full disk would.
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    // By default SIGXFSZ ends the process; once ignored, a write past the limit returns EFBIG
    // instead, which the store can report.
    auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    // Sixteen bytes is less than the JSON text, so the write loop stores a first part and fails on
    // the rest. The hard limit is kept, because an unprivileged process could not raise it again.
    rlimit tiny{16, old_limit.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    testing::LogCapture log;
    store->update(SettingChanged::monitor_interval(12));
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);

    EXPECT_TRUE(log.contains("Failed to save settings: "));
    // The failure comes before the rename, so only the temporary file was touched, and it is
    // unlinked.
    EXPECT_EQ(testing::read_file_text(file()), before);
    EXPECT_EQ(store->snapshot().monitor_interval, 12u);
    for (const auto& entry : fs::directory_iterator(m_dir))
        EXPECT_EQ(entry.path().filename(), "settings.json") << "temporary file left behind";
}

TEST_F(SettingsStoreTest, ConcurrentUpdatesAlwaysLeaveACompleteFile) {
    auto store = SettingsStore::load(m_dir);
    // The file must exist before the reader starts, or a missing file would be counted as an
    // incomplete one.
    store->update(SettingChanged::monitor_interval(0));
    std::atomic<bool> stop{false};
    std::atomic<int> incomplete{0};
    std::thread reader([&] {
        while (!stop) {
            // Each save renames a finished file into place, so an open finds either the old text
            // or the new one, never a mixture.
            if (!Settings::parse(testing::read_file_text(file()))) ++incomplete;
        }
    });
    std::vector<std::thread> writers;
    for (std::uint32_t w = 0; w < 4; ++w)
        writers.emplace_back([&, w] {
            // The values are distinct across writers: writer 0 sends 1 to 50, writer 2 sends 2001
            // to 2050. A mismatch at the end therefore shows up as a different number.
            for (std::uint32_t i = 1; i <= 50; ++i) store->update(SettingChanged::monitor_interval(w * 1000 + i));
        });
    for (auto& t : writers) t.join();
    stop = true;
    reader.join();

    EXPECT_EQ(incomplete.load(), 0);
    auto final_file = Settings::parse(testing::read_file_text(file()));
    ASSERT_TRUE(final_file);
    // Which writer comes last is open, but the store holds its lock across both the change and the
    // write, so the last value applied is also the last one written.
    EXPECT_EQ(*final_file, store->snapshot()) << "the file holds the last change";
}

TEST_F(SettingsStoreTest, ShortcutReplacementReachesTheFileOnlyWithTheNextUpdate) {
    auto store = SettingsStore::load(m_dir);
    store->update(SettingChanged::monitor_interval(20));
    store->replace_global_shortcut("alt+G");
    EXPECT_EQ(Settings::parse(testing::read_file_text(file()))->global_shortcut, "cmd+G");
    // Only the theme changes here, yet the whole record is written, and the shortcut replaced in
    // memory goes out with it.
    store->update(SettingChanged::theme(Theme::Dark));
    EXPECT_EQ(Settings::parse(testing::read_file_text(file()))->global_shortcut, "alt+G");
}

TEST(ConfigDirectory, FollowsHomeAndFallsBackToTheTemporaryDirectory) {
    // An unset variable is saved as an empty string. TMPDIR is then unset again at the end, while
    // HOME is set to empty, which the lookup treats like unset.
    const auto saved_home = std::getenv("HOME") ? std::string(std::getenv("HOME")) : std::string();
    const auto saved_tmp = std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string();
    auto root = testing::make_temp_directory("revlane-configdir");

    ::setenv("HOME", (root / "home").c_str(), 1);
    EXPECT_EQ(resolve_config_directory(), root / "home" / ".config" / "revlane");
    EXPECT_TRUE(fs::is_directory(root / "home" / ".config" / "revlane"));

    // A home in which the directory cannot be made: the temporary directory instead.
    write_all(root / "blocked", "");
    ::setenv("HOME", (root / "blocked").c_str(), 1);
    ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
    // No directory can be made below a regular file, so the fallback is taken. It is returned just
    // as TMPDIR names it, without being created.
    EXPECT_EQ(resolve_config_directory(), root / "tmp");

    ::setenv("HOME", saved_home.c_str(), 1);
    if (saved_tmp.empty())
        ::unsetenv("TMPDIR");
    else
        ::setenv("TMPDIR", saved_tmp.c_str(), 1);
    fs::remove_all(root);
}

}  // namespace
}  // namespace revlane
