/*
 * Replaces a program's file through a temporary file in the same directory, and clears away
 * temporaries left by installations that never ended. A new build passes through begin, write,
 * finish_writing and commit in that order; discard ends every path that does not commit. The
 * installer and the clean-up share only the temporary name pattern and an flock. The kernel drops
 * that lock when the installing process dies, so a temporary that can be locked has no owner left.
 */
#include "revlane/updater/install.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace revlane::updater {
namespace {

std::string system_error(const std::string& what, int error) { return what + ": " + std::strerror(error); }

std::string trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

expected<std::filesystem::path, std::string> running_program() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return unexpected("cannot find the running program: " + error.message());
    // Once an update has renamed a new build over the program, the link names the
    // replaced file; the path is still where the installed program lives.
    constexpr std::string_view kDeleted = " (deleted)";
    // The suffix is 10 characters: "/opt/x/bin/app (deleted)" gives "/opt/x/bin/app".
    if (auto text = path.string(); text.ends_with(kDeleted)) return text.substr(0, text.size() - kDeleted.size());
    return path;
}

expected<void, std::string> check_installed_release(const std::filesystem::path& program) {
    // Two levels up: for "/usr/bin/app" the prefix is "/usr" and the marker
    // "/usr/share/revlane/installed-program".
    const auto prefix = program.parent_path().parent_path();
    const auto marker = prefix / kInstalledMarker;
    std::ifstream in(marker);
    if (!in)
        return unexpected(program.string() + " was not installed by the install rules (no " + marker.string() + ")");
    std::string recorded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Two codes, because a successful second call would clear an error left by the first.
    std::error_code a, b;
    // Both paths are resolved before comparing, so a symlinked directory does not make them
    // differ. Without the trim, a newline ending the marker would count as part of the path.
    const auto recorded_path = std::filesystem::weakly_canonical(trim(recorded), a);
    const auto running_path = std::filesystem::weakly_canonical(program, b);
    if (a || b || recorded_path != running_path)
        return unexpected(program.string() + " is not the installed program " + trim(recorded));
    return {};
}

namespace {

constexpr std::string_view kTemporaryInfix = ".update-";
constexpr std::size_t kTemporaryUnique = 6;  // the XXXXXX that mkostemp fills in

std::string temporary_prefix(const std::filesystem::path& program) {
    return "." + program.filename().string() + std::string(kTemporaryInfix);
}

// For "app" the prefix ".app.update-" has 12 characters, so only names of exactly 18 pass, the
// last six being ASCII letters or digits.
bool is_temporary_name(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + kTemporaryUnique || !name.starts_with(prefix)) return false;
    for (char c : std::string_view(name).substr(prefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

// Removes `path` when it is a regular file of this user that no installation holds
// locked. The checks are made on the file that was opened, not on the name.
bool remove_if_abandoned(const std::filesystem::path& path) {
    // O_NOFOLLOW makes a symbolic link fail here, and O_NONBLOCK keeps a FIFO of that name from
    // blocking the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened {};
    struct stat named {};
    bool removed = false;
    // The name is compared with the opened file only after the lock is held. An installation may
    // have committed in between, which moves the file to the program's name; the device and inode
    // test then fails or finds no file, and nothing is unlinked.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino)
        removed = ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

}  // namespace

std::vector<std::filesystem::path> remove_interrupted_installs(const std::filesystem::path& program) {
    std::vector<std::filesystem::path> removed;
    const std::string prefix = temporary_prefix(program);
    std::error_code error;
    // A directory that cannot be opened gives an empty range, so the result is an empty list, not
    // an error.
    for (const auto& entry : std::filesystem::directory_iterator(program.parent_path(), error)) {
        if (!is_temporary_name(entry.path().filename().string(), prefix)) continue;
        if (remove_if_abandoned(entry.path())) removed.push_back(entry.path());
    }
    return removed;
}

expected<PendingInstall, std::string> PendingInstall::begin(const std::filesystem::path& program) {
    // rename needs write permission on the directory alone, so this test is what refuses a program
    // file the user may not write.
    if (::access(program.c_str(), W_OK) != 0)
        return unexpected(system_error("cannot replace " + program.string(), errno));
    // mkostemp makes the file with mode 0600; it stays so until the build is checked.
    std::string pattern = (program.parent_path() / (temporary_prefix(program) + "XXXXXX")).string();
    // The call fills the unique part into pattern, which is the real file name from here on.
    // O_CLOEXEC matters for the lock too: a descriptor inherited by a started program would keep
    // it held.
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return unexpected(system_error("cannot write beside " + program.string(), errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since unlink and close may overwrite errno.
        const int error = errno;
        ::unlink(pattern.c_str());
        ::close(fd);
        return unexpected(system_error("cannot lock " + pattern, error));
    }
    return PendingInstall(program, pattern, fd);
}

// The source is left with no descriptor and marked committed, so its destructor neither closes nor
// deletes what now belongs to this object.
PendingInstall::PendingInstall(PendingInstall&& other) noexcept
    : m_program(std::move(other.m_program)),
      m_temporary(std::move(other.m_temporary)),
      m_fd(std::exchange(other.m_fd, -1)),
      m_finished(other.m_finished),
      m_committed(std::exchange(other.m_committed, true)) {}

PendingInstall::~PendingInstall() { discard(); }

void PendingInstall::discard() {
    // Removed while still locked: a clean-up never meets it half gone.
    if (!m_committed && !m_temporary.empty()) {
        std::error_code ignored;
        std::filesystem::remove(m_temporary, ignored);
        // Here the flag means that no temporary is left to remove, which makes a second discard
        // harmless, as when the destructor follows abandon().
        m_committed = true;
    }
    if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
}

expected<void, std::string> PendingInstall::write(std::string_view chunk) {
    if (m_fd < 0 || m_finished) return unexpected(std::string("the new build is already closed"));
    while (!chunk.empty()) {
        // A write may take only part of the chunk: if 4096 of 10000 bytes are accepted, the loop
        // goes on with the other 5904. An interrupted call is repeated with the same bytes.
        ssize_t written = ::write(m_fd, chunk.data(), chunk.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return unexpected(system_error("cannot write " + m_temporary.string(), errno));
        chunk.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

expected<void, std::string> PendingInstall::finish_writing() {
    if (m_fd < 0 || m_finished) return unexpected(std::string("the new build is already closed"));
    // The contents must reach the disk before commit renames the file, or a crash could leave the
    // program's name on an incomplete build.
    if (::fsync(m_fd) != 0) return unexpected(system_error("cannot flush " + m_temporary.string(), errno));
    m_finished = true;
    return {};
}

expected<void, std::string> PendingInstall::commit() {
    if (m_fd < 0) return unexpected(std::string("the new build is already closed"));
    if (!m_finished)
        if (auto finished = finish_writing(); !finished) return finished;
    // Set before the rename, so the program's name never points at a file that cannot be executed.
    if (::fchmod(m_fd, 0755) != 0)
        return unexpected(system_error("cannot make " + m_temporary.string() + " executable", errno));
    // On failure m_committed stays false, so discard still removes the temporary file.
    if (::rename(m_temporary.c_str(), m_program.c_str()) != 0)
        return unexpected(system_error("cannot replace " + m_program.string(), errno));
    // The temporary name is gone now, and discard must not try to remove it.
    m_committed = true;
    ::close(std::exchange(m_fd, -1));
    // The rename itself reaches the disk with the directory.
    if (int dir = ::open(m_program.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    // A directory that could not be opened or flushed is not reported, because the new build
    // already stands under the program's name.
    return {};
}

}  // namespace revlane::updater
