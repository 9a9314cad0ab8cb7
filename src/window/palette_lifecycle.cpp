/*
 * Each event is turned into a new state and an ordered list of effects for the caller to perform.
 * handle() holds the transition table, while show() and end_warm_up() build the sequences that
 * several events share. A warm-up goes through Built, PageLoaded, FramesDrawn and Painted, each
 * acted on only in the state the one before it left, so late or repeated events change nothing.
 * The helpers choose effects from the old state, so a caller assigns the new state after
 * end_warm_up(), not before.
 */
#include "window/palette_lifecycle.hpp"

namespace revlane {

// No default case, so a compiler that warns about switches can point out a reason added without a
// text. The final return serves only a value outside the enum.
std::string_view describe(HideReason reason) {
    switch (reason) {
        case HideReason::FocusLost: return "it lost the focus";
        case HideReason::CloseRequested: return "the user closed it";
        case HideReason::PageAsked: return "its page asked";
        case HideReason::ApplicationAsked: return "the application asked";
        case HideReason::WarmUpDrawn: return "it drew its page once, off-screen";
        case HideReason::WarmUpTimedOut: return "it did not draw its page in time, off-screen";
        case HideReason::ShownForReal: return "it leaves its off-screen drawing to be shown";
    }
    return "unknown";
}

namespace {

using Effect = PaletteEffect;
using Kind = PaletteEffect::Kind;

// Fields not named here keep the struct's defaults, so two effects of one kind compare equal under
// the defaulted ==.
Effect effect(Kind kind) { return Effect{.kind = kind}; }
Effect start(PaletteTimer timer, unsigned delay_ms) {
    return Effect{.kind = Kind::StartTimer, .timer = timer, .delay_ms = delay_ms};
}
Effect cancel(PaletteTimer timer) { return Effect{.kind = Kind::CancelTimer, .timer = timer}; }
Effect hide(HideReason reason) { return Effect{.kind = Kind::Hide, .reason = reason}; }

const char* timer_name(PaletteTimer timer) {
    return timer == PaletteTimer::FocusLoss ? "focus loss" : "warm-up limit";
}

const char* event_name(WindowEvent event) {
    switch (event) {
        case WindowEvent::CloseRequested: return "CloseRequested";
        case WindowEvent::FocusLost: return "FocusLost";
        case WindowEvent::FocusGained: return "FocusGained";
    }
    return "?";
}

}  // namespace

std::string describe(const PaletteEffect& e) {
    switch (e.kind) {
        case Kind::MapOffScreen: return "map off-screen";
        case Kind::LeaveOffScreen: return "leave off-screen";
        case Kind::RequestFrames: return "request frames";
        case Kind::WatchPaints: return "watch paints";
        case Kind::RepaintOnce: return "repaint once";
        case Kind::StopWatchingPaints: return "stop watching paints";
        // One arm is a std::string, so the whole conditional is one and "show" is joined as text.
        // Token "abc" gives "show with token abc".
        case Kind::Show: return "show" + (e.activation_token.empty() ? "" : " with token " + e.activation_token);
        case Kind::Present: return "present";
        case Kind::Hide: return "hide: " + std::string(describe(e.reason));
        case Kind::StartTimer:
            return std::string("start ") + timer_name(e.timer) + " " + std::to_string(e.delay_ms) + " ms";
        case Kind::CancelTimer: return std::string("cancel ") + timer_name(e.timer);
        case Kind::Report: return std::string("report ") + event_name(e.report);
        case Kind::LetClose: return "let close";
    }
    return "?";
}

bool PaletteLifecycle::warming_up() const {
    return m_state == PaletteState::WarmingUp || m_state == PaletteState::WarmingUpFrames ||
           m_state == PaletteState::WarmingUpPaints;
}

// The off-screen window hides and becomes an ordinary one again.
void PaletteLifecycle::end_warm_up(std::vector<PaletteEffect>& effects, HideReason reason, bool timer_running) const {
    // False only when the limit itself has just fired, since an ended timer needs no cancel.
    if (timer_running) effects.push_back(cancel(PaletteTimer::WarmUpLimit));
    // Paints are watched in this one state, so m_state must still hold the old value here.
    if (m_state == PaletteState::WarmingUpPaints) effects.push_back(effect(Kind::StopWatchingPaints));
    // Hiding comes first so that the window is no longer mapped while it turns back into an
    // ordinary one.
    effects.push_back(hide(reason));
    effects.push_back(effect(Kind::LeaveOffScreen));
}

void PaletteLifecycle::show(std::vector<PaletteEffect>& effects, const std::string& activation_token) {
    // From WarmingUpFrames the caller gets: cancel the limit, hide, leave off-screen, show. The
    // window is unmapped before it is mapped again in its usual place.
    if (warming_up()) end_warm_up(effects, HideReason::ShownForReal, true);
    // A focus-out seen before this show is not about it: the window is shown again (and
    // may not have the focus yet), so that focus-out must not hide it.
    if (m_state == PaletteState::LosingFocus) effects.push_back(cancel(PaletteTimer::FocusLoss));
    // Emitted even if the window is already shown, so a repeated request still delivers its token.
    effects.push_back(Effect{.kind = Kind::Show, .activation_token = activation_token});
    m_state = PaletteState::Shown;
}

void PaletteLifecycle::report(std::vector<PaletteEffect>& effects, WindowEvent event) const {
    if (m_has_handler) effects.push_back(Effect{.kind = Kind::Report, .report = event});
}

std::vector<PaletteEffect> PaletteLifecycle::handle(const PaletteEvent& event) {
    using E = PaletteEvent::Kind;
    using S = PaletteState;
    std::vector<PaletteEffect> effects;
    // Destroyed is final: whatever arrives later, such as a timer already on its way, yields an
    // empty list.
    if (m_state == S::Destroyed) return effects;
    switch (event.kind) {
        case E::Built:
            // m_warmed limits this to one warm-up per window, and a window shown before Built
            // arrives is not pulled off-screen.
            if (!m_options.warms_up || m_warmed || m_state != S::Hidden) break;
            m_warmed = true;
            effects.push_back(effect(Kind::MapOffScreen));
            // This single limit covers loading, frames and paints together; the later steps do not
            // restart it.
            effects.push_back(start(PaletteTimer::WarmUpLimit, kWarmUpLimitMs));
            m_state = S::WarmingUp;
            break;
        case E::HandlerSet: m_has_handler = event.has_handler; break;
        case E::PageLoaded:
            // A page that loads again after the warm-up, or while shown, is ignored here.
            if (m_state != S::WarmingUp) break;
            effects.push_back(effect(Kind::RequestFrames));
            m_state = S::WarmingUpFrames;
            break;
        case E::FramesDrawn:
            if (m_state != S::WarmingUpFrames) break;
            m_paints_left = kWarmUpPaints;
            effects.push_back(effect(Kind::WatchPaints));
            m_state = S::WarmingUpPaints;
            break;
        case E::Painted:
            if (m_state != S::WarmingUpPaints) break;
            // With kWarmUpPaints at 2, the first paint leaves 1 and asks for another, and the
            // second leaves 0 and ends the warm-up.
            if (--m_paints_left > 0) {
                effects.push_back(effect(Kind::RepaintOnce));
                break;
            }
            end_warm_up(effects, HideReason::WarmUpDrawn, true);
            m_state = S::Hidden;
            break;
        case E::PaintsUnwatchable:
            if (m_state != S::WarmingUpPaints) break;
            // With no paints to count, the page's two frames are taken as enough, and the reason
            // is the same as for a finished drawing.
            end_warm_up(effects, HideReason::WarmUpDrawn, true);
            m_state = S::Hidden;
            break;
        case E::ShowAsked: show(effects, event.activation_token); break;
        case E::FocusAsked:
            // Presenting a hidden window maps it: that is a show.
            if (!shown()) show(effects, event.activation_token);
            // Present follows in either case. If a focus loss is pending, its timer keeps running
            // and window_active decides when it ends.
            effects.push_back(effect(Kind::Present));
            break;
        case E::HideAsked:
            // A window that is already hidden gets no effects, so asking twice is harmless.
            if (warming_up()) {
                end_warm_up(effects, event.reason, true);
            } else if (shown()) {
                if (m_state == S::LosingFocus) effects.push_back(cancel(PaletteTimer::FocusLoss));
                effects.push_back(hide(event.reason));
            }
            m_state = S::Hidden;
            break;
        case E::FocusCame:
            if (m_state == S::LosingFocus) {
                effects.push_back(cancel(PaletteTimer::FocusLoss));
                m_state = S::Shown;
            }
            // Sent even when the pending loss was never believed, so a handler can see FocusGained
            // without a FocusLost before it.
            report(effects, WindowEvent::FocusGained);
            break;
        case E::FocusWent:
            // Nobody acts on the focus loss of a window that neither hides itself nor
            // reports it; a hidden one has nothing left to lose.
            if (!shown() || !(m_options.hides_itself || m_has_handler)) break;
            // A repeated focus-out starts the delay afresh: one at 0 ms and another at 60 ms are
            // judged at 160 ms.
            if (m_state == S::LosingFocus) effects.push_back(cancel(PaletteTimer::FocusLoss));
            effects.push_back(start(PaletteTimer::FocusLoss, kFocusLossDelayMs));
            m_state = S::LosingFocus;
            break;
        case E::TimerFired:
            if (event.timer == PaletteTimer::WarmUpLimit) {
                // A limit that fires after the warm-up has ended must not hide a window now shown
                // to the user.
                if (!warming_up()) break;
                end_warm_up(effects, HideReason::WarmUpTimedOut, false);
                m_state = S::Hidden;
                break;
            }
            if (m_state != S::LosingFocus) break;
            // Set before the checks below, so a window that regained the focus, or that does not
            // hide itself, stays Shown and can start a new delay later.
            m_state = S::Shown;
            if (event.window_active) break;  // the focus came back meanwhile
            if (m_options.hides_itself) {
                effects.push_back(hide(HideReason::FocusLost));
                m_state = S::Hidden;
            }
            report(effects, WindowEvent::FocusLost);
            break;
        case E::CloseAsked:
            // Three outcomes: a self-hiding window hides and then reports, one with only a handler
            // reports and keeps its state, and one with neither is let go. In the last case the
            // state changes only when Destroyed arrives.
            if (m_options.hides_itself) {
                if (warming_up()) {
                    end_warm_up(effects, HideReason::CloseRequested, true);
                } else if (shown()) {
                    if (m_state == S::LosingFocus) effects.push_back(cancel(PaletteTimer::FocusLoss));
                    effects.push_back(hide(HideReason::CloseRequested));
                }
                m_state = S::Hidden;
            } else if (!m_has_handler) {
                effects.push_back(effect(Kind::LetClose));
                break;
            }
            report(effects, WindowEvent::CloseRequested);
            break;
        case E::Destroyed:
            // No Hide is made for a window that is gone; only timers and the paint watch are
            // ended. From WarmingUpPaints that means two effects.
            if (warming_up()) effects.push_back(cancel(PaletteTimer::WarmUpLimit));
            if (m_state == S::WarmingUpPaints) effects.push_back(effect(Kind::StopWatchingPaints));
            if (m_state == S::LosingFocus) effects.push_back(cancel(PaletteTimer::FocusLoss));
            m_state = S::Destroyed;
            break;
    }
    return effects;
}

}  // namespace revlane
