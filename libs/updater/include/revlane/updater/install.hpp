#pragma once
// Installation beside the program: a new build is written to a temporary file in the
// program's own directory, flushed, checked, and only then made executable and renamed
// over the program, so the program on disk is always either the old build or the whole
// new one, and nothing unchecked is ever executable.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "revlane/base/expected.hpp"

namespace revlane::updater {

// Where the install rules record the installed program, relative to its prefix. The
// file holds the program's absolute path; a build tree has no such file.
inline constexpr std::string_view kInstalledMarker = "share/revlane/installed-program";

// The running program's path, read from /proc/self/exe.
expected<std::filesystem::path, std::string> running_program();

// Succeeds when `program` is the one the install rules put in its prefix ("bin/.."):
// the marker there names this very file. Otherwise says why updates are off.
expected<void, std::string> check_installed_release(const std::filesystem::path& program);

// Removes what interrupted installations of `program` left beside it (the program was
// killed or quit while a new build arrived): the temporary files this class names,
// ".<program name>.update-XXXXXX", that are regular files of this user and that no
// running installation holds. Returns the files removed.
std::vector<std::filesystem::path> remove_interrupted_installs(const std::filesystem::path& program);

// A new build of `program` being written beside it, readable and writable by this user
// alone until commit(). Dropped before commit(), the temporary file is removed and the
// program is untouched. The file stays locked while this object holds it, so that a
// clean-up never takes it for a leftover.
class PendingInstall {
public:
    // Fails when the program or its directory cannot be written by this user.
    static expected<PendingInstall, std::string> begin(const std::filesystem::path& program);
    PendingInstall(PendingInstall&& other) noexcept;
    PendingInstall& operator=(PendingInstall&&) = delete;
    PendingInstall(const PendingInstall&) = delete;
    ~PendingInstall();

    expected<void, std::string> write(std::string_view chunk);
    // Flushes the file to disk; afterwards it may be read and checked, not written.
    expected<void, std::string> finish_writing();
    const std::filesystem::path& temporary_file() const { return m_temporary; }
    // Makes the new build executable and renames it over the program: call it only
    // once the build has been checked.
    expected<void, std::string> commit();
    // Removes the temporary file now; the program stays as it was.
    void abandon() { discard(); }

private:
    PendingInstall(std::filesystem::path program, std::filesystem::path temporary, int fd)
        : m_program(std::move(program)), m_temporary(std::move(temporary)), m_fd(fd) {}
    void discard();

    std::filesystem::path m_program;
    std::filesystem::path m_temporary;
    int m_fd = -1;
    bool m_finished = false;
    bool m_committed = false;
};

}  // namespace revlane::updater
