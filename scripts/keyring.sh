# Sourced by the test scripts: starts gnome-keyring with an unlocked login keyring on
# the current session bus and waits until it owns the Secret Service name. Without
# the wait, an early client makes the bus start a second daemon of its own, which
# outlives the bus and keeps the test runner's pipes open.
start_unlocked_keyring() {
  mkdir -p "$HOME/.cache" "$HOME/.local/share"
  printf '%s' "revlane-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  local attempt
  for attempt in $(seq 1 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
         org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
      return 0
    fi
    sleep 0.05
  done
  echo "gnome-keyring did not take the Secret Service name" >&2
  return 1
}
