#pragma once
// Directories and files of the user's own (configuration, logs) that other users of the
// machine may not change, whatever the process umask: a world-writable settings or
// log directory would let anyone replace the file or plant a link in its place.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace revlane {

// Creates `directory` and its missing parents with mode 0700 (before the umask), as
// the XDG base directory rules ask; directories that exist keep their mode.
inline std::error_code create_private_directories(const std::filesystem::path& directory) {
    std::filesystem::path current;
    for (const auto& part : directory) {
        current /= part;
        if (::mkdir(current.c_str(), 0700) == 0 || errno == EEXIST) continue;
        const int error = errno;
        std::error_code ignored;
        if (std::filesystem::is_directory(current, ignored)) continue;
        return {error, std::system_category()};
    }
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error) && !error)
        error = std::make_error_code(std::errc::not_a_directory);
    return error;
}

// A new file's mode: the given one less the umask, and never writable by group or others.
inline mode_t private_file_mode(mode_t requested, mode_t umask_value) {
    return requested & ~umask_value & ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
}

}  // namespace revlane
