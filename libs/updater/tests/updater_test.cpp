// The self-updater against the local stand-in serving signed releases.
#include "revlane/updater/updater.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <future>

#include "revlane/updater/install.hpp"
#include "signed_release_test.hpp"

namespace revlane::updater {
namespace {

using namespace revlane::testing;

class UpdaterTest : public SignedReleaseTest {
protected:
    std::shared_ptr<Updater> updater(std::string endpoint = {}, std::uint64_t max_download_bytes = kMaxDownloadBytes) {
        if (endpoint.empty()) endpoint = this->endpoint();
        UpdaterConfig config{endpoint, key().public_key(), "0.0.1", current_target(), m_program};
        config.max_download_bytes = max_download_bytes;
        auto made = Updater::create(std::move(config), m_http);
        EXPECT_TRUE(made);
        return *made;
    }

    // Makes the callback interface blocking: the callback fulfils a promise and the caller waits
    // on its future. After 20 seconds without an answer it throws, so a lost callback fails the
    // test instead of hanging it.
    CheckResult check(Updater& u) {
        std::promise<CheckResult> promise;
        u.check([&](CheckResult r) { promise.set_value(std::move(r)); });
        auto future = promise.get_future();
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) throw std::runtime_error("no answer");
        return future.get();
    }

    // What one installation reported. Each chunk entry holds the chunk's own size, not a running
    // total, and the announced total if there was one. finished_after_chunks stays -1 if the
    // download never reports its end.
    struct Installation {
        InstallResult result;
        std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> chunks;
        int finished_after_chunks = -1;
    };
    // The progress callbacks and the completion callback share ownership of the record, so it
    // lives as long as one of them is held. The result is stored before the promise is set, so the
    // waiting thread reads a complete record.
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
        // The program counts too, so the clean result is 1, not 0.
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_program.parent_path())) (void)entry, ++count;
        return count;
    }

    // A request for anything but the release document counts as a download attempt, even one
    // answered with 404.
    bool artifact_requested() {
        for (const auto& request : standin().requests())
            if (request["path"] != "/releases/latest.json") return true;
        return false;
    }

    http::Client m_http;
};

TEST_F(UpdaterTest, OnlyANewerVersionIsAnUpdate) {
    // None of these is above 0.0.1: the same version, a pre-release of it, which orders before the
    // release itself, and an older one. The check still succeeds; it is the optional inside the
    // result that is empty.
    for (const char* published : {"0.0.1", "0.0.1-beta", "0.0.0"}) {
        publish({.version = published, .artifact = program_build(published)});
        auto result = check(*updater());
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_FALSE(*result) << published;
    }
    // A pre-release can be an update as well: 0.0.2-rc.1 orders before 0.0.2 but after 0.0.1.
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
    // Written directly because publish() always adds a platforms entry, and this document must
    // lack one.
    write_all(m_releases.path() / "latest.json", R"({"version":"1.0.0"})");
    EXPECT_FALSE(check(*updater()));
    // Naming a target keeps publish() from filling in this machine's, so the document is well
    // formed but has no build for it. The error has to say which platform was looked for.
    publish({.version = "1.0.0", .artifact = "x", .target = "plan9-mips"});
    auto missing = check(*updater());
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().text.find(current_target()), std::string::npos) << missing.error().text;
    auto unreachable = check(*updater("http://127.0.0.1:1/latest.json"));
    EXPECT_FALSE(unreachable);
}

TEST_F(UpdaterTest, InstallsTheVerifiedBuildWithProgress) {
    const std::string build = program_build("0.0.2");
    // The plain address gives a response with an announced length; the chunked one gives none, so
    // the total must be absent from each progress report.
    for (const std::string query : {"", "?chunked"}) {
        // The first pass replaced the program with the new build. Without putting the old one
        // back, the second pass would find the expected bytes even if it installed nothing.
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
        // Equality shows that the end of the download was reported, and that no chunk came after
        // it.
        EXPECT_EQ(installation.finished_after_chunks, static_cast<int>(installation.chunks.size()));
        EXPECT_EQ(read_all(m_program), build);
        EXPECT_EQ(::access(m_program.c_str(), X_OK), 0);
        EXPECT_EQ(files_beside_program(), 1u);
    }
}

// A release is what its signature says, not what the document around it says: a
// build signed for another version or another machine, or a comment that was not
// signed, is refused before it is downloaded. A build that does not match its
// signature is refused after, and never becomes the program.
TEST_F(UpdaterTest, NothingUnverifiedReplacesTheProgram) {
    const std::string build = program_build("0.0.2");
    const std::string old = read_all(m_program);
    const std::string target = current_target();
    TempDir other_dir("revlane-other-key");
    SigningKey other(other_dir.path() / "key");
    const auto unsigned_copy = other_dir.path() / "copy";
    write_all(unsigned_copy, build);
    // A genuine signature by the release key over the new build's bytes. Only its trusted comment,
    // which names 0.0.1, disagrees with what the cases announce.
    const std::string signed_as_old = key().sign(unsigned_copy, false, release_comment("0.0.1", target));
    // The same signature, its trusted comment edited to name the newer version.
    std::string relabelled = signed_as_old;
    // The 13 characters replaced are the length of "version:0.0.1". In a minisign signature the
    // trusted comment is itself signed, so this edit leaves the file's signature valid but breaks
    // the comment's.
    relabelled.replace(relabelled.find("version:0.0.1"), 13, "version:0.0.2");

    struct Case {
        const char* name;
        ReleaseSpec spec;
        std::string error;  // a part of the updater's error
        bool downloaded;
        std::optional<Json> script = {};
    };
    std::string tampered = build;
    // Flips one bit in the middle of the padding, turning an 'x' into a 'y'. The length stays the
    // same, so a size comparison cannot notice it and the signature has to.
    tampered[tampered.size() / 2] ^= 1;
    // The first three cases fail during or after the transfer, so the artifact is requested. The
    // rest can be decided from the signature text and its comment alone, and must be refused
    // without a request. The "-gone" query is appended to the file name, which gives an address
    // with no file behind it.
    const std::vector<Case> cases = {
        {"tampered artifact",
         {.version = "0.0.2", .artifact = build, .served_artifact = tampered},
         "signature verification failed",
         true},
        {"truncated download",
         {.version = "0.0.2", .artifact = build},
         "could not download the update",
         true,
         Json{{"match", {{"path", "/releases/revlane-0.0.2"}}},
              {"body_base64", to_base64(build)},
              {"truncate", build.size() / 2}}},
        {"missing artifact", {.version = "0.0.2", .artifact = build, .query = "-gone"}, "answered 404", true},
        {"signed by another key",
         {.version = "0.0.2", .artifact = build,
          .signature = other.sign(unsigned_copy, false, release_comment("0.0.2", target))},
         "the signature was made with another key",
         false},
        {"damaged signature",
         {.version = "0.0.2", .artifact = build, .signature = "untrusted comment: x\n"},
         "invalid signature",
         false},
        {"an old build announced as new",
         {.version = "9.9.9", .artifact = build, .signature = signed_as_old},
         "the signed release is version 0.0.1, not the announced 9.9.9",
         false},
        {"another version",
         {.version = "0.0.3", .artifact = build, .trusted_comment = release_comment("0.0.2", target)},
         "the signed release is version 0.0.2, not the announced 0.0.3",
         false},
        {"another machine's build",
         {.version = "0.0.2", .artifact = build, .trusted_comment = release_comment("0.0.2", "plan9-mips")},
         "the signed release is for plan9-mips, not for " + target,
         false},
        {"a comment that names no release",
         {.version = "0.0.2", .artifact = build, .trusted_comment = "timestamp:1765000000 file:revlane-0.0.2"},
         "the signed release names no version",
         false},
        {"a comment that names no platform",
         {.version = "0.0.2", .artifact = build, .trusted_comment = "version:0.0.2"},
         "the signed release names no platform",
         false},
        {"two versions named",
         {.version = "0.0.2", .artifact = build,
          .trusted_comment = "version:0.0.2 version:0.0.1 platform:" + target},
         "the signed release names more than one version",
         false},
        {"a signed comment edited afterwards",
         {.version = "0.0.2", .artifact = build, .signature = relabelled},
         "trusted comment signature verification failed",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin().reset();
        publish(c.spec);
        // The script matches the artifact's path only, so the release document is still served as
        // published.
        if (c.script) standin().script(*c.script);
        auto u = updater();
        auto update = check(*u);
        std::string error;
        // A refusal may come from the check or from the installation; either is accepted as long
        // as the text fits. A check that succeeds but finds no update is a failure, since then the
        // bad release would never have been tried.
        if (!update) {
            error = update.error().text;
        } else {
            ASSERT_TRUE(*update) << "the release was not seen";
            auto installation = install(*u, **update);
            ASSERT_FALSE(installation.result);
            error = installation.result.error().text;
        }
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(artifact_requested(), c.downloaded);
        // No case may change the program, so one copy read before the loop serves them all.
        EXPECT_EQ(read_all(m_program), old);
        EXPECT_EQ(files_beside_program(), 1u);
    }
}

// The same rules hold for an update handed to the installer directly, whatever the
// check said: only the release its signature names, and only a newer one.
TEST_F(UpdaterTest, AnUpdateIsRefusedBeforeDownloadingUnlessItsSignatureNamesIt) {
    const std::string target = current_target();
    const std::string old = read_all(m_program);
    // announced goes into the Update handed to the installer, signed_as into the version and
    // trusted comment of the published release. Where both are equal, the names agree and only the
    // comparison with the running version can refuse.
    struct Case {
        const char* name;
        std::string announced;  // the update's version
        std::string signed_as;  // the trusted comment's
        std::string error;
    };
    const std::vector<Case> cases = {
        {"the running version again", "0.0.1", "0.0.1", "the signed release 0.0.1 is not newer than the running 0.0.1"},
        {"an older version", "0.0.0", "0.0.0", "the signed release 0.0.0 is not newer than the running 0.0.1"},
        {"a pre-release of the running version", "0.0.1-rc.1", "0.0.1-rc.1", "is not newer than the running 0.0.1"},
        {"another version than announced", "0.0.3", "0.0.2", "the signed release is version 0.0.2, not the announced 0.0.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin().reset();
        publish({.version = c.signed_as, .artifact = program_build(c.signed_as),
                 .trusted_comment = release_comment(c.signed_as, target)});
        // Takes the address and signature from the published document but builds the Update by
        // hand. check() would offer no update for the versions that are not newer, so going
        // through it would never reach the installer's own rules.
        const Json document = Json::parse(read_all(m_releases.path() / "latest.json"));
        const Json& platform = document["platforms"][target];
        const Update update{"0.0.1", c.announced, std::nullopt, std::nullopt,
                            {platform["url"].get<std::string>(), platform["signature"].get<std::string>()}};
        auto installation = install(*updater(), update);
        ASSERT_FALSE(installation.result);
        EXPECT_EQ(installation.result.error().text.find(c.error) == std::string::npos, false)
            << installation.result.error().text;
        EXPECT_FALSE(artifact_requested());
        EXPECT_EQ(read_all(m_program), old);
        EXPECT_EQ(files_beside_program(), 1u);
    }
    // Other text around the two names is allowed.
    standin().reset();
    // The fields are separated by a tab, one space or several, and stand among other words, one of
    // which, built-by:ci, has the form of a field too. None of that may hide the version or the
    // platform.
    publish({.version = "0.0.2", .artifact = program_build("0.0.2"),
             .trusted_comment = "release\tversion:0.0.2 built-by:ci   platform:" + target + " hashed"});
    auto u = updater();
    auto update = check(*u);
    ASSERT_TRUE(update && *update) << (update ? "no update" : update.error().text);
    auto installation = install(*u, **update);
    ASSERT_TRUE(installation.result) << installation.result.error().text;
    EXPECT_EQ(read_all(m_program), program_build("0.0.2"));
}

// A download never grows past the largest build allowed, nor past the length the
// server announced; the transfer ends at the first chunk that would, and nothing of it
// stays behind.
TEST_F(UpdaterTest, ADownloadIsBoundedByTheLimitAndTheAnnouncedLength) {
    // The padding alone is 204800 bytes, well over the 65536 allowed below, so the build cannot
    // fit whichever way its length is learned.
    const std::string build = program_build("0.0.2", 200 * 1024);
    const std::uint64_t limit = 64 * 1024;
    const std::string old = read_all(m_program);
    struct Case {
        const char* name;
        std::string query;
        std::optional<Json> script;
        std::string error;
        std::uint64_t most_reported;  // the largest sum of chunks the progress may see
    };
    // An announced length over the limit is refused before a chunk is reported, hence 0. Without
    // one, chunks may be reported up to the limit. In the last case 1000 bytes are announced and
    // 20000 sent: at most 1000 count as the build, and they cannot match a signature made over all
    // of it.
    const std::vector<Case> cases = {
        {"an announced length above the limit", "", std::nullopt,
         "the update is " + std::to_string(build.size()) + " bytes, more than the 65536 allowed", 0},
        {"no announced length, a body beyond the limit", "?chunked", std::nullopt,
         "the update is larger than the 65536 bytes allowed", limit},
        {"a body beyond the announced length", "",
         Json{{"match", {{"path", "/releases/revlane-0.0.2"}}},
              {"headers", Json::array({Json::array({"Content-Length", "1000"})})},
              {"body_base64", to_base64(build.substr(0, 20000))}},
         "signature verification failed", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin().reset();
        publish({.version = "0.0.2", .artifact = build, .query = c.query});
        if (c.script) standin().script(*c.script);
        auto u = updater({}, limit);
        auto update = check(*u);
        ASSERT_TRUE(update && *update);
        auto installation = install(*u, **update);
        ASSERT_FALSE(installation.result);
        EXPECT_NE(installation.result.error().text.find(c.error), std::string::npos) << installation.result.error().text;
        std::uint64_t reported = 0;
        for (const auto& [n, total] : installation.chunks) reported += n;
        // An upper bound, not an exact sum, because how much is reported before the transfer stops
        // depends on where the chunks happen to be cut.
        EXPECT_LE(reported, c.most_reported);
        EXPECT_EQ(read_all(m_program), old);
        EXPECT_EQ(files_beside_program(), 1u);
    }
}

// The built-in limit is 128 MiB: a server that announces one byte more is refused at
// its first chunk, one that announces exactly that much is not.
TEST_F(UpdaterTest, TheBuiltInLimitIs128MiB) {
    // In bytes this is 134217728, the number expected in the error text below.
    const std::uint64_t mebibytes_128 = 128ull * 1024 * 1024;
    struct Case {
        std::uint64_t announced;
        bool refused_for_size;
    };
    // The two sides of the boundary: 134217729 must be refused for its size, 134217728 must not.
    for (const auto& c : {Case{mebibytes_128 + 1, true}, Case{mebibytes_128, false}}) {
        SCOPED_TRACE(c.announced);
        standin().reset();
        publish({.version = "0.0.2", .artifact = program_build("0.0.2")});
        // The head announces the size; a little of the body follows, then the server
        // closes the connection.
        standin().script({{"match", {{"path", "/releases/revlane-0.0.2"}}},
                          {"headers", Json::array({Json::array({"Content-Length", std::to_string(c.announced)})})},
                          {"body_text", std::string(50000, 'x')},
                          {"truncate", 50000}});
        // No limit is passed, so the default, kMaxDownloadBytes, is the one tested.
        auto u = updater();
        auto update = check(*u);
        ASSERT_TRUE(update && *update);
        auto installation = install(*u, **update);
        // Both cases fail, as 50000 bytes arrive of the 128 MiB announced. What tells them apart
        // is the reason: the size, or a transfer that ended early.
        ASSERT_FALSE(installation.result);
        const std::string& error = installation.result.error().text;
        const bool for_size = error.find("more than the 134217728 allowed") != std::string::npos;
        EXPECT_EQ(for_size, c.refused_for_size) << error;
        // A size refusal comes before the progress sees a chunk, while the permitted length lets
        // part of the 50000 bytes through.
        EXPECT_EQ(installation.chunks.empty(), c.refused_for_size);
        EXPECT_EQ(files_beside_program(), 1u);
    }
}

TEST_F(UpdaterTest, AProgramTheUserCannotWriteIsAnError) {
    // Permission bits do not stop root, so the refusal this test waits for would not come.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
    publish({.version = "0.0.2", .artifact = program_build("0.0.2")});
    const std::string old = read_all(m_program);
    ::chmod(m_program.parent_path().c_str(), 0555);
    // The directory is now read-only, though the program's own mode is unchanged. The new build is
    // written beside the program and then takes its place, and both steps need write permission on
    // the directory.
    auto u = updater();
    auto update = check(*u);
    ASSERT_TRUE(update && *update);
    auto installation = install(*u, **update);
    ::chmod(m_program.parent_path().c_str(), 0755);
    ASSERT_FALSE(installation.result);
    EXPECT_NE(installation.result.error().text.find(m_program.string()), std::string::npos);
    // The obstacle must show before the transfer starts, so that the user does not wait for a
    // download that cannot be used.
    EXPECT_TRUE(installation.chunks.empty()) << "nothing is downloaded that cannot be installed";
    EXPECT_EQ(read_all(m_program), old);
}

TEST(InstalledReleaseTest, OnlyTheProgramTheInstallRulesRecordedIsAnInstalledRelease) {
    TempDir prefix("revlane-install");
    // Runs the project's real install rules, limited to the release-marker component, so the test
    // reads the record those rules write and not an imitation of it. The program itself is put in
    // place separately below.
    ASSERT_EQ(std::system(("'" REVLANE_CMAKE_COMMAND "' --install '" REVLANE_BUILD_DIR "' --prefix " +
                           quoted(prefix.path()) + " --component release-marker >/dev/null")
                              .c_str()),
              0);
    const auto program = install_program(prefix.path(), "0.0.1");
    EXPECT_TRUE(check_installed_release(program));
    // Another program beside it, and the same program outside any prefix, are not.
    auto sibling = prefix.path() / "bin" / "revlane-headless";
    // Same prefix and same bin directory, but not the program the record is about: being near a
    // marker is not enough.
    write_all(sibling, "x");
    EXPECT_FALSE(check_installed_release(sibling));
    TempDir elsewhere("revlane-build");
    // The same program name and layout in a prefix where the install rules never ran, as in a
    // build directory.
    auto dev = install_program(elsewhere.path(), "0.0.1");
    auto why = check_installed_release(dev);
    ASSERT_FALSE(why);
    EXPECT_NE(why.error().find("not installed"), std::string::npos) << why.error();
}

// The new build is the user's alone, and not executable, until it has been checked:
// only commit() makes it so, as it takes the program's place.
TEST(PendingInstallTest, TheNewBuildIsExecutableOnlyOnceCommitted) {
    TempDir prefix("revlane-pending");
    const auto program = install_program(prefix.path(), "0.0.1");
    auto pending = PendingInstall::begin(program);
    ASSERT_TRUE(pending) << pending.error();
    const auto temporary = pending->temporary_file();
    // The mask keeps the permission bits together with set-user-ID, set-group-ID and sticky, so an
    // unexpected special bit would fail the comparisons as well.
    auto mode = [](const std::filesystem::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    };
    EXPECT_EQ(mode(temporary), 0600u);
    ASSERT_TRUE(pending->write("#!/bin/sh\necho new\n"));
    ASSERT_TRUE(pending->finish_writing());
    // Where the build is verified: flushed, readable, still not executable.
    EXPECT_EQ(mode(temporary), 0600u);
    EXPECT_EQ(read_all(temporary), "#!/bin/sh\necho new\n");
    EXPECT_FALSE(pending->write("more")) << "a finished build takes no more bytes";
    ASSERT_TRUE(pending->commit());
    EXPECT_EQ(mode(program), 0755u);
    EXPECT_EQ(read_all(program), "#!/bin/sh\necho new\n");
    // The temporary name is gone because the new build now stands under the program's name.
    EXPECT_FALSE(std::filesystem::exists(temporary));
}

// What a killed or quit download left beside the program goes at the next start; only
// those files: not a build being written right now, not what merely looks alike, not
// what another user owns, and nothing a link points at.
TEST(PendingInstallTest, OnlyLeftoversOfInterruptedInstallationsAreRemoved) {
    TempDir prefix("revlane-leftovers");
    TempDir outside("revlane-outside");
    const auto program = install_program(prefix.path(), "0.0.1");
    const auto bin = program.parent_path();
    // A process killed while it wrote a new build, as the updater writes it.
    int ready[2];
    // The pipe lets the child say that its build is on disk. Killing it without that signal could
    // come before the file exists.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    // The child sends its byte only after begin() and write() succeeded, then sleeps with the
    // build still open until it is killed. If a step fails it leaves through _exit, which skips
    // destructors; otherwise its copies of the TempDir objects would delete the directories the
    // parent is using.
    if (writer == 0) {
        auto pending = PendingInstall::begin(program);
        if (pending && pending->write("half a build") && ::write(ready[1], "x", 1) == 1) ::pause();
        ::_exit(1);
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent has closed its own write end, so if the child exits early this read returns 0 and
    // the test fails instead of waiting forever.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the writer did not start its build";
    ::close(ready[0]);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    // The temporary file's name is chosen in the child, so the parent finds it by listing what is
    // there besides the program.
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::directory_iterator(bin))
        if (entry.path() != program) left.push_back(entry.path());
    ASSERT_EQ(left.size(), 1u) << "the killed writer left its build behind";
    const auto leftover = left.front();

    // A leftover's name is a dot, the program's name, ".update-" and six letters or digits, as in
    // A1b2C3.
    write_all(bin / ".revlane-app.update-A1b2C3", "another leftover");

    // Each differs in one respect: a suffix of three characters, extra text after it, no leading
    // dot, another program's name, a hyphen within the six characters, and finally the program
    // itself.
    const std::vector<std::string> look_alike = {".revlane-app.update-abc", ".revlane-app.update-abcdef.bak",
                                                 "revlane-app.update-abcdef", ".revlane.update-abcdef",
                                                 ".revlane-app.update-ab-def", "revlane-app"};
    // The program is in the list for the existence check further down, but writing to it here
    // would overwrite it.
    for (const auto& name : look_alike)
        if (name != "revlane-app") write_all(bin / name, name);
    // dir123, link12 and nobody are six characters each, so these names do match. It must be the
    // kind of entry, or its owner, that spares them.
    std::filesystem::create_directory(bin / ".revlane-app.update-dir123");
    write_all(outside.path() / "target", "not ours to remove");
    std::filesystem::create_symlink(outside.path() / "target", bin / ".revlane-app.update-link12");
    std::optional<std::filesystem::path> foreign;
    // Giving a file to another user takes root's rights, so this case is left out for other users.
    if (::geteuid() == 0) {
        foreign = bin / ".revlane-app.update-nobody";
        write_all(*foreign, "another user's");
        ASSERT_EQ(::chown(foreign->c_str(), 65534, 65534), 0);
    }
    // This build comes from the same begin() as the killed writer's. The difference is that its
    // owner is still alive, and that has to be enough to keep it.
    auto running = PendingInstall::begin(program);
    ASSERT_TRUE(running);
    ASSERT_TRUE(running->write("a build arriving now"));

    auto removed = remove_interrupted_installs(program);
    // Directory entries come in no fixed order and one leftover has an unpredictable name, so both
    // lists are sorted before they are compared.
    std::sort(removed.begin(), removed.end());
    std::vector<std::filesystem::path> expected_removed = {bin / ".revlane-app.update-A1b2C3", leftover};
    std::sort(expected_removed.begin(), expected_removed.end());
    EXPECT_EQ(removed, expected_removed);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_FALSE(std::filesystem::exists(bin / ".revlane-app.update-A1b2C3"));
    for (const auto& name : look_alike) EXPECT_TRUE(std::filesystem::exists(bin / name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(bin / ".revlane-app.update-dir123"));
    // Checks the link itself, not what it points to; the next line checks that the target kept its
    // content.
    EXPECT_TRUE(std::filesystem::is_symlink(bin / ".revlane-app.update-link12"));
    EXPECT_EQ(read_all(outside.path() / "target"), "not ours to remove");
    if (foreign) {
        EXPECT_TRUE(std::filesystem::exists(*foreign));
    }
    // The build being written is untouched, and installs.
    EXPECT_TRUE(std::filesystem::exists(running->temporary_file()));
    // finish_writing() was not called here, so commit() has to work on a build that is still open
    // for writing.
    ASSERT_TRUE(running->commit());
    EXPECT_EQ(read_all(program), "a build arriving now");
}

}  // namespace
}  // namespace revlane::updater
