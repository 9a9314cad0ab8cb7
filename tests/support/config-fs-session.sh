#!/bin/sh
# Runs a command with Revlane's configuration directory on a small file system of its
# own: in a new mount namespace (as root, or as a user through a user namespace),
# a 64 KiB tmpfs is mounted over $HOME/.config/revlane, seeded with the file
# $HOME/seed/settings.json and then made
#   readonly  read-only, or
#   full      full to the last byte.
# When the command ends, the directory's settings.json and its listing are copied to
# $HOME/seed/after.json and $HOME/seed/after-listing (the mount goes with the
# namespace). Used as: unshare -rm config-fs-session.sh MODE CMD...
set -eu
mode=$1
shift
dir="$HOME/.config/revlane"
mkdir -p "$dir"
mount -t tmpfs -o size=64k,mode=0700 revlane-test "$dir"
cp "$HOME/seed/settings.json" "$dir/settings.json"
case $mode in
  readonly) mount -o remount,ro "$dir" ;;
  full) cat /dev/zero > "$dir/filler" 2>/dev/null || true ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
set +e
"$@"
status=$?
cp "$dir/settings.json" "$HOME/seed/after.json"
ls -A "$dir" > "$HOME/seed/after-listing"
exit $status
