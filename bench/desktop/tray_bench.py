"""How Revlane lives as a tray app, on Xvfb with the real page against the GitHub
stand-in, beside the engine's floor (a minimal GTK + WebKitGTK program showing one
small page with the engine's default settings). Prints figures; asserts nothing.

  show -> type -> hide cycles: the shortcut pressed through XTest, three letters typed,
      Escape twice; a cycle "drew" when the page saw its second animation frame after
      becoming visible. Memory (PSS of the program and all its WebKit processes) after
      100 cycles and after the last one.
  keystroke to rendered list: on the home page with 1,000 entries (500 pull requests,
      500 repositories from the stand-in), in the real WebKit view, from the key's
      event to the frame after the list changed.
  idle wake-ups: with the palette hidden and the monitor stopped, the voluntary context
      switches of every thread of the program and its WebKit processes over a window of time.
  all three windows open: PSS beside the floor with three windows shown.
  shortcut to visible: XTest press to the palette mapped and drawn (XDamage), with the
      presses in quick succession and after the palette was hidden for 12 s.

With --results FILE, each figure is also appended there as one JSON line."""
import argparse
import contextlib
import copy
import json
import os
import shutil
import statistics
import subprocess
import sys
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
import desktop_harness  # noqa: E402
from desktop_harness import (App, Display, GithubStandin, Session, clear_token, start_keyring,  # noqa: E402
                             store_token, wait_until)
from desktop_bench import descendants, pss_mb  # noqa: E402

FIXTURES = os.path.join(ROOT, "tools", "github-standin", "fixtures", "graphql")
SETTLE = 2.0
# WebKit drops the last drawing of a view hidden for 10 s; the show after that waits
# for the page to be drawn anew. A tray app is mostly shown from there.
IDLE_HIDDEN_MS = 12000

# Loaded after the page's own scripts: reports each show's drawn frame, each
# keystroke's rendered list, and stops the monitor on F12 (a key the palette ignores).
PROBE = r"""
(() => {
  const report = (o) => console.log('REVLANE-TEST ' + JSON.stringify(o));
  let pressedAt = null;
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState !== 'visible') {
      pressedAt = null;
      return;
    }
    requestAnimationFrame(() => requestAnimationFrame(() => report({kind: 'frame'})));
  });
  window.addEventListener('keydown', (event) => {
    if (event.key === 'F12') {
      window.revlane.invoke('stop_monitoring', {}).then(() => report({kind: 'stopped'}),
        (error) => report({kind: 'stopped', error: String(error)}));
      return;
    }
    if (event.key.length === 1 || event.key === 'Backspace' || event.key === 'Escape') pressedAt = performance.now();
  }, true);
  // Only the rows in view are in the document; every option carries the number
  // of entries the list has.
  const entries = () => Number(document.querySelector('[role="option"]')?.getAttribute('aria-setsize') ?? 0);
  let observed = null;
  const watch = () => {
    const list = document.querySelector('[role="listbox"]');
    if (!list || list === observed) return;
    observed = list;
    new MutationObserver(() => {
      if (pressedAt === null) return;
      const start = pressedAt;
      pressedAt = null;
      const commit = performance.now() - start;
      requestAnimationFrame(() => setTimeout(() => report({kind: 'key', commit, frame: performance.now() - start,
        items: entries()}), 0));
    }).observe(list, {subtree: true, childList: true, attributes: true, characterData: true});
  };
  let ready = false;
  new MutationObserver(() => {
    watch();
    if (!ready && entries() >= READY_ITEMS) {
      ready = true;
      report({kind: 'ready', items: entries()});
    }
  }).observe(document, {subtree: true, childList: true});
})();
"""


def record(results, key, value, **extra):
    if results:
        with open(results, "a") as f:
            f.write(json.dumps(dict(key=key, value=value, **extra)) + "\n")


def thousand_entries():
    """The home page's answer with 500 pull requests and 500 repositories."""
    with open(os.path.join(FIXTURES, "Homepage.json")) as f:
        answer = json.load(f)
    viewer = answer["data"]["viewer"]
    pulls, repos = viewer["pullRequests"]["nodes"], viewer["topRepositories"]["nodes"]
    words = ["fix cache", "add queue", "speed up", "refactor tree", "project", "docs", "retry", "parser"]
    many_pulls, many_repos = [], []
    for i in range(500):
        pull = copy.deepcopy(pulls[i % len(pulls)])
        pull.update(id="PR_bench%d" % i, number=1000 + i, title="%s %d" % (words[i % len(words)], i))
        pull["url"] = pull["url"].rsplit("/", 1)[0] + "/%d" % (1000 + i)
        many_pulls.append(pull)
        repo = copy.deepcopy(repos[i % len(repos)])
        repo.update(id="R_bench%d" % i, name="project-%d" % i,
                    url="https://github.com/%s/project-%d" % (repo["owner"]["login"], i))
        many_repos.append(repo)
    viewer["pullRequests"]["nodes"] = many_pulls
    viewer["topRepositories"]["nodes"] = many_repos
    return answer


def real_page_with_probe(session, ready_items):
    """The program's own built page, with the probe loaded after its scripts; it reports
    "ready" once the home page shows `ready_items` entries."""
    dist = os.path.join(ROOT, "ui", "dist")
    target = os.path.join(session.home, "page")
    shutil.copytree(dist, target)
    with open(os.path.join(target, "bench-probe.js"), "w") as f:
        f.write(PROBE.replace("READY_ITEMS", str(ready_items)))
    index = os.path.join(target, "index.html")
    with open(index) as f:
        html = f.read()
    with open(index, "w") as f:
        f.write(html.replace("</body>", '<script src="/bench-probe.js"></script></body>'))
    session.ui_dir = target


def switches(pids):
    """Voluntary context switches of every thread of these processes, by thread: a thread
    switches voluntarily each time it goes back to sleep, so each one is one wake-up."""
    out = {}
    for pid in pids:
        try:
            with open("/proc/%d/comm" % pid) as f:
                process = f.read().strip()
            tasks = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue
        for tid in tasks:
            try:
                with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                    thread = f.read().strip()
                with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
                    count = next(int(line.split(":", 1)[1]) for line in f if line.startswith("voluntary_ctxt_switches"))
            except (OSError, StopIteration):
                continue
            out[(pid, tid)] = (process, thread, count)
    return out


def wakeups_between(first, second):
    """Wake-ups by process and thread name; a thread started in between counts whole.
    Threads left unnamed carry their process's name, so they are told apart by id."""
    out = {}
    for key, (process, thread, count) in second.items():
        woke = count - first.get(key, (process, thread, 0))[2]
        if woke > 0:
            name = thread if thread != process[:15] else "%s (thread %s)" % (thread, key[1])
            out[(process, name)] = out.get((process, name), 0) + woke
    return out


def x(display, *argv):
    subprocess.run(list(argv), env=display.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)


class Tray:
    def __init__(self, display, standin, extra_env, ready_items=1):
        store_token()
        self.display = display
        self.session = Session(display)
        real_page_with_probe(self.session, ready_items)
        env = dict(standin.env())
        env.update(extra_env)
        self.app = App(self.session, extra_env=env)
        self.app.wait_report("ready", timeout=120)
        self.window = None
        self.misses = []
        # Shows whose window did not get the focus within 10 s, and Escapes sent again
        # because the palette was still shown 2 s after one.
        self.unfocused = 0
        self.extra_escapes = 0

    def story(self, since):
        """What the program printed since the press and how its window stands, for a show
        that never drew."""
        said = [line for line in self.app.output()[since:] if "REVLANE-TEST" not in line][-12:]
        state = "no palette window"
        if self.window:
            info = self.display.x(["xwininfo", "-id", str(self.window)])
            state = " ".join(line.strip() for line in info.splitlines() if "Map State" in line or "Absolute" in line)
            state += " " + self.display.x(["xprop", "-id", str(self.window), "_NET_WM_STATE", "WM_STATE"]).replace(
                "\n", " ")
            state += " active window %s" % self.display.active_window()
        return "window: %s\n      program: %s" % (state, "\n               ".join(said) or "(nothing)")

    def count(self, kind):
        return len(self.app.reports(kind))

    def cycle(self, keys="add"):
        """One show -> type -> hide; True when the show drew a frame."""
        frames = self.count("frame")
        lines = len(self.app.output())
        sent = time.monotonic()
        x(self.display, "xdotool", "key", "super+g")
        drew = bool(wait_until(lambda: self.count("frame") > frames, timeout=10, interval=0.01))
        self.find_window()
        if not drew:
            self.misses.append(self.story(lines))
        # Keys go to the window with the focus, which the window manager hands over after
        # the map: typed earlier, they would go elsewhere and leave the palette shown, so
        # that the next press would show nothing and count as a show that never drew.
        if self.window and not self.has_focus(timeout=10):
            self.unfocused += 1
        typed = self.count("key")
        for key in keys:
            x(self.display, "xdotool", "key", key)
            typed += 1
            wait_until(lambda: self.count("key") >= typed, timeout=1, interval=0.01)
        x(self.display, "xdotool", "key", "Escape")
        wait_until(lambda: self.count("key") >= typed + 1, timeout=5, interval=0.01)
        for attempt in range(5):
            x(self.display, "xdotool", "key", "Escape")
            if not self.window or wait_until(lambda: not self.display.is_viewable(self.window), timeout=2):
                break
            self.extra_escapes += 1
        if not drew:
            # Whether the program heard the press late (a stalled main loop) or never.
            heard = wait_until(lambda: self.first_line_after(lines, "Hotkey -> cmd+G pressed"), timeout=10)
            self.misses[-1] += "\n      the press reached the program %s" % (
                "%.1f s after it was sent" % (heard - sent) if heard else "not at all (waited 20 s and more)")
        return drew

    def find_window(self):
        """The palette's window, once it has been mapped."""
        if not self.window:
            ids = self.display.window_ids("Revlane")
            self.window = ids[-1] if ids else None
        return self.window

    def has_focus(self, timeout):
        """Whether the palette's window has the focus within `timeout` seconds."""
        return bool(wait_until(lambda: self.display.active_window() == self.window, timeout=timeout))

    def first_line_after(self, index, needle):
        """The reader's time of the first line with `needle` after line `index`, or None."""
        with self.app.cond:
            for line, at in zip(self.app.lines[index:], self.app.times[index:]):
                if needle in line:
                    return at
        return None

    def stop_monitor(self):
        x(self.display, "xdotool", "key", "super+g")
        wait_until(lambda: self.window and self.display.is_viewable(self.window), timeout=10)
        x(self.display, "xdotool", "key", "F12")
        self.app.wait_report("stopped", timeout=20)
        x(self.display, "xdotool", "key", "Escape")
        wait_until(lambda: not self.display.is_viewable(self.window), timeout=10)

    def close(self):
        self.app.close()
        self.session.close()
        clear_token()


@contextlib.contextmanager
def thousand_entry_palette(display, standin, extra_env):
    """The palette shown on its home page with 1,000 entries; yields its Tray."""
    script = {"match": {"operationName": "Homepage"}, "body": thousand_entries(), "repeat": True}
    request = urllib.request.Request(standin.url + "/__standin/script", data=json.dumps(script).encode(),
                                     headers={"Content-Type": "application/json"}, method="POST")
    urllib.request.urlopen(request, timeout=10).read()
    tray = Tray(display, standin, extra_env, ready_items=1000)
    try:
        x(display, "xdotool", "key", "super+g")
        tray.app.wait_report("frame", timeout=60)
        # Typed before the window manager hands the palette the focus, the first key would
        # go elsewhere, and every later key would be counted as the one before it.
        if not tray.find_window() or not tray.has_focus(timeout=30):
            raise AssertionError("the palette never got the focus; %s" % tray.story(0))
        yield tray
    finally:
        tray.close()


def type_rounds(display, tray, rounds):
    """Letters that narrow the list and Backspaces that widen it again, each key waited
    for until the page reported it; returns the keystroke reports."""
    typed = 0
    for _ in range(rounds):
        for key in ("f", "i", "x", "BackSpace", "BackSpace", "BackSpace"):
            x(display, "xdotool", "key", key)
            typed += 1
            if not wait_until(lambda: tray.count("key") >= typed, timeout=60, interval=0.01):
                raise AssertionError("the page reported no keystroke for key %d (%s); %s" % (typed, key, tray.story(0)))
    return tray.app.reports("key")


def thousand_keystrokes(display, standin, extra_env, rounds):
    """Keystroke reports on the home page with 1,000 entries."""
    with thousand_entry_palette(display, standin, extra_env) as tray:
        return type_rounds(display, tray, rounds)


def settled_pss(display, executable, needle, args=(), extra_env=None, count=1, real_page=False):
    """PSS of a program and its WebKit processes a while after `needle` was printed."""
    session = Session(display, real_page=real_page)
    app = App(session, args=args, extra_env=extra_env, executable=executable)
    try:
        app.wait_line(needle, count=count, timeout=90)
        time.sleep(SETTLE)
        return pss_mb(app.process.pid)[0]
    finally:
        app.close()
        session.close()


def floor_pss(display, floor, args):
    return settled_pss(display, floor, "FLOOR-LOADED", args=args)


def all_windows_pss(display, executable, extra_env):
    return settled_pss(display, executable, "loaded its page", extra_env=extra_env, count=3, real_page=True)


def press_to_drawn(display, tool, presses, hidden_ms=0):
    """Median and p99 of key press (XTest) to the window mapped and drawn, and misses;
    the window stays hidden at least `hidden_ms` before each press."""
    out = subprocess.run([tool, "--presses", str(presses + 1), "--hidden-ms", str(hidden_ms)], env=display.env(),
                         capture_output=True, text=True, timeout=presses * (15 + hidden_ms / 1000) + 60).stdout
    samples = [float(line.split()[3]) for line in out.splitlines() if line.startswith("map ")][1:]  # the first warms
    missed = out.count("missed")
    if not samples:
        return None, None, missed
    return statistics.median(samples), stats(samples)[1], missed


def launcher_peer(display, tool, presses):
    """rofi bound to the same shortcut through xbindkeys, as a desktop would launch it."""
    rofi, xbindkeys = shutil.which("rofi"), shutil.which("xbindkeys")
    if not rofi or not xbindkeys:
        return None
    session = Session(display)
    config = os.path.join(session.home, "xbindkeysrc")
    with open(config, "w") as f:
        f.write('"%s -show drun"\n  Mod4 + g\n' % rofi)
    binder = subprocess.Popen([xbindkeys, "-n", "-f", config], env=session.env(), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        return press_to_drawn(display, tool, presses) + ("rofi %s" % version(rofi),)
    finally:
        desktop_harness.stop(binder)
        session.close()


def version(program):
    out = subprocess.run([program, "-version"], capture_output=True, text=True, timeout=10).stdout.split()
    return out[1] if len(out) > 1 else "?"


def stats(values):
    ordered = sorted(values)
    return statistics.median(ordered), ordered[min(len(ordered) - 1, int(round(0.99 * (len(ordered) - 1))))]


def verdict(ratio, budget):
    return "PASS" if ratio <= budget else "OVER"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--all-windows", dest="all_windows", required=True)
    parser.add_argument("--cycles", type=int, default=100)
    parser.add_argument("--idle-seconds", type=int, default=60)
    parser.add_argument("--results", default=os.environ.get("REVLANE_BENCH_RESULTS"))
    parser.add_argument("--press-to-drawn", dest="press_to_drawn", help="the XTest press-to-drawn tool, for the launcher peer")
    parser.add_argument("--presses", type=int, default=30)
    parser.add_argument("--idle-presses", dest="idle_presses", type=int, default=15,
                        help="presses after the palette was hidden longer than the engine keeps its last drawing")
    parser.add_argument("--keystrokes", type=int, default=12,
                        help="rounds of f, i, x and three Backspaces (six keys each)")
    parser.add_argument("--label", default="", help="a name for this run's engine settings, printed with it")
    opts = parser.parse_args()
    desktop_harness.APP = opts.app
    extra_env = {}
    if os.environ.get("REVLANE_ENGINE_DEFAULTS"):
        extra_env["REVLANE_ENGINE_DEFAULTS"] = os.environ["REVLANE_ENGINE_DEFAULTS"]
    label = opts.label or "engine settings: " + (extra_env.get("REVLANE_ENGINE_DEFAULTS") and
                                                 "defaults for " + extra_env["REVLANE_ENGINE_DEFAULTS"] or "ours")
    results = opts.results
    keyring = start_keyring()
    display = Display(window_manager=True)
    standin = GithubStandin()
    try:
        print("Tray life on Xvfb + openbox, real page against the stand-in (%s)" % label, flush=True)
        floor_one = floor_pss(display, opts.floor, ["--show"])
        peer = launcher_peer(display, opts.press_to_drawn, opts.presses) if opts.press_to_drawn else None
        tray = Tray(display, standin, extra_env)
        try:
            time.sleep(SETTLE)
            before_shows = pss_mb(tray.app.process.pid)[0]
            ours = press_to_drawn(display, opts.press_to_drawn, opts.presses) if opts.press_to_drawn else None
            ours_idle = press_to_drawn(display, opts.press_to_drawn, opts.idle_presses, hidden_ms=IDLE_HIDDEN_MS) \
                if opts.press_to_drawn and opts.idle_presses else None
            missed, memory = 0, {}
            started = time.monotonic()
            for n in range(1, opts.cycles + 1):
                if not tray.cycle():
                    missed += 1
                    if missed <= 5:
                        print("  cycle %d never drew; %s" % (n, tray.misses[-1]), flush=True)
                if n % 10 == 0:
                    print("  %d cycles, %d never drew, %.0f s" % (n, missed, time.monotonic() - started), flush=True)
                if n in (100, opts.cycles):
                    time.sleep(SETTLE)
                    memory[n] = pss_mb(tray.app.process.pid)[0]
            seconds = time.monotonic() - started
            unfocused, extra_escapes = tray.unfocused, tray.extra_escapes

            tray.stop_monitor()
            time.sleep(SETTLE)
            # The first window follows use: the engines' garbage collectors still run
            # their timers down. The second is how the hidden program spends the day.
            pids = descendants(tray.app.process.pid)
            first = switches(pids)
            time.sleep(opts.idle_seconds)
            second = switches(pids)
            time.sleep(opts.idle_seconds)
            third = switches(pids)
            wakeups, settled = wakeups_between(first, second), wakeups_between(second, third)
        finally:
            tray.close()
        typing = thousand_keystrokes(display, standin, extra_env, opts.keystrokes)
        commit_median, commit_p99 = stats([k["commit"] for k in typing])
        frame_median, frame_p99 = stats([k["frame"] for k in typing])
        items = max(k["items"] for k in typing)
        floor_three = floor_pss(display, opts.floor, ["--windows", "3", "--show"])
        three = all_windows_pss(display, opts.all_windows, dict(standin.env(), **extra_env))

        idle = memory.get(100, memory[opts.cycles])
        print("%-62s %10s %10s %7s" % ("figure", "revlane", "floor", "ratio"))

        def row(name, ours, floor, budget=None, unit=" MB"):
            ratio = ours / floor if floor else 0
            mark = "" if budget is None else "  budget %.2fx %s" % (budget, verdict(ratio, budget))
            print("%-62s %10s %10s %6.2fx%s" % (name, "%.0f%s" % (ours, unit), "%.0f%s" % (floor, unit), ratio, mark),
                  flush=True)

        print("%-62s %10.0f MB" % ("PSS signed in, palette loaded and hidden, before any show", before_shows))
        row("PSS hidden after %d shows (idle budget)" % min(100, opts.cycles), idle, floor_one, 0.85)
        if opts.cycles > 100:
            row("PSS hidden after %d shows" % opts.cycles, memory[opts.cycles], floor_one)
            print("  growth from 100 to %d cycles: %+.1f MB" % (opts.cycles, memory[opts.cycles] - memory[100]))
        row("PSS with all three windows open", three, floor_three, 1.0)
        print("%-62s %d of %d (%.0f ms per cycle); without the focus after 10 s: %d; Escapes repeated: %d" % (
            "show -> type -> hide cycles that never drew", missed, opts.cycles, seconds * 1000 / opts.cycles,
            unfocused, extra_escapes))
        print("%-62s median %.1f ms, p99 %.1f ms (DOM: median %.1f, p99 %.1f; %d keys, %d entries)" % (
            "keystroke to rendered list, real WebKit view", frame_median, frame_p99, commit_median, commit_p99,
            len(typing), items))
        print("    budget one frame (16.7 ms) at the median: %s" % verdict(frame_median, 16.7))
        if ours and ours[0]:
            line = "median %.1f ms, p99 %.1f ms, missed %d" % ours
            if peer and peer[0]:
                line += "; %s median %.1f ms, p99 %.1f ms, missed %d; ratio %.2fx" % (
                    peer[3], peer[0], peer[1], peer[2], ours[0] / peer[0])
            print("%-62s %s" % ("shortcut (XTest) to window mapped and drawn", line))
            record(results, "press_to_drawn", ours[0], p99=ours[1], missed=ours[2],
                   peer=peer[0] if peer else None, peer_p99=peer[1] if peer else None,
                   peer_missed=peer[2] if peer else None, peer_name=peer[3] if peer else None, settings=label)
        elif ours:
            print("%-62s no figures (missed %d)" % ("shortcut (XTest) to window mapped and drawn", ours[2]))
        if ours_idle:
            title = "the same, hidden %d s before each press" % (IDLE_HIDDEN_MS // 1000)
            if ours_idle[0]:
                print("%-62s median %.1f ms, p99 %.1f ms, missed %d" % ((title,) + ours_idle))
                record(results, "press_to_drawn_idle", ours_idle[0], p99=ours_idle[1], missed=ours_idle[2],
                       hidden_ms=IDLE_HIDDEN_MS, presses=opts.idle_presses, settings=label)
            else:
                print("%-62s no figures (missed %d)" % (title, ours_idle[2]))
        for title, counted in (("the first %d s after use" % opts.idle_seconds, wakeups),
                               ("the next %d s" % opts.idle_seconds, settled)):
            print("%-62s %d" % ("idle wake-ups (voluntary switches), palette hidden, monitor off, " + title,
                                sum(counted.values())))
            for (process, thread), count in sorted(counted.items(), key=lambda kv: -kv[1]):
                print("    %-20s %-32s %d" % (process, thread, count))

        tag = {"settings": label}
        record(results, "pss_before_shows", before_shows, **tag)
        record(results, "pss_idle_100", idle, floor=floor_one, **tag)
        record(results, "pss_three", three, floor=floor_three, **tag)
        for n, value in memory.items():
            record(results, "pss_after_cycles", value, cycles=n, **tag)
        record(results, "cycles", opts.cycles, missed=missed, ms_per_cycle=seconds * 1000 / opts.cycles,
               unfocused=unfocused, extra_escapes=extra_escapes, **tag)
        record(results, "keystroke_webkit", frame_median, p99=frame_p99, dom_median=commit_median, dom_p99=commit_p99,
               keys=len(typing), items=items, **tag)
        record(results, "idle_wakeups", sum(wakeups.values()), seconds=opts.idle_seconds,
               threads={"%s/%s" % k: v for k, v in wakeups.items()}, settled=sum(settled.values()),
               settled_threads={"%s/%s" % k: v for k, v in settled.items()}, **tag)
    finally:
        standin.close()
        display.close()
        clear_token()
        shutil.rmtree(keyring, ignore_errors=True)


if __name__ == "__main__":
    main()
