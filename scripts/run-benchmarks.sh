#!/usr/bin/env bash
# Prints the figures of every benchmark; nothing here passes or fails on time.
#   run-benchmarks.sh           every figure with its full sample counts
#   run-benchmarks.sh --quick   the same figures from fewer samples, in a fraction of the time
#   run-benchmarks.sh --soak    the tray figures over 1,000 show -> type -> hide cycles
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mode=${1:-full}
quick=0
[[ "$mode" == "--quick" ]] && quick=1
home=$(mktemp -d /tmp/revlane-bench-home.XXXXXX)
# Every figure lands in one table at the end: the benchmarks append JSON lines to the
# results file, the others are read back from the log of this run.
results=$(mktemp /tmp/revlane-bench-results.XXXXXX)
log=$(mktemp /tmp/revlane-bench-log.XXXXXX)
trap 'rm -rf "$home" "$results" "$log"' EXIT
export REVLANE_BENCH_RESULTS=$results
load() { cut -d' ' -f1-3 /proc/loadavg; }
printf '{"key": "load_start", "value": "%s", "quick": %d}\n' "$(load)" "$quick" >> "$results"
exec > >(tee -a "$log") 2>&1
# Each desktop part runs on a private session bus that starts nothing on demand.
bus=(dbus-run-session --config-file="$root/tests/support/bus-without-services.conf" --)

# Runs one part, then notes how long it took and the load average after it.
part() {
  local name=$1
  shift
  echo "=== $name"
  local started=$SECONDS
  HOME="$home" "$@"
  printf '{"key": "part", "part": "%s", "value": %d, "load": "%s"}\n' "$name" $((SECONDS - started)) "$(load)" \
    >> "$results"
}

tray_bench() {
  part tray "${bus[@]}" /usr/bin/python3 bench/desktop/tray_bench.py --app build/bin/revlane \
    --floor build/bin/revlane-webkit-floor --all-windows build/bin/revlane-bench-all-windows \
    --press-to-drawn build/bin/revlane-press-to-drawn "$@"
}
finish() {
  printf '{"key": "load_end", "value": "%s"}\n' "$(load)" >> "$results"
  /usr/bin/python3 bench/summary.py --results "$results" --log "$log"
}
if [[ "$mode" == "--soak" ]]; then
  tray_bench --cycles 1000
  finish
  exit 0
fi

if ((quick)); then
  desktop=(--runs 3 --quick) shortcut=(--presses 20 --launches 5) tray=(--cycles 30 --presses 15 --idle-presses 3 --keystrokes 2)
  gh=(--runs 5) google=(--benchmark_min_time=0.1)
else
  desktop=() shortcut=() tray=(--cycles 100) gh=() google=()
fi

part commands build/bin/revlane-bench-commands "${google[@]}"
part github build/bin/revlane-bench-github "${google[@]}"
# 10,000 review-request checks against the stand-in: memory, CPU per check, connections.
part monitor build/bin/revlane-bench-monitor
# Cold start, round trip and memory beside the engine's floor, on Xvfb.
part desktop "${bus[@]}" /usr/bin/python3 bench/desktop/desktop_bench.py --app build/bin/revlane \
  --floor build/bin/revlane-webkit-floor --all-windows build/bin/revlane-bench-all-windows "${desktop[@]}"
# The global shortcut and the second launch to the test page drawn, on Xvfb.
part shortcut "${bus[@]}" /usr/bin/python3 bench/desktop/shortcut_bench.py --app build/bin/revlane \
  --press build/bin/revlane-bench-xtest-press "${shortcut[@]}"
if [[ -f ui/package.json ]]; then
  part page bash -c 'cd ui && npm run --silent bench'
  part page-views bash -c 'cd ui && node bench/views.mjs'
fi
# Idle memory after 100 shows, every show drawn, keystrokes in WebKit, idle wake-ups,
# press to drawn beside rofi; then the GitHub command-line client.
tray_bench "${tray[@]}"
part gh "${bus[@]}" /usr/bin/python3 bench/peers/gh_peer.py --headless build/bin/revlane-headless "${gh[@]}"
finish
