#!/usr/bin/env bash
# Prints the figures of every benchmark; nothing here passes or fails on time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
home=$(mktemp -d /tmp/revlane-bench-home.XXXXXX)
trap 'rm -rf "$home"' EXIT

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
