// The self-updater against the local stand-in serving signed releases.
#include "revlane/updater/updater.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <future>

#include "revlane/updater/install.hpp"
#include "signed_release_test.hpp"

namespace revlane::updater {
namespace {

using namespace revlane::testing;

class UpdaterTest : public SignedReleaseTest {
protected:
    std::shared_ptr<Updater> updater(std::string endpoint = {}) {
        if (endpoint.empty()) endpoint = this->endpoint();
        auto made = Updater::create({endpoint, key().public_key(), "0.0.1", current_target(), m_program}, m_http);
        EXPECT_TRUE(made);
        return *made;
    }

    CheckResult check(Updater& u) {
        std::promise<CheckResult> promise;
        u.check([&](CheckResult r) { promise.set_value(std::move(r)); });
        auto future = promise.get_future();
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) throw std::runtime_error("no answer");
        return future.get();
    }

    struct Installation {
        InstallResult result;
        std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> chunks;
        int finished_after_chunks = -1;
    };
    Installation install(Updater& u, const Update& update) {
        auto installation = std::make_shared<Installation>();
        std::promise<void> promise;
        InstallProgress progress{
            .on_chunk = [installation](std::uint64_t n, std::optional<std::uint64_t> total) {
                installation->chunks.emplace_back(n, total);
            },
            .on_download_finished = [installation] {
                installation->finished_after_chunks = static_cast<int>(installation->chunks.size());
            },
        };
        u.download_and_install(update, progress, [&, installation](InstallResult r) {
            installation->result = std::move(r);
            promise.set_value();
        });
        if (promise.get_future().wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            throw std::runtime_error("no answer");
        return *installation;
    }

    // Only the program itself is left in its directory: no temporary build behind.
    std::size_t files_beside_program() {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_program.parent_path())) (void)entry, ++count;
        return count;
    }

    http::Client m_http;
};

TEST_F(UpdaterTest, OnlyANewerVersionIsAnUpdate) {
    for (const char* published : {"0.0.1", "0.0.1-beta", "0.0.0"}) {
        publish({.version = published, .artifact = program_build(published)});
        auto result = check(*updater());
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_FALSE(*result) << published;
    }
    publish({.version = "0.0.2-rc.1", .notes = "Faster palette", .pub_date = "2026-12-01T10:00:00Z",
             .artifact = program_build("0.0.2-rc.1")});
    auto result = check(*updater());
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->current_version, "0.0.1");
    EXPECT_EQ((*result)->version, "0.0.2-rc.1");
    EXPECT_EQ((*result)->notes, "Faster palette");
    EXPECT_EQ((*result)->date, "2026-12-01T10:00:00Z");
    // A check downloads nothing but the release document.
    for (const auto& request : standin().requests()) EXPECT_EQ(request["path"], "/releases/latest.json");
}

TEST_F(UpdaterTest, ABadReleaseDocumentIsAnError) {
    write_all(m_releases.path() / "latest.json", R"({"version":"1.0.0"})");
    EXPECT_FALSE(check(*updater()));
    publish({.version = "1.0.0", .artifact = "x", .target = "plan9-mips"});
    auto missing = check(*updater());
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().text.find(current_target()), std::string::npos) << missing.error().text;
    auto unreachable = check(*updater("http://127.0.0.1:1/latest.json"));
    EXPECT_FALSE(unreachable);
}

TEST_F(UpdaterTest, InstallsTheVerifiedBuildWithProgress) {
    const std::string build = program_build("0.0.2");
    for (const std::string query : {"", "?chunked"}) {
        m_program = install_program(m_prefix.path(), "0.0.1");
        publish({.version = "0.0.2", .artifact = build, .query = query});
        auto u = updater();
        auto update = check(*u);
        ASSERT_TRUE(update && *update);
        auto installation = install(*u, **update);
        ASSERT_TRUE(installation.result) << installation.result.error().text;
        ASSERT_GT(installation.chunks.size(), 1u) << "a build of this size arrives in several chunks";
        std::uint64_t sum = 0;
        for (const auto& [n, total] : installation.chunks) {
            sum += n;
            if (query.empty())
                EXPECT_EQ(total, build.size());
            else
                EXPECT_EQ(total, std::nullopt);
        }
        EXPECT_EQ(sum, build.size());
        EXPECT_EQ(installation.finished_after_chunks, static_cast<int>(installation.chunks.size()));
        EXPECT_EQ(read_all(m_program), build);
        EXPECT_EQ(::access(m_program.c_str(), X_OK), 0);
        EXPECT_EQ(files_beside_program(), 1u);
    }
}

TEST_F(UpdaterTest, NothingUnverifiedReplacesTheProgram) {
    const std::string build = program_build("0.0.2");
    const std::string old = read_all(m_program);
    TempDir other_dir("revlane-other-key");
    SigningKey other(other_dir.path() / "key");
    const auto unsigned_copy = other_dir.path() / "copy";
    write_all(unsigned_copy, build);

    struct Case {
        const char* name;
        ReleaseSpec spec;
        std::optional<Json> script;
    };
    std::string tampered = build;
    tampered[tampered.size() / 2] ^= 1;
    const std::vector<Case> cases = {
        {"tampered artifact", {.version = "0.0.2", .artifact = build, .served_artifact = tampered}, {}},
        {"signed by another key", {.version = "0.0.2", .artifact = build, .signature = other.sign(unsigned_copy)}, {}},
        {"truncated download",
         {.version = "0.0.2", .artifact = build},
         Json{{"match", {{"path", "/releases/revlane-0.0.2"}}},
              {"body_base64", to_base64(build)},
              {"truncate", build.size() / 2}}},
        {"missing artifact", {.version = "0.0.2", .artifact = build, .query = "-gone"}, {}},
        {"damaged signature", {.version = "0.0.2", .artifact = build, .signature = "untrusted comment: x\n"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin().reset();
        publish(c.spec);
        if (c.script) standin().script(*c.script);
        auto u = updater();
        auto update = check(*u);
        ASSERT_TRUE(update && *update);
        auto installation = install(*u, **update);
        EXPECT_FALSE(installation.result);
        EXPECT_EQ(read_all(m_program), old);
        EXPECT_EQ(files_beside_program(), 1u);
    }
}

TEST_F(UpdaterTest, AProgramTheUserCannotWriteIsAnError) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
    publish({.version = "0.0.2", .artifact = program_build("0.0.2")});
    const std::string old = read_all(m_program);
    ::chmod(m_program.parent_path().c_str(), 0555);
    auto u = updater();
    auto update = check(*u);
    ASSERT_TRUE(update && *update);
    auto installation = install(*u, **update);
    ::chmod(m_program.parent_path().c_str(), 0755);
    ASSERT_FALSE(installation.result);
    EXPECT_NE(installation.result.error().text.find(m_program.string()), std::string::npos);
    EXPECT_TRUE(installation.chunks.empty()) << "nothing is downloaded that cannot be installed";
    EXPECT_EQ(read_all(m_program), old);
}

TEST(InstalledReleaseTest, OnlyTheProgramTheInstallRulesRecordedIsAnInstalledRelease) {
    TempDir prefix("revlane-install");
    ASSERT_EQ(std::system(("'" REVLANE_CMAKE_COMMAND "' --install '" REVLANE_BUILD_DIR "' --prefix " +
                           quoted(prefix.path()) + " --component release-marker >/dev/null")
                              .c_str()),
              0);
    const auto program = install_program(prefix.path(), "0.0.1");
    EXPECT_TRUE(check_installed_release(program));
    // Another program beside it, and the same program outside any prefix, are not.
    auto sibling = prefix.path() / "bin" / "revlane-headless";
    write_all(sibling, "x");
    EXPECT_FALSE(check_installed_release(sibling));
    TempDir elsewhere("revlane-build");
    auto dev = install_program(elsewhere.path(), "0.0.1");
    auto why = check_installed_release(dev);
    ASSERT_FALSE(why);
    EXPECT_NE(why.error().find("not installed"), std::string::npos) << why.error();
}

}  // namespace
}  // namespace revlane::updater
