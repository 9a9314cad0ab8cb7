#!/usr/bin/env bash
# Runs every test suite against real services: a private session bus with an unlocked
# gnome-keyring, in a private HOME so that the user's own keyring and settings are
# never touched. The bus starts nothing on demand (tests/support/bus-without-services.conf):
# a desktop portal, notification server or keyring installed here stays out of the
# tests. Suites that need a display or the local GitHub stand-in start their own Xvfb
# and stand-in and stop them again.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

test_home=$(mktemp -d /tmp/revlane-test-home.XXXXXX)
trap 'rm -rf "$test_home"' EXIT
mkdir -p "$test_home/.cache" "$test_home/.config" "$test_home/.local/share"
runtime_dir="$test_home/runtime"
mkdir -m 700 -p "$runtime_dir"

env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u DISPLAY -u WAYLAND_DISPLAY \
  -u DBUS_SESSION_BUS_ADDRESS \
  HOME="$test_home" XDG_RUNTIME_DIR="$runtime_dir" NO_AT_BRIDGE=1 REVLANE_SOURCE_DIR="$root" \
  dbus-run-session --config-file="$root/tests/support/bus-without-services.conf" -- "$root/scripts/test-session.sh"
