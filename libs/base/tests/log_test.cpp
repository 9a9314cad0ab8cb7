// The log files: rotation, when records reach the disk, and init called again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <glib.h>

#include <fstream>
#include <sstream>

#include "revlane/base/log.hpp"

namespace revlane {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

class LogFiles : public ::testing::Test {
protected:
    void SetUp() override {
        g_autofree gchar* dir = g_dir_make_tmp("revlane-log-XXXXXX", nullptr);
        m_dir = dir;
    }
    void TearDown() override {
        log::init({.console = log::Console::None});
        fs::remove_all(m_dir);
    }
    fs::path m_dir;
};

TEST_F(LogFiles, InitAgainNeverWritesARecordTwice) {
    const auto file = m_dir / "logs" / "revlane.log";
    for (int i = 0; i < 3; ++i) log::init({.console = log::Console::None, .log_directory_file = file});
    log::get(log::lib)->warn("once-only record");
    EXPECT_EQ(count(read_text(file), "once-only record"), 1u) << read_text(file);
}

// No record waits in a buffer: one written just before the program is killed would
// be lost, and a flusher on a timer would wake the idle program every second.
TEST_F(LogFiles, EveryRecordReachesTheFileAtOnce) {
    const auto file = m_dir / "revlane.log";
    log::init({.console = log::Console::None, .config_directory_file = file});
    log::get(log::window)->warn("a warning record");
    EXPECT_NE(read_text(file).find("[revlane_lib::window][warning] a warning record"), std::string::npos);
    log::get(log::window)->debug("a debug record");
    EXPECT_NE(read_text(file).find("a debug record"), std::string::npos);
}

TEST_F(LogFiles, FilesRotateAndKeepAFewOldOnes) {
    const auto file = m_dir / "revlane.log";
    log::init({.console = log::Console::None,
               .log_directory_file = file,
               .max_file_size = 64 * 1024,
               .kept_files = 2});
    const std::string filler(1000, 'x');
    for (int i = 0; i < 400; ++i) log::get(log::lib)->warn("record {} {}", i, filler);
    EXPECT_TRUE(fs::exists(m_dir / "revlane.1.log"));
    EXPECT_TRUE(fs::exists(m_dir / "revlane.2.log"));
    EXPECT_FALSE(fs::exists(m_dir / "revlane.3.log"));
    std::uintmax_t total = 0;
    for (const auto& entry : fs::directory_iterator(m_dir)) {
        EXPECT_LE(entry.file_size(), 64u * 1024) << entry.path();
        total += entry.file_size();
    }
    EXPECT_LE(total, 3u * 64 * 1024);
    EXPECT_NE(read_text(file).find("record 399 "), std::string::npos);
}

// The descriptors of this process open on `file`.
std::vector<int> descriptors_of(const fs::path& file) {
    std::vector<int> found;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) == file) found.push_back(std::stoi(entry.path().filename().string()));
    }
    return found;
}

// A restart by exec must not hand the log files over to the new program: it opens its
// own, and an inherited one would stay open, unseen, for the rest of the session.
TEST_F(LogFiles, LogFilesCloseOnExecBeforeAndAfterARotation) {
    const auto file = m_dir / "revlane.log";
    log::init({.console = log::Console::None, .log_directory_file = file, .max_file_size = 4096, .kept_files = 1});
    for (const char* moment : {"opened", "rotated"}) {
        SCOPED_TRACE(moment);
        for (int i = 0; i < 20; ++i) log::get(log::lib)->warn("record {} {}", i, std::string(400, 'x'));
        const auto descriptors = descriptors_of(file);
        ASSERT_EQ(descriptors.size(), 1u);
        EXPECT_TRUE(::fcntl(descriptors[0], F_GETFD) & FD_CLOEXEC);
    }
    EXPECT_TRUE(fs::exists(m_dir / "revlane.1.log"));
}

}  // namespace
}  // namespace revlane
