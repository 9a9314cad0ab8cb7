/*
 * Keeps the times of recent ends, oldest first.
 */
#include "platform/web_process_backoff.hpp"

namespace revlane {

WebProcessBackoff::Action WebProcessBackoff::process_ended(TimePoint now) {
    if (m_given_up) return Action::Nothing;
    while (!m_ends.empty() && now - m_ends.front() >= kWindow) m_ends.pop_front();
    m_ends.push_back(now);
    // Ends at 0, 30 and 59 s give up; at 0, 30 and 60 s the first has expired and two remain.
    if (m_ends.size() < kEndsInWindow) return Action::Rebuild;
    m_given_up = true;
    return Action::GiveUp;
}

bool WebProcessBackoff::showing() {
    if (!m_given_up) return false;
    m_given_up = false;
    m_ends.clear();
    return true;
}

}  // namespace revlane
