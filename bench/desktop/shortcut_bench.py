"""Shortcut-to-visible latency and second launch-to-visible latency of the real program
on Xvfb. Prints figures; asserts nothing.

A press is sent with XTest (xdotool); "visible" is the page's second animation frame
after it became visible, reported on the program's standard output (so it includes the
frame being drawn, not only the window being mapped). The page hides its window again
after each report, so every press shows a hidden palette."""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "desktop"))
import desktop_harness  # noqa: E402
from desktop_harness import App, Display, Session, clear_token, start_keyring, store_token, wait_until  # noqa: E402

# Added to the test page: report the second frame after each show, then hide again.
PROBE = """
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState !== 'visible') return;
  requestAnimationFrame(() => requestAnimationFrame(() => {
    console.log('REVLANE-TEST ' + JSON.stringify({kind: 'frame', at: performance.now()}));
    setTimeout(() => window.revlane.hideWindow(), 30);
  }));
});
"""


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]


def figures(name, values):
    ms = [v * 1000 for v in values]
    print("%-52s median %7.1f ms   p99 %7.1f ms   min %7.1f ms   (n=%d)" %
          (name, statistics.median(ms), percentile(ms, 99), min(ms), len(ms)), flush=True)


class Run:
    def __init__(self, display, compositing=True):
        store_token()
        self.display = display
        self.session = Session(display)
        with open(os.path.join(self.session.ui_dir, "test-config.js"), "a") as f:
            f.write(PROBE)
        env = {} if compositing else {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}
        self.app = App(self.session, extra_env=env)
        self.app.wait_report("done", view="palette", timeout=60)
        self.window = None

    def frames(self):
        return len(self.app.reports("frame"))

    def shown_by(self, action):
        """Seconds from the action to the next drawn frame of the palette, and its hiding."""
        before = self.frames()
        start = time.monotonic()
        action()
        self.app.wait_line('"kind":"frame"', count=before + 1, timeout=30)
        with self.app.cond:
            index = [i for i, line in enumerate(self.app.lines) if '"kind":"frame"' in line][before]
            elapsed = self.app.times[index] - start
        if not self.window:
            self.window = self.display.window_ids("Revlane")[-1]
        window = self.window
        wait_until(lambda: not self.display.is_viewable(window), timeout=10)
        return elapsed

    def press(self):
        return self.shown_by(lambda: subprocess.run(["xdotool", "key", "super+g"], env=self.display.env()))

    def launch_again(self):
        return self.shown_by(lambda: self.app.launch_again())

    def close(self):
        self.app.close()
        self.session.close()
        clear_token()


def samples(measure, n):
    """n measurements; a show that never drew (the press met the palette still hiding) is counted apart."""
    out, missed = [], 0
    for _ in range(n):
        try:
            out.append(measure())
        except AssertionError:
            missed += 1
    if missed:
        print("  %d of %d shows never drew a frame within 30 s" % (missed, n), flush=True)
    return out


def xdotool_cost(display, n=20):
    """What spawning xdotool itself costs, included in every press figure."""
    times = []
    for _ in range(n):
        start = time.monotonic()
        subprocess.run(["xdotool", "key", "F20"], env=display.env())
        times.append(time.monotonic() - start)
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--presses", type=int, default=100)
    parser.add_argument("--launches", type=int, default=30)
    args = parser.parse_args()
    desktop_harness.APP = args.app
    keyring = start_keyring()
    print("Shortcut and second launch to the palette drawn (test page, Xvfb, %d cores)" % os.cpu_count())
    try:
        for window_manager in (True, False):
            display = Display(window_manager=window_manager)
            label = "openbox" if window_manager else "no window manager"
            try:
                figures("xdotool spawn alone (%s)" % label, xdotool_cost(display))
                run = Run(display)
                try:
                    figures("first press after start (%s)" % label, [run.press()])
                    figures("later presses (%s)" % label, samples(run.press, args.presses))
                    if window_manager:
                        figures("second launch (%s)" % label, samples(run.launch_again, args.launches))
                finally:
                    run.close()
            finally:
                display.close()
    finally:
        subprocess.run(["rm", "-rf", keyring])


if __name__ == "__main__":
    main()
