#!/usr/bin/env bash
# Runs the real desktops' suites, one session at a time: GNOME Shell 43, then KWin 5.27,
# against the installed program of the build tree (each scenario installs it into its own
# private HOME). Each scenario starts and ends its own buses, keyring and compositor, so
# this needs no session of its own. `make test-desktops` installs the packages and builds
# first.
#
#   tests/desktops/run_suites.sh [BUILD_DIR] [gnome|kwin ...]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$(cd "${1:-$root/build}" && pwd)
shift || true
suites=("$@")
((${#suites[@]})) || suites=(gnome kwin)

export REVLANE_BUILD_DIR="$build_dir"
export REVLANE_DESKTOPS_ARTIFACTS="${REVLANE_DESKTOPS_ARTIFACTS:-$build_dir/desktops-artifacts}"
# A critical the program prints comes with the stack that raised it.
[[ -f $build_dir/tests/librevlane-test-trace-criticals.so ]] &&
  export REVLANE_TRACE_CRITICALS="$build_dir/tests/librevlane-test-trace-criticals.so"
echo "Screenshots and logs: $REVLANE_DESKTOPS_ARTIFACTS"

passed=0
failed=0
for suite in "${suites[@]}"; do
  start=$(date +%s)
  # GNOME Shell draws in software: it yields to whatever else the machine does.
  nice -n 10 /usr/bin/python3 -W ignore "$root/tests/desktops/test_$suite.py" 2>&1 | tee "/tmp/revlane-desktops-$suite.$$.log"
  status=${PIPESTATUS[0]}
  ran=$(sed -n 's/^Ran \([0-9]*\) tests\? in.*/\1/p' "/tmp/revlane-desktops-$suite.$$.log")
  # A scenario can fail twice (its steps, then the criticals its program printed).
  bad=$(sed -n 's/^\(FAIL\|ERROR\): \([^ ]*\) .*/\2/p' "/tmp/revlane-desktops-$suite.$$.log" | sort -u | wc -l)
  rm -f "/tmp/revlane-desktops-$suite.$$.log"
  ran=${ran:-0}
  bad=${bad:-0}
  ((status == 0 || bad > 0)) || bad=$((ran > 0 ? ran : 1))
  passed=$((passed + ran - bad))
  failed=$((failed + bad))
  echo "== $suite: $((ran - bad)) of $ran passed in $(($(date +%s) - start)) s"
done
echo "desktops: $passed passed, $failed failed"
((failed == 0))
