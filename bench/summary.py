"""The one table `make bench` ends with: the machine, then every figure beside the
reference measured in the same run, the ratio, and the budget where one is set
(PASS/OVER, printed, never asserted).

  summary.py --results FILE --log FILE
FILE of --results holds one JSON object per line ({"key", "value", ...}) written by the
desktop benchmarks; --log is everything the run printed, read for the figures of the
benchmarks that only print (the C++ benchmarks, the shortcut benchmark, the page's)."""
import argparse
import datetime
import json
import os
import re
import subprocess


def machine(results):
    cpu = "?"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        ram_gb = int(f.readline().split()[1]) / 1024 / 1024
    with open("/etc/debian_version") as f:
        debian = f.read().strip()
    webkit = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libwebkit2gtk-4.1-0"], capture_output=True,
                            text=True).stdout or "?"
    start, end = first(results, "load_start"), first(results, "load_end")
    return ("%s, %d cores, %.0f GB RAM, Debian %s, WebKitGTK %s; load average at start %s, at end %s; %s UTC%s" % (
        cpu, os.cpu_count(), ram_gb, debian, webkit, start["value"] if start else "?", end["value"] if end else "?",
        datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M"),
        "; quick mode (fewer samples)" if start and start.get("quick") else ""))


def first(results, key, **match):
    for r in results:
        if r["key"] == key and all(r.get(k) == v for k, v in match.items()):
            return r
    return None


def search(log, pattern):
    found = re.findall(pattern, log)
    return found[-1] if found else None


FRAME_MS = 16.7


class Table:
    def __init__(self):
        self.rows = []

    def add(self, figure, ours, reference="", ratio=None, budget=None, verdict=""):
        text_ratio = "" if ratio is None else "%.2fx" % ratio
        if budget is not None and ratio is not None:
            verdict = "%s (<= %s)" % ("PASS" if ratio <= budget[0] else "OVER", budget[1])
        self.rows.append((figure, ours, reference, text_ratio, verdict))

    def add_against_frame(self, figure, median, p99):
        """A latency in milliseconds whose budget is one 60 Hz frame at the median."""
        self.add(figure, "%.1f / %.1f ms" % (median, p99), "%.1f ms  one 60 Hz frame" % FRAME_MS, median / FRAME_MS,
                 (1.0, "1 frame"))

    def print(self):
        header = ("figure", "Revlane", "reference (same run)", "ratio", "budget")
        widths = [max(len(str(r[i])) for r in self.rows + [header]) for i in range(5)]
        line = "  ".join("%-" + str(w) + "s" for w in widths)
        print(line % header)
        print("  ".join("-" * w for w in widths))
        for row in self.rows:
            print(line % row)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--results", required=True)
    parser.add_argument("--log", required=True)
    opts = parser.parse_args()
    with open(opts.results) as f:
        results = [json.loads(line) for line in f if line.strip()]
    with open(opts.log, errors="replace") as f:
        log = f.read()
    table = Table()

    cold = first(results, "cold_start")
    if cold:
        table.add("cold start to palette ready (median of %d)" % cold.get("runs", 5), "%.2f s" % cold["value"],
                  "%.2f s  minimal GTK+WebKit program to first paint" % cold["floor"], cold["value"] / cold["floor"],
                  (1.1, "1.1x"))
    later = search(log, r"later presses, drawn \(openbox\)\s+median\s+([\d.]+) ms\s+p99\s+([\d.]+) ms")
    if later:
        table.add_against_frame("shortcut to the page's first drawing (test page, openbox), median / p99",
                                float(later[0]), float(later[1]))
    press = first(results, "press_to_drawn")
    if press:
        table.add_against_frame("shortcut to palette mapped and first drawn (XTest, XDamage), median / p99",
                                press["value"], press["p99"])
        if press.get("peer"):
            table.add("  the same, beside rofi bound through xbindkeys (missed %d / %d)" % (
                      press["missed"], press["peer_missed"]), "%.1f / %.1f ms" % (press["value"], press["p99"]),
                      "%.1f / %.1f ms  %s" % (press["peer"], press["peer_p99"], press["peer_name"]),
                      press["value"] / press["peer"])
    idle_press = first(results, "press_to_drawn_idle")
    if idle_press:
        table.add_against_frame("  the same, hidden %d s before each press (how a tray app is shown)" %
                                (idle_press["hidden_ms"] // 1000), idle_press["value"], idle_press["p99"])
    trip = first(results, "round_trip")
    if trip:
        table.add("page-bridge round trip (get_settings, mean)", "%.3f ms" % trip["value"],
                  "%.3f ms  bare message handler" % trip["floor"], trip["value"] / trip["floor"])
    fresh = first(results, "pss_before_shows")
    idle = first(results, "pss_idle_100")
    if fresh and idle:
        table.add("idle PSS, signed in, palette loaded and hidden, never shown", "%.0f MB" % fresh["value"],
                  "%.0f MB  minimal program, one small page shown" % idle["floor"], fresh["value"] / idle["floor"])
    if idle:
        table.add("idle PSS, palette hidden after 100 shows", "%.0f MB" % idle["value"],
                  "%.0f MB  minimal program, one small page shown" % idle["floor"], idle["value"] / idle["floor"],
                  (0.85, "0.85x"))
    three = first(results, "pss_three")
    if three:
        table.add("PSS with all three windows open", "%.0f MB" % three["value"],
                  "%.0f MB  minimal program, three windows" % three["floor"], three["value"] / three["floor"],
                  (1.0, "1.0x"))
    cpu = search(log, r"CPU time of the process per check: ([\d.]+) us")
    memory = search(log, r"resident memory: (\d+) KiB before, (\d+) KiB after \(([+-]?\d+) KiB\)")
    conns = search(log, r"requests served: (\d+), TCP connections used: (\d+)")
    if cpu:
        table.add("monitor: CPU per check (10,000 checks)", "%s us" % cpu)
    if memory:
        table.add("monitor: resident memory growth over 10,000 checks", "%s KiB" % memory[2])
    if conns:
        table.add("monitor: TCP connections for %s requests" % conns[0], conns[1])
    decode = search(log, r"BM_DecodeSearchPullRequest20\s+([\d.]+) (\w+)\s+([\d.]+) (\w+)")
    if decode:
        table.add("decode a 20-node search response, CPU (wall)", "%s %s (%s %s)" % (decode[2], decode[3], decode[0],
                                                                                   decode[1]))
    gh = first(results, "gh_peer")
    if gh:
        table.add("review-requested search, one-shot process, wall", "%.0f ms" % gh["value"],
                  "%.0f ms  gh %s (TLS front)" % (gh["peer"], gh["gh"]), gh["value"] / gh["peer"])
        table.add("review-requested search, one-shot process, CPU", "%.0f ms" % gh["cpu"],
                  "%.0f ms  gh %s" % (gh["peer_cpu"], gh["gh"]), gh["cpu"] / gh["peer_cpu"])
        table.add("review-requested search in the running program", "%.2f ms" % gh["warm_ms"])
    keys = first(results, "keystroke_webkit")
    if keys:
        table.add_against_frame("keystroke to rendered list, %d entries, WebKit, median / p99" % keys["items"],
                                keys["value"], keys["p99"])
    chromium = search(log, r"to next frame\s+median ([\d.]+) ms, p99 ([\d.]+) ms")
    if chromium:
        table.add("keystroke to rendered list, ~1,000 entries, Chromium", "%s / %s ms" % chromium)
    wake = first(results, "idle_wakeups")
    if wake:
        table.add("idle wake-ups, palette hidden, monitor stopped, the %d s after use" % wake["seconds"],
                  str(wake["value"]))
        if "settled" in wake:
            table.add("idle wake-ups, palette hidden, monitor stopped, the next %d s" % wake["seconds"],
                      str(wake["settled"]), verdict="%s (none)" % ("PASS" if wake["settled"] == 0 else "OVER"))
    cycles = first(results, "cycles")
    if cycles:
        table.add("show -> type -> hide cycles that never drew", "%d of %d" % (cycles["missed"], cycles["value"]),
                  "%.0f ms per cycle; without the focus after 10 s: %d" % (cycles["ms_per_cycle"],
                                                                          cycles.get("unfocused", 0)))
    soak = [r for r in results if r["key"] == "pss_after_cycles"]
    if len(soak) > 1:
        last = max(soak, key=lambda r: r["cycles"])
        table.add("PSS after 100 / %d cycles" % last["cycles"],
                  "%.0f / %.0f MB" % (first(results, "pss_after_cycles", cycles=100)["value"], last["value"]))
    js = search(log, r"JS\s+([\d.]+) kB raw, ([\d.]+) kB gzip")
    css = search(log, r"CSS\s+([\d.]+) kB raw, ([\d.]+) kB gzip")
    if js and css:
        table.add("UI bundle loaded by index.html (JS + CSS), gzip", "%.1f kB" % (float(js[1]) + float(css[1])),
                  "raw %.1f kB" % (float(js[0]) + float(css[0])))

    print()
    print("Revlane figures on %s" % machine(results))
    table.print()
    parts = [r for r in results if r["key"] == "part"]
    if parts:
        print("time per part: " + ", ".join("%s %d s (load %s)" % (r["part"], r["value"], r["load"]) for r in parts) +
              "; total %d s" % sum(r["value"] for r in parts))


if __name__ == "__main__":
    main()
