#!/usr/bin/env bash
# Runs a command in a session of its own: a private session bus with an unlocked
# gnome-keyring in the HOME given by the caller, optionally holding a stored token
# (REVLANE_TEST_STORED_TOKEN). Used on a bus that starts nothing on demand:
#   dbus-run-session --config-file=bus-without-services.conf -- private-session.sh CMD...
set -euo pipefail
# The keyring's control socket lives in the runtime directory: a private one keeps
# this session's daemon apart from any other.
export XDG_RUNTIME_DIR="$HOME/.runtime"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
source "$(dirname "$0")/../../scripts/keyring.sh"
# Tests of a desktop without a Secret Service run the command on a bus of its own
# that starts nothing on demand, with no keyring.
if [[ -n "${REVLANE_TEST_NO_KEYRING:-}" ]]; then
  unset REVLANE_TEST_NO_KEYRING
  exec dbus-run-session --config-file="$(dirname "$0")/bus-without-services.conf" -- "$@"
fi
start_unlocked_keyring
if [[ -n "${REVLANE_TEST_STORED_TOKEN:-}" ]]; then
  printf '%s' "$REVLANE_TEST_STORED_TOKEN" | secret-tool store --label="Revlane GitHub token" service revlane account token
fi
unset REVLANE_TEST_STORED_TOKEN
# Tests of a locked keyring lock the login collection once the token is in it, as the
# desktop does when the screen locks; unlocking it then needs a prompt.
if [[ -n "${REVLANE_TEST_LOCK_KEYRING:-}" ]]; then
  gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
    --method org.freedesktop.Secret.Service.Lock "['/org/freedesktop/secrets/collection/login']" > /dev/null
fi
unset REVLANE_TEST_LOCK_KEYRING
# Tests of a keyring that opens later unlock it, as a login does, once the file named
# here appears. The watcher ends with the session.
if [[ -n "${REVLANE_TEST_UNLOCK_KEYRING_ON:-}" ]]; then
  (
    until [[ -e "$REVLANE_TEST_UNLOCK_KEYRING_ON" ]]; do sleep 0.1; done
    /usr/bin/python3 "$(dirname "$0")/unlock-keyring.py"
  ) &
fi
unset REVLANE_TEST_UNLOCK_KEYRING_ON
# Tests that watch notifications get the test notification server on this bus, and
# the bus's address in HOME to drive it. The server ends with the bus.
if [[ -n "${REVLANE_TEST_NOTIFICATION_SERVER:-}" ]]; then
  printf '%s' "$DBUS_SESSION_BUS_ADDRESS" > "$HOME/.session-bus-address"
  /usr/bin/python3 "$(dirname "$0")/notification_server.py" > /dev/null 2>&1 &
  gdbus wait --session --timeout 20 org.freedesktop.Notifications
fi
unset REVLANE_TEST_NOTIFICATION_SERVER
exec "$@"
