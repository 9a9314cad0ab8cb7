"""Shortcut-to-visible latency and second launch-to-visible latency of the real program
on Xvfb. Prints figures; asserts nothing.

A press is sent with XTest by one long-running helper (no process start inside the
measured time); it also reports when the palette's X window is mapped. "Drawn" is the
task after the page's first animation frame since it became visible, as the program
writes it on its standard output: the rendering update that ran that frame has painted
the page by then, not only mapped the window. The page hides its window again after
each report, so every press shows a hidden palette."""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "desktop"))
import desktop_harness  # noqa: E402
from desktop_harness import App, Display, Session, clear_token, start_keyring, stop, store_token, wait_until  # noqa: E402

# Added to the test page: report each show's first drawing, then hide again. A task
# queued from an animation frame runs once that frame's rendering update has painted,
# as the keystroke benchmark times a key.
PROBE = """
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState !== 'visible') return;
  requestAnimationFrame(() => setTimeout(() => {
    console.log('REVLANE-TEST ' + JSON.stringify({kind: 'frame', at: performance.now()}));
    setTimeout(() => window.revlane.hideWindow(), 30);
  }, 0));
});
"""
WARMED = "drew its page once"


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]


def figures(name, values):
    if not values:
        print("%-56s no figures" % name, flush=True)
        return
    ms = [v * 1000 for v in values]
    print("%-56s median %7.1f ms   p99 %7.1f ms   min %7.1f ms   (n=%d)" %
          (name, statistics.median(ms), percentile(ms, 99), min(ms), len(ms)), flush=True)


class Presser:
    """The XTest helper, kept running for a whole run."""

    def __init__(self, helper, display):
        self.process = subprocess.Popen([helper], env=display.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)

    def ask(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def watch(self, window):
        self.ask("watch %d" % window)
        assert self.process.stdout.readline().strip() == "watching"

    def press(self, *keys, watching=False):
        """The time the press left, and the time the watched window was mapped (or None)."""
        self.ask("press " + " ".join(keys))
        sent = float(self.process.stdout.readline().split()[1])
        if not watching:
            return sent, None
        answer = self.process.stdout.readline().split()
        return sent, (float(answer[1]) if answer[0] == "mapped" else None)

    def close(self):
        self.process.stdin.close()
        stop(self.process)


class Run:
    def __init__(self, display, helper, executable=None):
        store_token()
        self.display = display
        self.session = Session(display)
        with open(os.path.join(self.session.ui_dir, "test-config.js"), "a") as f:
            f.write(PROBE)
        self.app = App(self.session, executable=executable)
        self.app.wait_report("done", view="palette", timeout=60)
        self.presser = Presser(helper, display)
        self.window = None
        self.mapped = []
        # The hidden palette draws itself once after start; the probe may end that
        # early by hiding it. Either way the first press finds it hidden again.
        self.warm_up = wait_until(lambda: any(WARMED in line for line in self.app.output()) or self.frames(),
                                  timeout=30)
        self.find_window()
        if self.window:
            wait_until(lambda: not self.display.is_viewable(self.window), timeout=10)

    def find_window(self):
        if self.window:
            return
        ids = self.display.window_ids("Revlane")
        if ids:
            self.window = ids[-1]
            self.presser.watch(self.window)

    def frames(self):
        return len(self.app.reports("frame"))

    def frame_after(self, before, start):
        try:
            self.app.wait_line('"kind":"frame"', count=before + 1, timeout=30)
        except AssertionError:
            # What the program did about it, for whoever looks into a show that never drew.
            story = [line for line in self.app.output() if "Hotkey ->" in line or "Window 'Main'" in line][-6:]
            raise AssertionError("no frame; the program's last words on it:\n    " + "\n    ".join(story))
        with self.app.cond:
            index = [i for i, line in enumerate(self.app.lines) if '"kind":"frame"' in line][before]
            return self.app.times[index] - start

    def hidden_again(self):
        if not wait_until(lambda: self.find_window() or self.window, timeout=10):
            raise AssertionError("no palette window")
        if not wait_until(lambda: not self.display.is_viewable(self.window), timeout=10):
            raise AssertionError("the palette did not hide")

    def press(self):
        """Seconds from the key press to the palette drawn."""
        before = self.frames()
        watching = self.window is not None
        sent, mapped = self.presser.press("Super_L", "g", watching=watching)
        if mapped:
            self.mapped.append(mapped - sent)
        elapsed = self.frame_after(before, sent)
        self.hidden_again()
        return elapsed

    def launch_again(self, executable=None):
        before = self.frames()
        start = time.monotonic()
        subprocess.run([executable or desktop_harness.APP], env=self.session.env(), capture_output=True, timeout=30)
        self.handed_over.append(time.monotonic() - start)
        elapsed = self.frame_after(before, start)
        self.hidden_again()
        return elapsed

    def close(self):
        self.presser.close()
        self.app.close()
        self.session.close()
        clear_token()


def samples(measure, n):
    """n measurements; a show that never drew is counted apart (and tells its story)."""
    out, missed = [], 0
    for _ in range(n):
        try:
            out.append(measure())
        except AssertionError as error:
            missed += 1
            if missed == 1:
                print("  a show that never drew: %s" % str(error), flush=True)
    if missed:
        print("  %d of %d shows never drew a frame within 30 s" % (missed, n), flush=True)
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True, help="the program as users start it")
    parser.add_argument("--press", required=True, help="the XTest helper")
    parser.add_argument("--full-app", help="the full program, for its own second launch (default: revlane-app "
                        "beside --app)")
    parser.add_argument("--presses", type=int, default=100)
    parser.add_argument("--launches", type=int, default=30)
    args = parser.parse_args()
    desktop_harness.APP = args.app
    full_app = args.full_app or os.path.join(os.path.dirname(args.app), "revlane-app")
    keyring = start_keyring()
    print("Shortcut and second launch to the palette drawn (test page, Xvfb, %d cores)" % os.cpu_count())
    try:
        for window_manager in (True, False):
            display = Display(window_manager=window_manager)
            label = "openbox" if window_manager else "no window manager"
            try:
                run = Run(display, args.press)
                try:
                    if not any(WARMED in line for line in run.app.output()) and not run.frames():
                        print("  (no off-screen first drawing seen after start)")
                    figures("first press after start, drawn (%s)" % label, [run.press()])
                    figures("first press after start, mapped (%s)" % label, run.mapped[:1])
                    run.mapped = []
                    figures("later presses, drawn (%s)" % label, samples(run.press, args.presses))
                    figures("later presses, mapped (%s)" % label, run.mapped)
                    if window_manager:
                        run.handed_over = []
                        figures("second launch, drawn (%s)" % label, samples(run.launch_again, args.launches))
                        figures("second launch, until it exits", run.handed_over)
                        if os.path.exists(full_app) and os.path.realpath(full_app) != os.path.realpath(args.app):
                            run.handed_over = []
                            figures("second launch of the full program, drawn",
                                    samples(lambda: run.launch_again(full_app), args.launches))
                            figures("second launch of the full program, until it exits", run.handed_over)
                finally:
                    run.close()
            finally:
                display.close()
    finally:
        subprocess.run(["rm", "-rf", keyring])


if __name__ == "__main__":
    main()
