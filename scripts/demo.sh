#!/usr/bin/env bash
# `make demo`: Revlane against the local GitHub stand-in and its made-up demo world,
# with a private HOME, session bus and keyring, so nothing of the user's own
# keyring, settings or running Revlane is touched. Windows go to the user's display,
# notifications to the user's notification server (through a relay), browser pages
# to the user's browser (they are served by the stand-in on 127.0.0.1).
#
# Every process is started here and ended here by its process id, on Ctrl+C, on
# "Quit Revlane" in the tray, or when the script is terminated.
#
# Environment: REVLANE_DEMO_APP (default build/bin/revlane), REVLANE_DEMO_KEEP=1 keeps
# the demo's HOME (settings, logs) after the end, REVLANE_DEMO_ARRIVAL_INTERVAL (45 s)
# and REVLANE_DEMO_FIRST_ARRIVAL (seconds) pace the arriving review requests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
app=${REVLANE_DEMO_APP:-$root/build/bin/revlane}
python=/usr/bin/python3

if [[ ! -x $app ]]; then
  echo "No Revlane at $app: run \`make run\` (or \`make build\`) first." >&2
  exit 1
fi
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "The demo shows windows: run it in a graphical session (DISPLAY or WAYLAND_DISPLAY)." >&2
  exit 1
fi
for tool in dbus-daemon gnome-keyring-daemon secret-tool gdbus; do
  command -v "$tool" >/dev/null || { echo "The demo needs $tool: run \`make deps\`." >&2; exit 1; }
done

demo=$(mktemp -d "${TMPDIR:-/tmp}/revlane-demo.XXXXXX")
pids=()

stop_pid() {
  local pid=$1 attempt
  kill -TERM "$pid" 2>/dev/null || return 0
  for attempt in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

cleanup() {
  local status=$?
  trap - EXIT INT TERM
  local index
  # The app first, the bus last: each goes while what it talks to is still there.
  for ((index = ${#pids[@]} - 1; index >= 0; index--)); do stop_pid "${pids[index]}"; done
  if [[ ${REVLANE_DEMO_KEEP:-0} == 1 ]]; then
    echo "The demo's HOME (settings, logs) is kept in $demo"
  else
    rm -rf "$demo"
  fi
  echo "Revlane demo stopped."
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# What the user's own session needs, kept before HOME and the bus are replaced.
user_bus=${DBUS_SESSION_BUS_ADDRESS:-}
if [[ -z $user_bus && -n ${XDG_RUNTIME_DIR:-} && -S $XDG_RUNTIME_DIR/bus ]]; then
  user_bus=unix:path=$XDG_RUNTIME_DIR/bus
fi
if [[ -n ${WAYLAND_DISPLAY:-} && $WAYLAND_DISPLAY != /* && -n ${XDG_RUNTIME_DIR:-} ]]; then
  # A relative name is looked up in XDG_RUNTIME_DIR, which the demo replaces.
  export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY
fi
if [[ -n ${DISPLAY:-} && -z ${XAUTHORITY:-} && -f $HOME/.Xauthority ]]; then
  export XAUTHORITY=$HOME/.Xauthority
fi

# Pages open in the user's own browser, with the user's own environment.
mkdir -p "$demo/bin" "$demo/.config" "$demo/.local/share/applications" "$demo/.cache"
mkdir -m 700 -p "$demo/runtime"
{
  echo '#!/bin/sh'
  printf 'export HOME=%q DBUS_SESSION_BUS_ADDRESS=%q\n' "$HOME" "$user_bus"
  for name in XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME; do
    if [[ -n ${!name:-} ]]; then printf 'export %s=%q\n' "$name" "${!name}"; else printf 'unset %s\n' "$name"; fi
  done
  echo 'exec xdg-open "$1"'
} > "$demo/bin/open-in-user-browser"
chmod +x "$demo/bin/open-in-user-browser"
printf '[Desktop Entry]\nType=Application\nName=Your browser\nNoDisplay=true\nExec=%s %%u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n' \
  "$demo/bin/open-in-user-browser" > "$demo/.local/share/applications/revlane-demo-browser.desktop"
printf '[Default Applications]\nx-scheme-handler/http=revlane-demo-browser.desktop\nx-scheme-handler/https=revlane-demo-browser.desktop\n' \
  > "$demo/.config/mimeapps.list"

unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME DBUS_SESSION_BUS_ADDRESS
export HOME=$demo XDG_RUNTIME_DIR=$demo/runtime NO_AT_BRIDGE=1

# The stand-in, with the demo's world; every address points at it.
"$python" "$root/tools/github-standin/standin.py" --data-set demo \
  --arrival-interval "${REVLANE_DEMO_ARRIVAL_INTERVAL:-45}" \
  ${REVLANE_DEMO_FIRST_ARRIVAL:+--first-arrival "$REVLANE_DEMO_FIRST_ARRIVAL"} \
  > "$demo/standin.port" 2> "$demo/standin.log" &
pids+=($!)

# A session bus of the demo's own. It starts nothing on demand: an installed desktop
# portal, keyring or accessibility bus would outlive it. Everything on it is started
# here, and ended here.
bus_info=$(dbus-daemon --config-file="$root/tests/support/bus-without-services.conf" --fork --nopidfile \
  --print-address=1 --print-pid=1 2> "$demo/bus.log")
address=$(sed -n 1p <<< "$bus_info")
pids+=("$(sed -n 2p <<< "$bus_info")")
export DBUS_SESSION_BUS_ADDRESS=$address

# An unlocked keyring on it, holding the demo user's token.
printf '%s' "revlane-demo" | gnome-keyring-daemon --foreground --unlock --components=secrets \
  > "$demo/keyring.log" 2>&1 &
pids+=($!)
gdbus wait --session --timeout 20 org.freedesktop.secrets
printf '%s' "gho_demo0token0for0the0local0standin00" |
  secret-tool store --label="Revlane GitHub token" service revlane account token

# Notifications: relayed to the user's notification server when there is one.
# Without one, dunst on the demo's bus when it is installed.
notifications="nowhere (no notification server: install dunst)"
if [[ -n $user_bus ]] && gdbus call --address "$user_bus" --dest org.freedesktop.DBus \
     --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner \
     org.freedesktop.Notifications 2>/dev/null | grep -q true; then
  REVLANE_DEMO_USER_BUS=$user_bus "$python" "$root/scripts/demo-notification-relay.py" \
    > "$demo/relay.log" 2>&1 &
  pids+=($!)
  gdbus wait --session --timeout 20 org.freedesktop.Notifications && notifications="your desktop's notification server"
elif command -v dunst >/dev/null; then
  dunst > "$demo/dunst.log" 2>&1 &
  pids+=($!)
  gdbus wait --session --timeout 20 org.freedesktop.Notifications && notifications="dunst, started for the demo"
fi

for attempt in $(seq 1 100); do
  [[ -s $demo/standin.port ]] && break
  sleep 0.1
done
port=$(head -n1 "$demo/standin.port")
[[ $port =~ ^[0-9]+$ ]] || { echo "The GitHub stand-in did not start:" >&2; cat "$demo/standin.log" >&2; exit 1; }
standin=http://127.0.0.1:$port
export REVLANE_WEB_URL=$standin REVLANE_GRAPHQL_URL=$standin/graphql REVLANE_REST_URL=$standin/ \
  REVLANE_OAUTH_AUTHORIZE_URL=$standin/login/oauth/authorize REVLANE_OAUTH_TOKEN_URL=$standin/login/oauth/access_token \
  REVLANE_OAUTH_CLIENT_ID=Iv1.0standin0client REVLANE_OAUTH_CLIENT_SECRET=0standin0secret0not0a0real0one000000000 \
  REVLANE_FEEDBACK_URL=$standin REVLANE_UPDATE_URL=$standin/releases/latest.json

# The palette again, from any terminal: a second launch in the demo's session.
{
  echo '#!/bin/sh'
  for name in HOME XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY XAUTHORITY NO_AT_BRIDGE; do
    if [[ -n ${!name:-} ]]; then printf 'export %s=%q\n' "$name" "${!name}"; fi
  done
  printf 'exec %q "$@"\n' "$app"
} > "$demo/revlane"
chmod +x "$demo/revlane"

started=$SECONDS
"$app" > "$demo/revlane.out" 2>&1 &
app_pid=$!
pids+=("$app_pid")
gdbus wait --session --timeout 60 dev.revlane.app
# Once the first instance is up, a second launch shows the palette.
"$demo/revlane" || echo "The palette did not show by itself; press Super+G or run $demo/revlane." >&2

cat <<EOF

Revlane demo is running (ready in $((SECONDS - started)) s), signed in as rin-castellanos
against a local stand-in for GitHub at $standin.
  Bring the palette back:  Super+G (X11), or run $demo/revlane
                           or "Show Revlane" on the tray icon (panels with an XEmbed tray only)
  New review requests arrive every ${REVLANE_DEMO_ARRIVAL_INTERVAL:-45} s or so; notifications go to $notifications.
  Settings and logs:       $demo/.config/revlane (the demo's own HOME; yours is untouched)
  Stop:                    Ctrl+C here (or "Quit Revlane" in the tray)
EOF

# Ends when the app ends (Quit in the tray) or on Ctrl+C; the trap cleans up.
wait "$app_pid" || true
