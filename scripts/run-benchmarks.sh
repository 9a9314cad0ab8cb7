#!/usr/bin/env bash
# Prints the figures of every benchmark; nothing here passes or fails on time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
for bench in build/bin/revlane-bench-*; do
  [[ -x $bench ]] || continue
  echo "=== $(basename "$bench")"
  "$bench"
done
if [[ -f ui/package.json ]]; then
  echo "=== page benchmarks"
  (cd ui && npm run --silent bench)
fi
