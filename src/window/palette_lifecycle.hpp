#pragma once
// The life of a shell window, the palette's above all: its first drawing off-screen, its
// show and focus, the focus-out that must last before it is believed, its hide on focus
// loss and on close. A plain value with no GTK in it: the shell tells it what happened
// (`handle`) and performs the effects it answers with, its timers included, so a table
// of event sequences tests it without a clock or a display.
//
// Why did the palette hide? Every hide is a `Hide` effect made in palette_lifecycle.cpp
// and carries its reason, which the shell logs ("Window 'Main' hidden: ...").
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_shell.hpp"

namespace revlane {

enum class PaletteState {
    Hidden,
    WarmingUp,        // mapped off-screen, unable to take the focus, while its page loads
    WarmingUpFrames,  // the page has loaded; its two animation frames are on their way
    WarmingUpPaints,  // GTK paints the view once more before the window hides again
    Shown,
    LosingFocus,  // shown, and a focus-out came: believed if still inactive when the timer ends
    Destroyed,
};

enum class HideReason {
    FocusLost,         // inactive for the whole focus-loss delay after a focus-out
    CloseRequested,    // the user closed it (a palette hides instead of closing)
    PageAsked,         // its own page asked (`hideWindow`)
    ApplicationAsked,  // the application asked (sign-out, the setup window after a sign-in...)
    WarmUpDrawn,       // the off-screen first drawing is done
    WarmUpTimedOut,    // the page never loaded or drew: the off-screen drawing ends anyway
    ShownForReal,      // shown while drawing off-screen: it leaves off-screen to come back on screen
};

// The text the shell logs after "hidden: ".
std::string_view describe(HideReason reason);

enum class PaletteTimer { FocusLoss, WarmUpLimit };

struct PaletteEvent {
    enum class Kind {
        Built,        // created hidden, its page starting to load
        HandlerSet,   // the application set or cleared its event handler (`has_handler`)
        PageLoaded,   // its page finished loading
        FramesDrawn,  // the page ran two animation frames
        Painted,      // GTK painted the window's frame
        PaintsUnwatchable,  // there is no frame clock to watch the paints with
        ShowAsked,
        FocusAsked,
        HideAsked,  // `reason` says who asked
        FocusCame,
        FocusWent,
        TimerFired,   // `timer`; for FocusLoss, `window_active` says whether the window is active by then
        CloseAsked,   // the window manager's close (Alt+F4, the close button)
        Destroyed,
    };
    Kind kind;
    PaletteTimer timer = PaletteTimer::FocusLoss;
    bool window_active = false;
    bool has_handler = false;
    HideReason reason = HideReason::ApplicationAsked;
    // The activation token the show or focus request came with ("" for none), which a
    // compositor that prevents focus stealing wants before the window is mapped.
    std::string activation_token;
};

struct PaletteEffect {
    enum class Kind {
        MapOffScreen,    // map where no screen is, without the focus and past the window manager
        LeaveOffScreen,  // back to an ordinary window that takes the focus, where a palette first appears
        RequestFrames,   // ask the page for two animation frames, then report FramesDrawn
        WatchPaints,     // report each paint of the window's frame (Painted), and queue one
        RepaintOnce,
        StopWatchingPaints,
        Show,     // map the window for the user, with `activation_token`
        Present,  // raise it and give it the focus
        Hide,     // unmap it, for `reason`
        StartTimer,   // `timer`, ending after `delay_ms`: report TimerFired then
        CancelTimer,  // `timer`
        Report,       // tell the application's handler `report`
        LetClose,     // let the close go on: the window is destroyed
    };
    Kind kind;
    PaletteTimer timer = PaletteTimer::FocusLoss;
    unsigned delay_ms = 0;
    HideReason reason = HideReason::ApplicationAsked;
    WindowEvent report = WindowEvent::FocusLost;
    std::string activation_token;

    bool operator==(const PaletteEffect&) const = default;
};

// For test failures and debug lines.
std::string describe(const PaletteEffect& effect);

struct PaletteOptions {
    // A palette hides itself when it loses the focus and when it is asked to close; a
    // titled window only reports both to its handler, and closes without one.
    bool hides_itself = true;
    // Draws its page once off-screen before its first show, so that the show does not
    // wait for the first layout and compositing. Only where the program may place a
    // window where no screen is (X11); elsewhere the compositor places it, in sight.
    bool warms_up = false;
};

class PaletteLifecycle {
public:
    // Showing a window and grabbing a key both send a passing focus-out: a focus-out is
    // believed only when the window is still inactive this much later.
    static constexpr unsigned kFocusLossDelayMs = 100;
    // A page that never loads or draws (a stalled web process) ends the off-screen
    // drawing anyway; counted from the map, so loading on a busy machine fits in it.
    static constexpr unsigned kWarmUpLimitMs = 20000;
    // GTK paints the view this often after the page's frames before the window hides again.
    static constexpr int kWarmUpPaints = 2;

    explicit PaletteLifecycle(PaletteOptions options) : m_options(options) {}

    // The only way the state changes.
    std::vector<PaletteEffect> handle(const PaletteEvent& event);

    PaletteState state() const { return m_state; }
    // Mapped for the user (a window drawing off-screen is not).
    bool shown() const { return m_state == PaletteState::Shown || m_state == PaletteState::LosingFocus; }
    bool warming_up() const;

private:
    void end_warm_up(std::vector<PaletteEffect>& effects, HideReason reason, bool timer_running) const;
    void show(std::vector<PaletteEffect>& effects, const std::string& activation_token);
    void report(std::vector<PaletteEffect>& effects, WindowEvent event) const;

    PaletteOptions m_options;
    PaletteState m_state = PaletteState::Hidden;
    bool m_has_handler = false;
    bool m_warmed = false;
    int m_paints_left = 0;
};

}  // namespace revlane
