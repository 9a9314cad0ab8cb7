#!/usr/bin/env bash
# Fuzzes every parser of outside input for a bounded time: builds the libFuzzer
# targets with clang in the AddressSanitizer + UBSan tree (the "asan" preset in
# build-asan, shared with the sanitizer tests) and runs each from its committed seed corpus for FUZZ_SECONDS (default 60). New inputs
# land in build-asan/fuzz-runs/<target>/corpus, never in the committed corpus. Fails
# if any target crashes, leaks, trips a sanitizer or breaks an invariant; the input
# is kept there as crash-* for a regression seed.
#   FUZZ_SECONDS=300 FUZZ_TARGETS="settings graphql" make fuzz
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build-asan
seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-2}

[[ -f $build/CMakeCache.txt ]] || cmake --preset asan >/dev/null || exit 1
cmake --build "$build" -j "$jobs" --target revlane_fuzz_all || exit 1

targets=${FUZZ_TARGETS:-$(cat "$build/fuzz/targets.txt")}
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
failed=()
for name in $targets; do
  work=$build/fuzz-runs/$name
  mkdir -p "$work/corpus"
  rm -f "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*
  echo "=== fuzz $name (${seconds}s)"
  # Two corpus folders: the first gathers new inputs, the second holds the seeds.
  "$build/bin/revlane_fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" "fuzz/corpus/$name" >"$work/log" 2>&1
  status=$?
  grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$work/log" | tr '\n' ' '
  echo
  if ((status != 0)); then
    failed+=("$name")
    tail -n 40 "$work/log"
    ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* 2>/dev/null
  fi
done
if ((${#failed[@]})); then
  echo "Fuzz targets that failed: ${failed[*]} (inputs and logs in $build/fuzz-runs/<target>/)"
  exit 1
fi
echo "Every fuzz target ran ${seconds}s without a finding."
