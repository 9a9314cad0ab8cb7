#include "revlane/updater/progress.hpp"

namespace revlane::updater {

bool ProgressMilestones::add(std::uint64_t chunk, std::optional<std::uint64_t> total) {
    m_downloaded += chunk;
    m_total = total;
    const std::uint64_t size = total.value_or(m_unannounced_size);
    if (size == 0) return false;
    // Past the size (a server that sends more than it said) it stays at ten tenths.
    const std::uint64_t tenths = m_downloaded >= size ? 10 : m_downloaded * 10 / size;
    if (tenths <= m_tenths_reported) return false;
    m_tenths_reported = tenths;
    m_last_reported = m_downloaded;
    return true;
}

bool ProgressMilestones::finish() {
    if (m_last_reported == m_downloaded) return false;
    m_last_reported = m_downloaded;
    return true;
}

}  // namespace revlane::updater
