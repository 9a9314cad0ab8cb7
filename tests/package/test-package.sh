#!/usr/bin/env bash
# Installs the package as a user does, in a clean Debian 12 root made with mmdebstrap
# from the archive this machine's apt uses: `apt-get install ./revlane_<version>_amd64.deb`
# must bring every runtime dependency by itself. Then tests/package/in-root-checks.sh
# runs in that root (version, desktop entry, metadata, scheme handler, the program
# under Xvfb, purge). The root is discarded afterwards.
# Usage: test-package.sh path/to/revlane_<version>_amd64.deb
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deb=$(readlink -f "${1:?usage: test-package.sh revlane_<version>_amd64.deb}")
version=$(dpkg-deb -f "$deb" Version)
sources=(/etc/apt/sources.list.d/*.sources)
[[ -e ${sources[0]} ]] || sources=(/etc/apt/sources.list)

# The test's own tools come with the root; everything the program needs comes from
# the package's dependencies alone (no recommended packages).
tools=desktop-file-utils,appstream,man-db,xvfb,xauth,x11-utils,dbus
started=$(date +%s)
mmdebstrap --variant=apt --include="$tools" \
  --customize-hook="copy-in $deb $here/in-root-checks.sh /tmp" \
  --customize-hook='chroot "$1" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends /tmp/'"$(basename "$deb")" \
  --customize-hook='chroot "$1" /tmp/in-root-checks.sh '"$version" \
  bookworm /dev/null "${sources[@]}"
echo "== the package installed, ran and purged cleanly in a clean Debian 12 root in $(( $(date +%s) - started )) s"
