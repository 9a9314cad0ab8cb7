/*
 * Checks the palette's state machine without a window or a clock: events go into
 * PaletteLifecycle::handle, and the effects it returns are compared with a table. Time is data
 * here, since starting a timer is an effect and its end is an event that the test sends by hand.
 * Small helpers build events and effects, so that a table row reads as a sequence. One loop runs
 * the table, and a separate test follows shown() through one life of a window.
 */
#include "window/palette_lifecycle.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace revlane {

// Effects print as their descriptions in a failure.
void PrintTo(const PaletteEffect& effect, std::ostream* out) { *out << describe(effect); }

namespace {

using E = PaletteEvent::Kind;
using K = PaletteEffect::Kind;
using S = PaletteState;

// For events that carry nothing but their kind; the other fields keep their defaults.
PaletteEvent ev(E kind) { return {.kind = kind}; }
// Tells the machine that someone listens. Without it the machine reports nothing, and a titled
// window answers a close with LetClose instead of a report.
PaletteEvent handler_set() { return {.kind = E::HandlerSet, .has_handler = true}; }
// The end of the focus delay. The flag says whether the window is active at that moment: false
// confirms the loss, true drops it and the window stays shown.
PaletteEvent focus_timer(bool active) {
    return {.kind = E::TimerFired, .timer = PaletteTimer::FocusLoss, .window_active = active};
}
// The end of the time allowed for drawing off-screen, as when a page never loads.
PaletteEvent warm_up_limit() { return {.kind = E::TimerFired, .timer = PaletteTimer::WarmUpLimit}; }
// The reason comes back in the Hide effect, so a row can check that the asker's reason is kept
// even when the hide interrupts the off-screen drawing.
PaletteEvent hide_asked(HideReason reason) { return {.kind = E::HideAsked, .reason = reason}; }

// For effects that are complete with their kind; those with a reason, an event or a timer have
// helpers of their own.
PaletteEffect fx(K kind) { return {.kind = kind}; }
PaletteEffect hidden(HideReason reason) { return {.kind = K::Hide, .reason = reason}; }
// What the window's handler is told. For a window that hides itself, this effect follows the Hide
// in the table.
PaletteEffect report(WindowEvent event) { return {.kind = K::Report, .report = event}; }
// The delay is taken from the class's constant, so tuning it does not break the table.
PaletteEffect start_focus_timer() {
    return {.kind = K::StartTimer, .timer = PaletteTimer::FocusLoss, .delay_ms = PaletteLifecycle::kFocusLossDelayMs};
}
// Names the timer but has no delay, since two timers exist and a cancel must hit the right one.
PaletteEffect cancel_focus_timer() { return {.kind = K::CancelTimer, .timer = PaletteTimer::FocusLoss}; }
PaletteEffect start_warm_up_limit() {
    return {.kind = K::StartTimer, .timer = PaletteTimer::WarmUpLimit, .delay_ms = PaletteLifecycle::kWarmUpLimitMs};
}
PaletteEffect cancel_warm_up_limit() { return {.kind = K::CancelTimer, .timer = PaletteTimer::WarmUpLimit}; }

// warms_up makes Built map the window off-screen to draw its page once; hides_itself makes a lost
// focus or a close hide the window.
const PaletteOptions kPaletteOnX11{.hides_itself = true, .warms_up = true};
// Built gives no effect with these options, and the window is Hidden straight away. Rows about
// focus and close mostly use them, to keep the off-screen effects out of their lists.
const PaletteOptions kPaletteOnWayland{.hides_itself = true, .warms_up = false};
// Neither hides nor draws ahead by itself: a lost focus or a close is reported to the handler, and
// the window stays Shown.
const PaletteOptions kTitledWindow{.hides_itself = false, .warms_up = false};

// One row of the table. The effects of setup are thrown away, so a row lists just those of events,
// while state is the one reached after both.
struct Case {
    const char* name;
    PaletteOptions options;
    std::vector<PaletteEvent> setup;   // brings the machine where the case starts
    std::vector<PaletteEvent> events;  // whose effects are compared
    std::vector<PaletteEffect> effects;
    PaletteState state;
};

// A palette built, given its handler and shown: where most cases start.
const std::vector<PaletteEvent> kShownPalette{ev(E::Built), handler_set(), ev(E::ShowAsked)};
// A palette on X11 that has drawn its page off-screen, then been shown.
const std::vector<PaletteEvent> kWarmedUp{ev(E::Built),   handler_set(),  ev(E::PageLoaded), ev(E::FramesDrawn),
                                          ev(E::Painted), ev(E::Painted)};

// Effects are compared in order and joined over all events of a row. Take the second focus-out:
// the first FocusWent starts the timer, the second cancels and restarts it, giving start, cancel,
// start and the state LosingFocus. Leaving the off-screen drawing also has a fixed order: cancel
// the limit if it still runs, stop watching paints if that had begun, hide, leave off-screen, and
// only then show if that was asked. Rows with an empty effect list matter too: they pin that late
// or pointless events change nothing.
const Case kCases[] = {
    // The first drawing, off-screen, on X11.
    {"built on X11, it maps off-screen with a time limit", kPaletteOnX11, {}, {ev(E::Built)},
     {fx(K::MapOffScreen), start_warm_up_limit()}, S::WarmingUp},
    {"built elsewhere, it stays hidden", kPaletteOnWayland, {}, {ev(E::Built)}, {}, S::Hidden},
    {"its page drawn twice, it hides off-screen and leaves it", kPaletteOnX11, {ev(E::Built)},
     {ev(E::PageLoaded), ev(E::FramesDrawn), ev(E::Painted), ev(E::Painted)},
     {fx(K::RequestFrames), fx(K::WatchPaints), fx(K::RepaintOnce), cancel_warm_up_limit(),
      fx(K::StopWatchingPaints), hidden(HideReason::WarmUpDrawn), fx(K::LeaveOffScreen)},
     S::Hidden},
    {"without a frame clock, the drawing ends at its frames", kPaletteOnX11,
     {ev(E::Built), ev(E::PageLoaded), ev(E::FramesDrawn)}, {ev(E::PaintsUnwatchable)},
     {cancel_warm_up_limit(), fx(K::StopWatchingPaints), hidden(HideReason::WarmUpDrawn), fx(K::LeaveOffScreen)},
     S::Hidden},
    {"a page that never loads ends the drawing at the limit", kPaletteOnX11, {ev(E::Built)}, {warm_up_limit()},
     {hidden(HideReason::WarmUpTimedOut), fx(K::LeaveOffScreen)}, S::Hidden},
    {"shown while its page loads, it leaves off-screen first", kPaletteOnX11, {ev(E::Built)}, {ev(E::ShowAsked)},
     {cancel_warm_up_limit(), hidden(HideReason::ShownForReal), fx(K::LeaveOffScreen), fx(K::Show)}, S::Shown},
    {"shown while painting, it stops watching the paints", kPaletteOnX11,
     {ev(E::Built), ev(E::PageLoaded), ev(E::FramesDrawn)}, {ev(E::ShowAsked), ev(E::Painted)},
     {cancel_warm_up_limit(), fx(K::StopWatchingPaints), hidden(HideReason::ShownForReal), fx(K::LeaveOffScreen),
      fx(K::Show)},
     S::Shown},
    {"hidden while drawing off-screen, for the asker's reason", kPaletteOnX11, {ev(E::Built), ev(E::PageLoaded)},
     {hide_asked(HideReason::ApplicationAsked), ev(E::FramesDrawn)},
     {cancel_warm_up_limit(), hidden(HideReason::ApplicationAsked), fx(K::LeaveOffScreen)}, S::Hidden},
    {"frames and paints that come late do nothing", kPaletteOnX11, {ev(E::Built), ev(E::ShowAsked)},
     {ev(E::PageLoaded), ev(E::FramesDrawn), ev(E::Painted), warm_up_limit()}, {}, S::Shown},
    {"drawn off-screen once only, even when built again", kPaletteOnX11, kWarmedUp, {ev(E::Built), ev(E::ShowAsked)},
     {fx(K::Show)}, S::Shown},

    // Show, focus and hide.
    {"a focus asked of a hidden window shows it first", kPaletteOnWayland, {ev(E::Built)}, {ev(E::FocusAsked)},
     {fx(K::Show), fx(K::Present)}, S::Shown},
    {"the show carries its activation token", kPaletteOnWayland, {ev(E::Built)},
     {{.kind = E::ShowAsked, .activation_token = "token-1"}},
     {{.kind = K::Show, .activation_token = "token-1"}}, S::Shown},
    {"its page hides it", kPaletteOnWayland, kShownPalette, {hide_asked(HideReason::PageAsked)},
     {hidden(HideReason::PageAsked)}, S::Hidden},
    {"a hide of a hidden window does nothing", kPaletteOnWayland, {ev(E::Built)},
     {hide_asked(HideReason::ApplicationAsked)}, {}, S::Hidden},

    // The focus-out that must last.
    {"a focus-out still unanswered after the delay hides the palette and is reported", kPaletteOnWayland,
     kShownPalette, {ev(E::FocusWent), focus_timer(false)},
     {start_focus_timer(), hidden(HideReason::FocusLost), report(WindowEvent::FocusLost)}, S::Hidden},
    {"the focus back within the delay keeps it", kPaletteOnWayland, kShownPalette, {ev(E::FocusWent), ev(E::FocusCame)},
     {start_focus_timer(), cancel_focus_timer(), report(WindowEvent::FocusGained)}, S::Shown},
    {"active again when the delay ends keeps it", kPaletteOnWayland, kShownPalette,
     {ev(E::FocusWent), focus_timer(true)}, {start_focus_timer()}, S::Shown},
    {"a second focus-out starts the delay again", kPaletteOnWayland, kShownPalette, {ev(E::FocusWent), ev(E::FocusWent)},
     {start_focus_timer(), cancel_focus_timer(), start_focus_timer()}, S::LosingFocus},
    {"a focus-out before a hide and a show does not hide the new showing", kPaletteOnWayland, kShownPalette,
     {ev(E::FocusWent), hide_asked(HideReason::PageAsked), ev(E::ShowAsked), focus_timer(false)},
     {start_focus_timer(), cancel_focus_timer(), hidden(HideReason::PageAsked), fx(K::Show)}, S::Shown},
    {"a show while losing the focus cancels the loss", kPaletteOnWayland, kShownPalette,
     {ev(E::FocusWent), ev(E::ShowAsked), focus_timer(false)}, {start_focus_timer(), cancel_focus_timer(), fx(K::Show)},
     S::Shown},
    {"a hidden window has no focus to lose", kPaletteOnWayland, {ev(E::Built), handler_set()}, {ev(E::FocusWent)}, {},
     S::Hidden},
    {"a drawing off-screen has no focus to lose", kPaletteOnX11, {ev(E::Built), handler_set()}, {ev(E::FocusWent)}, {},
     S::WarmingUp},
    {"without a handler the palette still hides, unreported", kPaletteOnWayland, {ev(E::Built), ev(E::ShowAsked)},
     {ev(E::FocusWent), focus_timer(false)}, {start_focus_timer(), hidden(HideReason::FocusLost)}, S::Hidden},
    {"a titled window reports the loss and stays", kTitledWindow, kShownPalette, {ev(E::FocusWent), focus_timer(false)},
     {start_focus_timer(), report(WindowEvent::FocusLost)}, S::Shown},
    {"a titled window without a handler ignores focus-outs", kTitledWindow, {ev(E::Built), ev(E::ShowAsked)},
     {ev(E::FocusWent)}, {}, S::Shown},

    // Close.
    {"a palette hides on close, then reports it", kPaletteOnWayland, kShownPalette, {ev(E::CloseAsked)},
     {hidden(HideReason::CloseRequested), report(WindowEvent::CloseRequested)}, S::Hidden},
    {"a palette closed while losing the focus forgets the loss", kPaletteOnWayland, kShownPalette,
     {ev(E::FocusWent), ev(E::CloseAsked)},
     {start_focus_timer(), cancel_focus_timer(), hidden(HideReason::CloseRequested), report(WindowEvent::CloseRequested)},
     S::Hidden},
    {"a titled window with a handler leaves the close to it", kTitledWindow, kShownPalette, {ev(E::CloseAsked)},
     {report(WindowEvent::CloseRequested)}, S::Shown},
    {"a titled window without a handler closes", kTitledWindow, {ev(E::Built), ev(E::ShowAsked)}, {ev(E::CloseAsked)},
     {fx(K::LetClose)}, S::Shown},

    // Gone.
    {"destroyed while drawing, its timer and paints stop", kPaletteOnX11,
     {ev(E::Built), ev(E::PageLoaded), ev(E::FramesDrawn)}, {ev(E::Destroyed), ev(E::ShowAsked)},
     {cancel_warm_up_limit(), fx(K::StopWatchingPaints)}, S::Destroyed},
    {"destroyed while losing the focus, its timer stops", kPaletteOnWayland, kShownPalette,
     {ev(E::FocusWent), ev(E::Destroyed), focus_timer(false)}, {start_focus_timer(), cancel_focus_timer()},
     S::Destroyed},
};

TEST(PaletteLifecycle, EventSequencesGiveTheirEffects) {
    for (const auto& c : kCases) {
        // Names the row in a failure, which would otherwise point at the same loop line for each
        // of them.
        SCOPED_TRACE(c.name);
        // A new machine per row, so no state or pending timer leaks from one row into the next.
        PaletteLifecycle lifecycle(c.options);
        // The returned effects are dropped on purpose; other rows check them.
        for (const auto& event : c.setup) lifecycle.handle(event);
        std::vector<PaletteEffect> effects;
        for (const auto& event : c.events)
            for (auto& effect : lifecycle.handle(event)) effects.push_back(std::move(effect));
        // Order and number both count, so an extra cancel or a Show ahead of LeaveOffScreen fails
        // the row.
        EXPECT_EQ(effects, c.effects);
        // Needed besides the effects: a row with an empty list can still have moved to a wrong
        // state.
        EXPECT_EQ(lifecycle.state(), c.state);
    }
}

// Walks one window through WarmingUp, Shown, LosingFocus and Hidden; shown() must be true for the
// middle two.
TEST(PaletteLifecycle, OnlyAPaletteOnScreenCountsAsShown) {
    // The X11 options are needed here, because the others would skip the off-screen drawing that
    // the first check is about.
    PaletteLifecycle lifecycle(kPaletteOnX11);
    lifecycle.handle(ev(E::Built));
    EXPECT_FALSE(lifecycle.shown()) << "drawing off-screen is not being shown";
    lifecycle.handle(ev(E::ShowAsked));
    EXPECT_TRUE(lifecycle.shown());
    // Only starts the delay. The window is still on screen until the timer confirms the loss.
    lifecycle.handle(ev(E::FocusWent));
    EXPECT_TRUE(lifecycle.shown()) << "a focus-out not yet believed";
    // Not active at the end of the delay, so the palette hides, although no handler was ever set.
    lifecycle.handle(focus_timer(false));
    EXPECT_FALSE(lifecycle.shown());
}

}  // namespace
}  // namespace revlane
