#pragma once
// Which progress reports of one download reach the log. A release that waits for the
// restart is downloaded again every hour; one line per chunk would push every real
// error out of the rotated log files within a day. So a download is reported at most
// once per tenth of its size, and once more at its end with the final total.
#include <cstdint>
#include <optional>

namespace revlane::updater {

class ProgressMilestones {
public:
    // `unannounced_size` stands for the size when the server announces none: the
    // largest download allowed.
    explicit ProgressMilestones(std::uint64_t unannounced_size) : m_unannounced_size(unannounced_size) {}

    // Adds a chunk; true when the running total is to be reported now, the first time
    // it reaches another tenth.
    bool add(std::uint64_t chunk, std::optional<std::uint64_t> total);
    // At the end of the download: true when the final total has not been reported yet.
    bool finish();

    std::uint64_t downloaded() const { return m_downloaded; }
    std::optional<std::uint64_t> total() const { return m_total; }

private:
    std::uint64_t m_unannounced_size;
    std::uint64_t m_downloaded = 0;
    std::optional<std::uint64_t> m_total;
    std::uint64_t m_tenths_reported = 0;
    std::optional<std::uint64_t> m_last_reported;
};

}  // namespace revlane::updater
