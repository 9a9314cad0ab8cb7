#include "app/trayless_notice.hpp"

#include <fstream>
#include <sstream>
#include <vector>

#include "core/app_state.hpp"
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
    for (const auto& given : read_given(m_file))
        if (given == name) return true;
    return false;
}

void OnceNotices::remember(std::string_view name) {
    std::lock_guard lock(m_mutex);
    auto names = read_given(m_file);
    for (const auto& given : names)
        if (given == name) return;
    names.emplace_back(name);
    // Written beside it and renamed over it: a file cut short by a crash would repeat
    // every notice.
    auto partial = m_file;
    partial += ".new";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << to_compact(Json{{"given", names}});
        if (!out.flush()) {
            log::get(log::lib)->error("unable to write {}", partial.string());
            return;
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, m_file, error);
    if (error) log::get(log::lib)->error("unable to write {}: {}", m_file.string(), error.message());
}

void tell_where_settings_are(AppState& state, OnceNotices& notices, bool tray_shown) {
    auto logger = log::get(log::lib);
    if (tray_shown) return logger->debug("Tray -> the desktop shows tray icons");
    if (notices.given(kNoTrayNotice))
        return logger->debug("Tray -> no tray icons on this desktop; the user has been told where Settings are");
    logger->info("Tray -> no tray icons on this desktop: telling the user where Settings and Quit are");
    state.notifier->send(NotificationRequest{.title = std::string(kNoTrayTitle), .body = std::string(kNoTrayBody)},
                         [&notices](expected<void, std::string> sent) {
                             if (!sent) {
                                 log::get(log::notification)->error("Failed to send notification: {}", sent.error());
                                 return;
                             }
                             notices.remember(kNoTrayNotice);
                         });
}

}  // namespace revlane
