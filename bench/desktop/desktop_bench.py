"""Desktop figures, ours beside the engine's floor, with and without WebKit's
accelerated compositing: cold start to the palette ready (the real page, signed in
against the GitHub stand-in, loaded and drawn once in the hidden palette) beside the
floor's start to its first paint, the JavaScript -> C++ -> JavaScript round trip of get_settings, and memory (PSS of
the program and all its WebKit processes). Prints figures; asserts nothing."""
import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "desktop"))
import desktop_harness  # noqa: E402
from desktop_harness import (App, Display, GithubStandin, NotificationServer, Session, clear_token,  # noqa: E402
                             start_keyring, store_token)

SETTLE = 1.5  # seconds after loading before memory is read
LOADED = "Window 'Main' loaded its page"
# The hidden palette has drawn its page once: the next show has nothing left to set up.
READY = "Window 'Main' drew its page once, hidden"


def descendants(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except (OSError, IndexError):
            pass
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo.extend(children.get(pid, []))
    return out


def pss_mb(root):
    total_kb, processes = 0, 0
    for pid in descendants(root):
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total_kb += int(line.split()[1])
                        processes += 1
        except OSError:
            pass
    return total_kb / 1024.0, processes


def web_processes(root):
    count = 0
    for pid in descendants(root):
        try:
            with open("/proc/%d/comm" % pid) as f:
                count += f.read().startswith("WebKitWebProces")
        except OSError:
            pass
    return count


def run_once(display, executable, args, needle, env, page_config=None, count=1, token=False, real_page=False):
    if token:
        store_token()
    session = Session(display, page_config=page_config, real_page=real_page)
    app = App(session, args=args, extra_env=env, executable=executable)
    try:
        seconds = app.seconds_until(needle, count=count, timeout=60)
        return app, session, seconds
    except Exception:
        app.close()
        session.close()
        raise


def measure(display, opts, env, runs):
    figures = {}
    # Cold start: a fresh HOME each run, so WebKit starts without caches.
    for name, executable, args, needle, ours in (
            ("ours", opts.app, [], READY, True),
            ("floor", opts.floor, ["--show"], "FLOOR-PAINTED", False)):
        starts, memory, loads = [], None, []
        for run in range(runs):
            clear_token()
            app, session, seconds = run_once(display, executable, args, needle, env, token=ours, real_page=ours)
            starts.append(seconds)
            if ours:
                loads.append(app.seconds_until(LOADED))
            if run == 0:
                time.sleep(SETTLE)
                memory = pss_mb(app.process.pid) + (web_processes(app.process.pid),)
            app.close()
            session.close()
        figures[name] = {"start": statistics.median(starts), "starts": starts, "hidden": memory,
                         "loaded": statistics.median(loads) if loads else None}

    # Round trip, measured in the page as the mean of batches of 1,000 sequential calls.
    clear_token()
    app, session, _ = run_once(display, opts.app, [], "REVLANE-TEST {\"kind\":\"bench\"", env,
                               page_config={"mode": "bench", "batches": 5}, token=True)
    figures["ours"]["round_trip"] = app.reports("bench")[0]["means"]
    app.close()
    session.close()
    app, session, _ = run_once(display, opts.floor, ["--round-trip"], "FLOOR-BENCH", env)
    line = app.wait_line("FLOOR-BENCH")
    figures["floor"]["round_trip"] = [float(x) for x in line.split("FLOOR-BENCH ", 1)[1].strip("[]").split(",")]
    app.close()
    session.close()

    # All three windows open and shown.
    for name, executable, args, needle, count in (
            ("ours", opts.all_windows, [], "loaded its page", 3),
            ("floor", opts.floor, ["--windows", "3", "--show"], "FLOOR-LOADED", 1)):
        app, session, _ = run_once(display, executable, args, needle, env, count=count)
        time.sleep(SETTLE)
        figures[name]["three"] = pss_mb(app.process.pid) + (web_processes(app.process.pid),)
        app.close()
        session.close()
    return figures


def report(mode, figures):
    ours, floor = figures["ours"], figures["floor"]
    print("\n== %s ==" % mode)
    print("%-46s %12s %12s %8s" % ("figure", "revlane", "floor", "ratio"))

    def row(label, a, b, unit, fmt="%.2f"):
        print("%-46s %12s %12s %8s" % (label, (fmt % a) + unit, (fmt % b) + unit, "%.2f" % (a / b if b else 0)))

    row("cold start to ready / first paint, median (s)", ours["start"], floor["start"], " s")
    print("    revlane's page loaded at %.2f s (median), drawn once hidden at %.2f s" % (ours["loaded"], ours["start"]))
    print("    runs: revlane %s, floor %s" % (["%.2f" % s for s in ours["starts"]],
                                              ["%.2f" % s for s in floor["starts"]]))
    a, b = statistics.mean(ours["round_trip"]), statistics.mean(floor["round_trip"])
    row("round trip get_settings, mean of 5x1000 (ms)", a, b, " ms", "%.3f")
    print("    batch means: revlane %s, floor %s" % (["%.3f" % m for m in ours["round_trip"]],
                                                     ["%.3f" % m for m in floor["round_trip"]]))
    row("PSS, palette loaded and hidden (MB)", ours["hidden"][0], floor["hidden"][0], " MB", "%.0f")
    row("PSS, three windows open (MB)", ours["three"][0], floor["three"][0], " MB", "%.0f")
    print("    processes (web processes): hidden revlane %d (%d), floor %d (%d); three revlane %d (%d), floor %d (%d)" % (
        ours["hidden"][1], ours["hidden"][2], floor["hidden"][1], floor["hidden"][2],
        ours["three"][1], ours["three"][2], floor["three"][1], floor["three"][2]))


def record(mode, figures):
    """Appends this mode's figures to the results file `make bench` collects, if any."""
    results = os.environ.get("REVLANE_BENCH_RESULTS")
    if not results:
        return
    import json
    ours, floor = figures["ours"], figures["floor"]
    with open(results, "a") as f:
        for key, a, b in (("cold_start", ours["start"], floor["start"]),
                          ("round_trip", statistics.mean(ours["round_trip"]), statistics.mean(floor["round_trip"])),
                          ("pss_hidden_fresh", ours["hidden"][0], floor["hidden"][0]),
                          ("pss_three_test_page", ours["three"][0], floor["three"][0])):
            f.write(json.dumps({"key": key, "value": a, "floor": b, "mode": mode, "runs": len(ours["starts"])}) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--all-windows", dest="all_windows", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--quick", action="store_true", help="WebKit's default compositing only")
    opts = parser.parse_args()
    desktop_harness.APP = opts.app
    keyring_home = start_keyring()
    display = Display(window_manager=True)
    # Signed in, the program asks the stand-in, never the network.
    standin = GithubStandin()
    # A desktop session has a notification server running.
    notifications = NotificationServer()
    modes = [("accelerated compositing (WebKit default)", {}),
             ("compositing off (WEBKIT_DISABLE_COMPOSITING_MODE=1)", {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"})]
    try:
        for mode, env in modes[:1] if opts.quick else modes:
            figures = measure(display, opts, dict(standin.env(), **env), opts.runs)
            report(mode, figures)
            record(mode, figures)
    finally:
        clear_token()
        notifications.close()
        standin.close()
        display.close()
        import shutil
        shutil.rmtree(keyring_home, ignore_errors=True)


if __name__ == "__main__":
    main()
