#!/usr/bin/env bash
# The whole C++ suite under a sanitizer, in a clang build tree of its own with every
# program of the normal tree (the desktop shell, revlane-app, the launcher, the page):
#   asan  AddressSanitizer + UndefinedBehaviorSanitizer (build-asan), with the libFuzzer
#         targets replaying their corpora.
#   tsan  ThreadSanitizer (build-tsan).
# Every finding ends the process that made it (halt_on_error, -fno-sanitize-recover).
# Reports go to files of their own, one per process, so that a finding in a program a
# desktop test drives, or one at its exit, fails the run even where the test that
# started the program does not look at how it ended. At the end it prints what ran,
# the reports, what was left out and why; it exits non-zero when the build, any test
# or any report fails. Run inside the private session of `make test`; started on its
# own it makes one the same way.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
kind=${1:?usage: run-sanitizer-tests.sh asan|tsan [ctest options, e.g. -R desktop_]}
shift
ctest_args=("$@")

if [[ -z ${REVLANE_SOURCE_DIR:-} ]]; then
  test_home=$(mktemp -d /tmp/revlane-test-home.XXXXXX)
  trap 'rm -rf "$test_home"' EXIT
  mkdir -m 700 -p "$test_home/runtime"
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u DISPLAY -u WAYLAND_DISPLAY \
    -u DBUS_SESSION_BUS_ADDRESS HOME="$test_home" XDG_RUNTIME_DIR="$test_home/runtime" NO_AT_BRIDGE=1 \
    REVLANE_SOURCE_DIR="$root" dbus-run-session --config-file="$root/tests/support/bus-without-services.conf" -- \
    bash -c 'source scripts/keyring.sh && start_unlocked_keyring && exec "$0" "$@"' "$0" "$kind" "$@"
  exit $?
fi

suppressions=$root/tests/sanitizers
reports=$(mktemp -d /tmp/revlane-$kind-reports.XXXXXX)
# Each process writes its reports to <reports>/report.<program>.<pid>.
report_to="log_path=$reports/report:log_exe_name=1"
# Tests this tree leaves out, as "ctest regex :: reason" lines.
left_out=()
case $kind in
  asan)
    export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:$report_to
    export LSAN_OPTIONS=suppressions=$suppressions/lsan.supp:print_suppressions=0
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$suppressions/ubsan.supp:$report_to
    ;;
  tsan)
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp:$report_to
    ;;
  *) echo "unknown sanitizer build: $kind" >&2; exit 2 ;;
esac
# As in make test: a GLib, GTK or WebKit critical stops the C++ test that caused it.
export G_DEBUG=fatal-criticals
build=build-$kind
started=$(date +%s)

[[ -f $build/CMakeCache.txt ]] || cmake --preset "$kind" >/dev/null || exit 1
if ! cmake --build "$build" -j "${JOBS:-2}"; then
  echo "== $kind: the build failed; no test ran" >&2
  exit 1
fi
built=$(date +%s)

# The regex of every test left out.
select=()
if (( ${#left_out[@]} )); then
  exclude=()
  for entry in "${left_out[@]}"; do exclude+=("${entry%% :: *}"); done
  select=(-E "$(IFS='|'; echo "${exclude[*]}")")
fi

names_of() { ctest --test-dir "$build" -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p'; }

log=$(mktemp /tmp/revlane-$kind-ctest.XXXXXX)
ctest --test-dir "$build" --output-on-failure -j2 --timeout 900 "${select[@]}" "${ctest_args[@]}" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
finished=$(date +%s)

echo
echo "== $kind summary"
summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "no test ran")
echo "ran: $summary"
failed=$(sed -n '/The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]* - \(.*\)$/  \1/p')
[[ -n $failed ]] && printf 'failed:\n%s\n' "$failed"
# Every report fails the run, whether or not the test that started the process saw it.
found=("$reports"/*)
if [[ -e ${found[0]} ]]; then
  echo "reports (${#found[@]}):"
  for report in "${found[@]}"; do
    echo "--- ${report##*/}"
    cat "$report"
  done
  status=1
else
  echo "reports: none"
fi
echo "left out:"
(( ${#left_out[@]} )) || echo "  nothing"
for entry in "${left_out[@]}"; do
  pattern=${entry%% :: *}
  count=$(names_of -R "$pattern" | wc -l)
  (( count > 0 )) && echo "  $count test(s) matching $pattern: ${entry#* :: }"
done
echo "time: build $((built - started)) s, tests $((finished - built)) s; load average at the end:$(cut -d' ' -f1-3 /proc/loadavg | sed 's/^/ /')"
rm -rf "$log" "$reports"
(( status == 0 )) || { echo "== $kind: FAILED" >&2; exit 1; }
echo "== $kind: clean"
