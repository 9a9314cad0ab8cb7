#!/bin/sh
# Run inside the clean Debian root, after `apt-get install ./revlane_*.deb`: what a user
# gets from the package. Prints what it checks; exits non-zero at the first failure.
set -eu
fail() { echo "FAIL: $*" >&2; exit 1; }
version=$1

echo "== revlane --version"
answer=$(revlane --version)
[ "$answer" = "Revlane $version" ] || fail "revlane --version answered '$answer'"
echo "$answer"

echo "== the desktop entry, the metadata and the scheme handler"
entry=/usr/share/applications/dev.revlane.app.desktop
desktop-file-validate "$entry"
grep -qx 'Exec=/usr/bin/revlane %u' "$entry" || fail "the desktop entry does not start /usr/bin/revlane"
grep -qx 'Exec=/usr/bin/revlane --settings' "$entry" || fail "the desktop entry's Settings action does not run /usr/bin/revlane"
appstreamcli validate --no-net /usr/share/metainfo/dev.revlane.app.metainfo.xml
handler=$(xdg-mime query default x-scheme-handler/revlane)
[ "$handler" = dev.revlane.app.desktop ] || fail "revlane:// is handled by '$handler'"
[ -f /usr/share/icons/hicolor/128x128/apps/dev.revlane.app.png ] || fail "no icon in the hicolor theme"
man -w revlane >/dev/null || fail "no manual page"

echo "== the program, started by the launcher under Xvfb"
export HOME=/tmp/user XDG_RUNTIME_DIR=/tmp/user/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
Xvfb :47 -screen 0 1280x800x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=:47
i=0
until xdpyinfo >/dev/null 2>&1; do
  i=$((i + 1)); [ $i -lt 300 ] || fail "Xvfb did not start"; sleep 0.1
done
dbus-run-session -- sh -c 'revlane >/tmp/revlane.out 2>&1 & app=$!
  i=0
  until xwininfo -root -tree | grep -q "\"Welcome to Revlane\"" &&
        grep -q "Window .Setup. loaded its page" "$HOME/.config/revlane/revlane.log" 2>/dev/null; do
    i=$((i + 1))
    if [ $i -ge 600 ] || ! kill -0 $app 2>/dev/null; then kill $app 2>/dev/null; exit 1; fi
    sleep 0.1
  done
  kill $app; wait $app 2>/dev/null || true' ||
  { cat /tmp/revlane.out "$HOME/.config/revlane/revlane.log" 2>/dev/null | tail -40; fail "no \"Welcome to Revlane\" window with its page"; }
grep -q "updates come from the package manager" "$HOME/.config/revlane/revlane.log" ||
  fail "the log does not say that updates come from the package manager"
echo "the window \"Welcome to Revlane\" showed its page; updates are left to the package manager"

echo "== purge"
dpkg-query -L revlane | sort -r > /tmp/revlane.files
apt-get purge -y -q revlane >/dev/null
left=""
while IFS= read -r path; do
  [ "$path" != /. ] || continue
  [ -e "$path" ] || [ -L "$path" ] || continue
  # A directory stays when another package owns it too.
  if [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1; then continue; fi
  left="$left $path"
done < /tmp/revlane.files
[ -z "$left" ] || fail "left after purge:$left"
echo "nothing of the package is left"
