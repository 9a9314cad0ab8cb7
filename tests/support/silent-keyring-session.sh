#!/usr/bin/env bash
# Runs a command on a private session bus whose Secret Service never answers. Used on a
# bus that starts nothing on demand (so that no real keyring takes the name first):
#   dbus-run-session --config-file=bus-without-services.conf -- silent-keyring-session.sh CMD...
set -euo pipefail
export XDG_RUNTIME_DIR="$HOME/.runtime"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
/usr/bin/python3 "$(dirname "$0")/silent-secret-service.py" &
for attempt in $(seq 1 200); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
    exec "$@"
  fi
  sleep 0.05
done
echo "the silent Secret Service did not take its name" >&2
exit 1
