/*
 * Tracks which notices were given, in a JSON file, and which are being delivered, in memory. A
 * caller reserves a name with begin() and must end it with finish(), which writes the name to the
 * file only if the notice was given. The file is read again for each question instead of being
 * cached, and one mutex covers both records.
 */
#include "core/once_notices.hpp"

#include <fstream>
#include <sstream>
#include <vector>

#include "revlane/base/decode.hpp"
#include "revlane/base/json.hpp"
#include "revlane/base/log.hpp"

namespace revlane {
namespace {

// The names in the file, {"given": [names]}; none when it is missing or unreadable.
std::vector<std::string> read_given(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    auto names = parse_json(text.str()).and_then(
        [](const Json& json) { return decode_member<std::vector<std::string>>(json, "given"); });
    if (!names) {
        log::get(log::lib)->error("unable to read {}: {}", file.string(), names.error());
        return {};
    }
    return std::move(*names);
}

}  // namespace

bool OnceNotices::given(std::string_view name) const {
    std::lock_guard lock(m_mutex);
    return given_locked(name);
}

bool OnceNotices::begin(std::string_view name) {
    std::lock_guard lock(m_mutex);
    // Test and reservation share one lock, so of two simultaneous calls for the same name only one
    // gets true.
    if (m_on_the_way.contains(name) || given_locked(name)) return false;
    m_on_the_way.emplace(name);
    return true;
}

void OnceNotices::finish(std::string_view name, bool given) {
    std::lock_guard lock(m_mutex);
    // A name that was never reserved is tolerated here.
    if (auto found = m_on_the_way.find(name); found != m_on_the_way.end()) m_on_the_way.erase(found);
    if (given) remember_locked(name);
}

// The caller holds m_mutex; locking it again here would be an error, as std::mutex is not
// recursive.
bool OnceNotices::given_locked(std::string_view name) const {
    for (const auto& given : read_given(m_file))
        if (given == name) return true;
    return false;
}

// The caller holds m_mutex across the read, the append and the replacement, so no name added by
// another thread is lost.
void OnceNotices::remember_locked(std::string_view name) {
    auto names = read_given(m_file);
    for (const auto& given : names)
        if (given == name) return;
    names.emplace_back(name);
    // Written beside it and renamed over it: a file cut short by a crash would repeat
    // every notice.
    auto partial = m_file;
    // "notices.json" becomes "notices.json.new" in the same directory, which keeps the rename
    // within one file system.
    partial += ".new";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << to_compact(Json{{"given", names}});
        // Flushing brings out write errors before the rename; on failure the old file stays as it
        // was.
        if (!out.flush()) {
            log::get(log::lib)->error("unable to write {}", partial.string());
            return;
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, m_file, error);
    if (error) log::get(log::lib)->error("unable to write {}: {}", m_file.string(), error.message());
}

}  // namespace revlane
