"""Where the tray app's idle memory goes, engine setting by engine setting: each named
environment is run in turn (the order rotated every round, so that the machine's load
falls on all alike), beside the floor program shown and hidden the same number of times.
Prints, for each run, the PSS of every process split into shared libraries, other files
and anonymous memory, before any show and after the cycles; optionally the keystroke
figure of the same environment. Asserts nothing.

  memory_ab.py --app build/bin/revlane --floor build/bin/revlane-webkit-floor \\
      --config ours= --config nodfg=JSC_useDFGJIT=0,JSC_useFTLJIT=0 --mode cycle --cycles 100

Modes: "cycle" is show -> type three letters -> hide (as tray_bench.py); "show" is show ->
hide with nothing typed; "type" is one show, the cycles' typing (three letters, three
Backspaces each) and one hide."""
import argparse
import os
import shutil
import sys
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "desktop"))
import desktop_harness  # noqa: E402
from desktop_bench import descendants  # noqa: E402
from desktop_harness import App, Display, GithubStandin, Session, clear_token, start_keyring, wait_until  # noqa: E402
from tray_bench import SETTLE, Tray, stats, thousand_entry_palette, type_rounds, x  # noqa: E402

# The release step runs 1 s after the last hide; the figures are read after it.
AFTER_HIDE = SETTLE + 1.0


def kind_of(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            comm = f.read().strip()
    except OSError:
        return None
    if comm.startswith("WebKitWebProces"):
        return "web"
    if comm.startswith("WebKitNetworkPr"):
        return "network"
    return "ui"


# The software GL stack (Mesa's llvmpipe and what it loads): mapped only by a process
# that sets up GL, and the largest libraries of all.
GL_LIBRARIES = ("libLLVM", "/dri/", "libz3", "libGLX", "libEGL", "libgbm", "libglapi", "libGLdispatch", "libsensors",
                "libdrm", "libelf", "libedit")


def breakdown(root):
    """{process kind: {"gl", "libs", "files", "anon"}} in MB of PSS."""
    out = {}
    for pid in descendants(root):
        kind = kind_of(pid)
        if not kind:
            continue
        parts = out.setdefault(kind, {"gl": 0.0, "libs": 0.0, "files": 0.0, "anon": 0.0})
        group = "anon"
        try:
            with open("/proc/%d/smaps" % pid) as f:
                for line in f:
                    fields = line.split()
                    if not fields:
                        continue
                    if not fields[0].endswith(":"):  # a mapping's header line
                        path = fields[5] if len(fields) > 5 else ""
                        if any(name in path for name in GL_LIBRARIES):
                            group = "gl"
                        elif ".so" in os.path.basename(path):
                            group = "libs"
                        elif path.startswith("/") and not path.startswith("/memfd:"):
                            group = "files"
                        else:
                            group = "anon"
                    elif fields[0] == "Pss:":
                        parts[group] += int(fields[1]) / 1024.0
        except OSError:
            pass
    return out


def total(parts):
    return sum(sum(p.values()) for p in parts.values())


def describe(parts):
    line = "total %6.1f" % total(parts)
    for kind in ("ui", "web", "network"):
        p = parts.get(kind)
        if p:
            line += " | %s gl %4.1f libs %5.1f files %4.1f anon %5.1f" % (kind, p["gl"], p["libs"], p["files"], p["anon"])
    return line


def show_and_hide(tray):
    frames = tray.count("frame")
    x(tray.display, "xdotool", "key", "super+g")
    wait_until(lambda: tray.count("frame") > frames, timeout=10, interval=0.01)
    tray.find_window()
    tray.has_focus(timeout=10)


def hide(tray):
    for _ in range(5):
        x(tray.display, "xdotool", "key", "Escape")
        if not tray.window or wait_until(lambda: not tray.display.is_viewable(tray.window), timeout=2):
            return


def type_round(tray):
    for key in ("a", "d", "d", "BackSpace", "BackSpace", "BackSpace"):
        typed = tray.count("key")
        x(tray.display, "xdotool", "key", key)
        wait_until(lambda: tray.count("key") > typed, timeout=1, interval=0.01)


def run_tray(display, standin, env, mode, cycles):
    tray = Tray(display, standin, env)
    try:
        time.sleep(SETTLE)
        before = breakdown(tray.app.process.pid)
        started = time.monotonic()
        if mode == "cycle":
            for _ in range(cycles):
                tray.cycle()
        elif mode == "show":
            for _ in range(cycles):
                show_and_hide(tray)
                hide(tray)
        else:
            show_and_hide(tray)
            for _ in range(cycles):
                type_round(tray)
            hide(tray)
        seconds = time.monotonic() - started
        time.sleep(AFTER_HIDE)
        return before, breakdown(tray.app.process.pid), seconds
    finally:
        tray.close()


def run_floor(display, floor, args, needle, env):
    session = Session(display)
    app = App(session, args=args, extra_env=env, executable=floor)
    try:
        app.wait_line(needle, timeout=300)
        time.sleep(AFTER_HIDE)
        return breakdown(app.process.pid)
    finally:
        app.close()
        session.close()


def cpu_seconds(root):
    """CPU time of the web process: its main thread (where a keystroke's script, layout and
    painting run) and all its threads. Less moved by the machine's load than wall time."""
    ticks = os.sysconf("SC_CLK_TCK")
    for pid in descendants(root):
        if kind_of(pid) != "web":
            continue
        main, every = 0, 0
        for tid in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            used = (int(fields[11]) + int(fields[12])) / ticks
            every += used
            if int(tid) == pid:
                main = used
        return main, every
    return 0.0, 0.0


def keystrokes(display, standin, env, rounds):
    """The 1,000-entry keystroke probe of tray_bench.py, with the web process's CPU time
    over the typing."""
    try:
        with thousand_entry_palette(display, standin, env) as tray:
            time.sleep(SETTLE)
            start = cpu_seconds(tray.app.process.pid)
            reports = type_rounds(display, tray, rounds)
            end = cpu_seconds(tray.app.process.pid)
            return reports, end[0] - start[0], end[1] - start[1]
    finally:
        # The 1,000 entries are scripted to repeat: the next run gets the usual page.
        urllib.request.urlopen(urllib.request.Request(standin.url + "/__standin/reset", data=b"{}", method="POST"),
                               timeout=10).read()


def parse_config(text):
    name, _, assignments = text.partition("=")
    env = {}
    for item in filter(None, assignments.split(",")):
        key, _, value = item.partition("=")
        env[key] = value
    return name, env


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--config", action="append", required=True,
                        help="NAME=VAR=VALUE,VAR=VALUE: an environment to run the app (and the floor) with")
    parser.add_argument("--mode", choices=("cycle", "show", "type"), default="cycle")
    parser.add_argument("--cycles", type=int, default=100)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--keystrokes", type=int, default=0, help="rounds of the 1,000-entry keystroke probe")
    parser.add_argument("--no-floor", dest="no_floor", action="store_true", help="only the app")
    parser.add_argument("--floor-env", dest="floor_env", action="store_true",
                        help="run the floor with each configuration's environment too")
    opts = parser.parse_args()
    desktop_harness.APP = opts.app
    configs = [parse_config(c) for c in opts.config]
    keyring = start_keyring()
    display = Display(window_manager=True)
    standin = GithubStandin()
    load = lambda: open("/proc/loadavg").read().split()[:3]  # noqa: E731
    try:
        print("mode %s, %d cycles, load %s" % (opts.mode, opts.cycles, " ".join(load())), flush=True)
        for round_ in range(opts.rounds):
            shift = round_ % len(configs)
            for name, env in configs[shift:] + configs[:shift]:
                floor_env = env if opts.floor_env else {}
                floor = None
                if not opts.no_floor:
                    floor = run_floor(display, opts.floor, ["--show"], "FLOOR-LOADED", floor_env)
                    print("  floor shown      %-10s %s" % (name if opts.floor_env else "", describe(floor)), flush=True)
                    floor_cycled = run_floor(display, opts.floor, ["--cycles", str(opts.cycles)], "FLOOR-CYCLED",
                                             floor_env)
                    print("  floor %3d cycles %-10s %s" % (opts.cycles, name if opts.floor_env else "",
                                                          describe(floor_cycled)), flush=True)
                before, after, seconds = run_tray(display, standin, env, opts.mode, opts.cycles)
                print("  %-10s before    %s" % (name, describe(before)), flush=True)
                print("  %-10s after %3d %s (%.0f ms a cycle;%s load %s)" % (
                    name, opts.cycles, describe(after), seconds * 1000 / max(1, opts.cycles),
                    " %.2fx the shown floor;" % (total(after) / total(floor)) if floor else "", " ".join(load())),
                    flush=True)
                if opts.keystrokes:
                    typing, main_cpu, all_cpu = keystrokes(display, standin, env, opts.keystrokes)
                    frame = stats([k["frame"] for k in typing])
                    commit = stats([k["commit"] for k in typing])
                    print("  %-10s keystroke median %.1f ms p99 %.1f ms (DOM %.1f / %.1f; %d keys); web process CPU "
                          "%.0f ms a key on its main thread, %.0f ms in all threads" % (
                              name, frame[0], frame[1], commit[0], commit[1], len(typing),
                              main_cpu * 1000 / len(typing), all_cpu * 1000 / len(typing)), flush=True)
    finally:
        standin.close()
        display.close()
        clear_token()
        shutil.rmtree(keyring, ignore_errors=True)


if __name__ == "__main__":
    main()
