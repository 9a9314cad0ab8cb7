#!/usr/bin/env bash
# The C++ tests under a sanitizer, in a clang build tree of their own:
#   asan  AddressSanitizer + UndefinedBehaviorSanitizer (build-asan): the tests of the
#         libraries, the core, the commands, the platform services without a display and
#         the headless host. The GTK/WebKit desktop suites are left out.
#   tsan  ThreadSanitizer (build-tsan): the concurrency tests (worker pool, job runner,
#         HTTP client, token replaced in flight, concurrent settings updates, the
#         monitor against find_pull_requests).
# Every finding ends the test process (halt_on_error, -fno-sanitize-recover), so the
# test fails. Run inside the private session of `make test`; started on its own it
# makes one the same way.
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
    REVLANE_SOURCE_DIR="$root" dbus-run-session -- \
    bash -c 'source scripts/keyring.sh && start_unlocked_keyring && exec "$0" "$1"' "$0" "$kind"
  exit $?
fi

suppressions=$root/tests/sanitizers
case $kind in
  asan)
    targets=(revlane_base_tests revlane_feedback_tests revlane_github_tests revlane_job_runner_tests
             revlane_updater_tests revlane_core_tests revlane_updates_tests revlane_commands_tests
             revlane_github_commands_tests revlane_monitor_tests revlane_window_tests revlane_app_tests
             revlane_platform_tests revlane_notifier_tests revlane_restart_tests revlane_restart_probe
             revlane-headless revlane_headless_tests revlane_github_headless_tests revlane_monitor_headless_tests
             revlane_sign_in_headless_tests revlane_fuzz_all)
    # Tests of targets this tree does not build (the desktop suites) are not run.
    select=(-E '_NOT_BUILT$|^desktop_|^ui_resources_')
    export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1
    export LSAN_OPTIONS=suppressions=$suppressions/lsan.supp:print_suppressions=0
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    ;;
  tsan)
    targets=(revlane_base_tests revlane_job_runner_tests revlane_github_tests revlane_core_tests revlane_monitor_tests)
    # MainThread is left out: its hand-over goes through GLib's main-loop lock, which
    # ThreadSanitizer cannot see in the uninstrumented library, so it reports false races.
    select=(-R '^(Runtime|JobRunnerTest|JobRunnerWithoutRuntime|HttpClient|ApiClientTest|SettingsStoreTest|MonitorTest)\.')
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp
    ;;
  *) echo "unknown sanitizer build: $kind" >&2; exit 2 ;;
esac
build=build-$kind

[[ -f $build/CMakeCache.txt ]] || cmake --preset "$kind" >/dev/null || exit 1
cmake --build "$build" -j "${JOBS:-2}" --target "${targets[@]}" || exit 1
ctest --test-dir "$build" --output-on-failure -j2 --timeout 600 "${select[@]}"
