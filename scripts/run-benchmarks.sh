#!/usr/bin/env bash
# Prints the figures of every benchmark; nothing here passes or fails on time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
home=$(mktemp -d /tmp/revlane-bench-home.XXXXXX)
trap 'rm -rf "$home"' EXIT
# Every figure lands in one table at the end: the desktop benchmarks append JSON lines to
# the results file, the others are read back from the log of this run.
results=$(mktemp /tmp/revlane-bench-results.XXXXXX)
log=$(mktemp /tmp/revlane-bench-log.XXXXXX)
trap 'rm -rf "$home" "$results" "$log"' EXIT
export REVLANE_BENCH_RESULTS=$results
printf '{"key": "load_start", "value": "%s"}\n' "$(cut -d' ' -f1-3 /proc/loadavg)" >> "$results"
exec > >(tee -a "$log") 2>&1

for bench in build/bin/revlane-bench-commands build/bin/revlane-bench-github; do
  echo "=== $(basename "$bench")"
  HOME="$home" "$bench"
done
# 10,000 review-request checks against the stand-in: memory, CPU per check, connections.
echo "=== revlane-bench-monitor"
HOME="$home" build/bin/revlane-bench-monitor
# The desktop figures (start-up, round trip, memory) beside the engine's floor, on Xvfb.
echo "=== desktop"
HOME="$home" cmake --build build --target bench-desktop
# The global shortcut and the second launch to the palette drawn, on Xvfb.
echo "=== shortcut"
HOME="$home" cmake --build build --target bench-shortcut
if [[ -f ui/package.json ]]; then
  echo "=== page"
  (cd ui && npm run --silent bench)
  echo "=== page views"
  (cd ui && node bench/views.mjs)
fi
# Idle memory after 100 shows, every show drawn, keystrokes in WebKit, idle wake-ups,
# the shortcut beside a launcher from Debian; then the GitHub command-line client.
echo "=== tray"
HOME="$home" cmake --build build --target bench-tray
echo "=== gh"
HOME="$home" cmake --build build --target bench-gh
/usr/bin/python3 bench/summary.py --results "$results" --log "$log"
