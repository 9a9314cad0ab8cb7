#!/usr/bin/env bash
# The C++ tests under a sanitizer, in a clang build tree of their own:
#   asan  AddressSanitizer + UndefinedBehaviorSanitizer (build-asan): the tests of the
#         libraries, the core, the commands, the platform services without a display,
#         the headless host and its fault suite, and the fuzz corpora.
#   tsan  ThreadSanitizer (build-tsan): the concurrency tests (worker pool, job runner,
#         HTTP client, tokens replaced while calls are in flight, concurrent settings
#         changes, the monitor racing the palette's review-requested listing).
# Every finding ends the test process (halt_on_error, -fno-sanitize-recover), so the
# test fails. At the end it prints what ran, what was left out and why; it exits
# non-zero when the build or any test fails. Run inside the private session of
# `make test`; started on its own it makes one the same way.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
kind=${1:?usage: run-sanitizer-tests.sh asan|tsan}

if [[ -z ${REVLANE_SOURCE_DIR:-} ]]; then
  test_home=$(mktemp -d /tmp/revlane-test-home.XXXXXX)
  trap 'rm -rf "$test_home"' EXIT
  mkdir -m 700 -p "$test_home/runtime"
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u DISPLAY -u WAYLAND_DISPLAY \
    -u DBUS_SESSION_BUS_ADDRESS HOME="$test_home" XDG_RUNTIME_DIR="$test_home/runtime" NO_AT_BRIDGE=1 \
    REVLANE_SOURCE_DIR="$root" dbus-run-session --config-file="$root/tests/support/bus-without-services.conf" -- \
    bash -c 'source scripts/keyring.sh && start_unlocked_keyring && exec "$0" "$1"' "$0" "$kind"
  exit $?
fi

suppressions=$root/tests/sanitizers
# Tests this tree leaves out, as "ctest regex :: reason" lines.
left_out=()
case $kind in
  asan)
    targets=(revlane_base_tests revlane_feedback_tests revlane_github_tests revlane_job_runner_tests
             revlane_updater_tests revlane_core_tests revlane_updates_tests revlane_commands_tests
             revlane_github_commands_tests revlane_monitor_tests revlane_window_tests revlane_app_tests
             revlane_platform_tests revlane_notifier_tests revlane_restart_tests revlane_restart_probe
             revlane-headless revlane_headless_tests revlane_github_headless_tests revlane_monitor_headless_tests
             revlane_sign_in_headless_tests revlane_faults_headless_tests revlane_fuzz_all)
    left_out=(
      '^desktop_ :: the desktop shell on Xvfb: GTK and WebKitGTK are not built with the sanitizer and the suite needs the built page; it runs in make test'
      '^webkit_engine$ :: WebKitGTK on Xvfb: the library is not built with the sanitizer; it runs in make test'
      '^journey$ :: the installed program end to end with the built page on Xvfb; it runs in make test'
      '^ui_resources_ :: checks the built page, which this tree does not build; it runs in make test'
      '_NOT_BUILT$ :: not built in this tree (the desktop shell'"'"'s unit tests need GTK and WebKitGTK); it runs in make test'
    )
    export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1
    export LSAN_OPTIONS=suppressions=$suppressions/lsan.supp:print_suppressions=0
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    ;;
  tsan)
    targets=(revlane_base_tests revlane_job_runner_tests revlane_github_tests revlane_core_tests
             revlane_commands_tests revlane_monitor_tests)
    concurrency='^(Runtime|JobRunnerTest|JobRunnerWithoutRuntime|HttpClient|ApiClientTest|SettingsStoreTest|SettingsCommands|MonitorTest)\.'
    left_out=(
      "^MainThread\\. :: the main-thread hand-over goes through the lock of GLib's main loop, which ThreadSanitizer cannot see in the uninstrumented library, so it reports races that are not there"
    )
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp
    ;;
  *) echo "unknown sanitizer build: $kind" >&2; exit 2 ;;
esac
build=build-$kind
started=$(date +%s)

[[ -f $build/CMakeCache.txt ]] || cmake --preset "$kind" >/dev/null || exit 1
if ! cmake --build "$build" -j "${JOBS:-2}" --target "${targets[@]}"; then
  echo "== $kind: the build failed; no test ran" >&2
  exit 1
fi
built=$(date +%s)

# The regex of every test left out.
exclude=()
for entry in "${left_out[@]}"; do exclude+=("${entry%% :: *}"); done
exclude_re=$(IFS='|'; echo "${exclude[*]}")
if [[ $kind == tsan ]]; then
  select=(-R "$concurrency" -E "$exclude_re")
else
  select=(-E "$exclude_re")
fi

names_of() { ctest --test-dir "$build" -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p'; }

log=$(mktemp /tmp/revlane-$kind-ctest.XXXXXX)
ctest --test-dir "$build" --output-on-failure -j2 --timeout 600 "${select[@]}" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
finished=$(date +%s)

echo
echo "== $kind summary"
summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "no test ran")
echo "ran: $summary"
failed=$(sed -n '/The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]* - \(.*\)$/  \1/p')
[[ -n $failed ]] && printf 'failed:\n%s\n' "$failed"
echo "left out:"
for entry in "${left_out[@]}"; do
  pattern=${entry%% :: *}
  count=$(names_of -R "$pattern" | wc -l)
  (( count > 0 )) && echo "  $count test(s) matching $pattern: ${entry#* :: }"
  [[ $pattern == '_NOT_BUILT$' ]] && (( count > 0 )) && echo "    $(names_of -R "$pattern" | tr '\n' ' ')"
done
if [[ $kind == tsan ]]; then
  others=$(names_of -E "$concurrency|$exclude_re|_NOT_BUILT$" | grep -c '\.')
  echo "  $others other test(s) of these programs: not concurrency tests; they run in the ASan tree and in make test"
  echo "  the other test programs are not built in this tree"
fi
echo "time: build $((built - started)) s, tests $((finished - built)) s; load average at the end:$(cut -d' ' -f1-3 /proc/loadavg | sed 's/^/ /')"
rm -f "$log"
(( status == 0 )) || { echo "== $kind: FAILED" >&2; exit 1; }
echo "== $kind: clean"
