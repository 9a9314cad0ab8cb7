// The restart replaces the running process with the installed program, keeping its
// arguments and environment; an update installed meanwhile is what starts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "release_fixture.hpp"
#include "revlane/updater/install.hpp"
#include "subprocess.hpp"

namespace revlane {
namespace {

using namespace revlane::testing;

class RestartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An installed copy: the build's own executable is never touched.
        std::filesystem::create_directories(m_program.parent_path());
        std::filesystem::copy_file(REVLANE_RESTART_PROBE, m_program);
        ::chmod(m_program.c_str(), 0755);
    }
    TempDir m_prefix{"revlane-restart"};
    std::filesystem::path m_program = m_prefix.path() / "bin" / "revlane";
};

TEST_F(RestartTest, TheSameProgramStartsAgainInThisProcessWithItsArgumentsAndEnvironment) {
    Subprocess process({m_program.string(), "--flag", "two words"}, {{"REVLANE_PROBE", "kept"}});
    auto first = process.read_line();
    ASSERT_TRUE(first);
    EXPECT_NE(first->find("args=--flag|two words| env=kept"), std::string::npos) << *first;
    process.write_line("restart");
    EXPECT_EQ(process.read_line(), "ending");
    // The same process id: the process was replaced, not forked.
    EXPECT_EQ(process.read_line(), first);
    process.write_line("quit");
    EXPECT_EQ(process.wait(), 0);
}

// The program that starts again gets the standard descriptors and nothing else, even
// one that a library opened without close-on-exec.
TEST_F(RestartTest, NoOtherDescriptorReachesTheRestartedProgram) {
    Subprocess process({m_program.string()}, {});
    ASSERT_TRUE(process.read_line());
    process.write_line("restart-leaking");
    EXPECT_EQ(process.read_line(), "ending");
    auto restarted = process.read_line();
    ASSERT_TRUE(restarted);
    EXPECT_NE(restarted->find(" inherited=none"), std::string::npos) << *restarted;
    process.write_line("quit");
    EXPECT_EQ(process.wait(), 0);
}

TEST_F(RestartTest, TheRestartRunsTheBuildInstalledOverTheProgram) {
    Subprocess process({m_program.string(), "--flag"}, {{"REVLANE_PROBE", "kept"}});
    ASSERT_TRUE(process.read_line());
    auto pending = updater::PendingInstall::begin(m_program);
    ASSERT_TRUE(pending) << pending.error();
    ASSERT_TRUE(pending->write("#!/bin/sh\necho \"new build $* $REVLANE_PROBE\"\n"));
    ASSERT_TRUE(pending->commit());
    process.write_line("restart");
    EXPECT_EQ(process.read_line(), "ending");
    EXPECT_EQ(process.read_line(), "new build --flag kept");
    EXPECT_EQ(process.wait(), 0);
}

}  // namespace
}  // namespace revlane
