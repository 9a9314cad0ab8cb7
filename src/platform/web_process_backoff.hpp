#pragma once
// Whether the windows are rebuilt when their web process ends. A page that takes its
// process down on every load would otherwise be rebuilt in a tight loop, all day: after
// the third end within a minute the windows are left as they are until a window is
// next shown, and the shell tells the user once.
#include <chrono>
#include <cstddef>
#include <deque>

namespace revlane {

class WebProcessBackoff {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::size_t kEndsInWindow = 3;
    static constexpr std::chrono::seconds kWindow{60};

    enum class Action {
        Rebuild,  // rebuild the windows now
        GiveUp,   // leave them; say so once
        Nothing,  // already given up: an end reported again, or the same end by another window
    };

    // The web process ended at `now`.
    Action process_ended(TimePoint now);
    // A window is about to show: true when the windows were left unbuilt and are to be
    // rebuilt first. The count then starts afresh.
    bool showing();
    bool given_up() const { return m_given_up; }

private:
    std::deque<TimePoint> m_ends;
    bool m_given_up = false;
};

}  // namespace revlane
