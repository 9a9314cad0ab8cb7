#pragma once
// Notices the user is given once, ever: where Settings are on a desktop without a tray
// icon, that GNOME can bind the shortcut. Kept by name in notices.json in the
// configuration directory, so that a later start does not repeat them.
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace revlane {

class OnceNotices {
public:
    explicit OnceNotices(std::filesystem::path file) : m_file(std::move(file)) {}
    OnceNotices(const OnceNotices&) = delete;
    OnceNotices& operator=(const OnceNotices&) = delete;

    // Given at this start or an earlier one. An unreadable file counts as none given and
    // is replaced by the next one remembered.
    bool given(std::string_view name) const;

    // For a notice on its way to the user: true when it may go now, false when it was
    // given already or is on its way. `finish` ends it; only one the user got (`given`)
    // is remembered, so one the desktop refused comes again at the next start. A failed
    // write is logged; the notice then comes again at the next start too.
    bool begin(std::string_view name);
    void finish(std::string_view name, bool given);

private:
    bool given_locked(std::string_view name) const;
    void remember_locked(std::string_view name);

    mutable std::mutex m_mutex;
    const std::filesystem::path m_file;
    std::set<std::string, std::less<>> m_on_the_way;
};

}  // namespace revlane
