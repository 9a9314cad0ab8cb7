#!/usr/bin/env bash
# Inside the private session bus: unlock a keyring, run each suite, report them all.
set -uo pipefail
root=${REVLANE_SOURCE_DIR:?}
cd "$root"

# The daemon creates an unlocked login keyring in the private HOME and ends with the bus.
source "$root/scripts/keyring.sh"
start_unlocked_keyring || exit 1

failed=()
run_suite() {
  local name=$1
  shift
  echo "=== $name"
  if "$@"; then echo "=== $name: passed"; else echo "=== $name: FAILED"; failed+=("$name"); fi
}

# GLib, GTK and WebKit refuse a wrong call with a critical on standard error and go on:
# in the C++ tests a critical stops the test that caused it.
run_suite "C++ tests (ctest)" env G_DEBUG=fatal-criticals ctest --test-dir build --output-on-failure -j2 --timeout 600
if [[ -f ui/package.json ]]; then
  run_suite "page unit tests (vitest)" bash -c 'cd ui && npm test --silent'
  run_suite "page end-to-end tests (playwright)" bash -c 'cd ui && npm run --silent e2e'
fi

if ((${#failed[@]})); then
  echo "Failed suites: ${failed[*]}"
  exit 1
fi
echo "All suites passed."
