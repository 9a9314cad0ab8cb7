#!/usr/bin/env bash
# Installs what Revlane needs to build, run and test on Debian 12, and nothing that is
# already there: Debian packages with apt, the page's npm packages with npm ci.
set -euo pipefail
cd "$(dirname "$0")/.."

build_packages=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libx11-dev
  libsecret-1-dev libsodium-dev libcurl4-openssl-dev libssl-dev
  nlohmann-json3-dev libspdlog-dev libasio-dev libexpected-dev libyaml-cpp-dev libfyaml-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxtst-dev
)
runtime_packages=(gnome-keyring dbus xdg-utils ca-certificates)
test_packages=(
  xvfb xauth x11-utils x11-xserver-utils xdotool imagemagick openbox xcompmgr
  libsecret-tools python3 python3-gi gir1.2-glib-2.0 gir1.2-gtk-3.0 dunst minisign desktop-file-utils
  fonts-dejavu-core fonts-noto-color-emoji chromium
  appstream
  weston
  xclip
  xdg-desktop-portal xdg-desktop-portal-gtk
  # GNOME's keybinding schemas: the custom keybindings and the ones GNOME keeps for itself.
  gnome-settings-daemon-common gsettings-desktop-schemas mutter-common gnome-shell-common
  clang libclang-rt-14-dev
)

missing=()
for package in "${build_packages[@]}" "${runtime_packages[@]}" "${test_packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
# The page's tool chain wants a current Node.js; Debian's own is the fallback.
command -v node >/dev/null 2>&1 || missing+=(nodejs npm)

# Peers and tools measured only by `make bench` (run with --bench), never by `make test`.
bench_packages=(gh rofi xbindkeys openssl libxtst-dev libxdamage-dev)
# The Debian package's tools (with --package): `make package` and `make test-package`.
package_packages=(debhelper dpkg-dev lintian mmdebstrap)
# The real desktops (with --desktops): `make test-desktops` runs the installed program on
# GNOME Shell 43 headless and on KWin 5.27 virtual, with the real portals.
desktop_packages=(
  gnome-shell gnome-settings-daemon gnome-shell-extension-appindicator xdg-desktop-portal-gnome ibus
  kwin-wayland kwin-style-breeze xdg-desktop-portal-kde libkf5globalaccel-bin qdbus-qt5 qtwayland5
  plasma-wayland-protocols libwayland-dev
  xdg-desktop-portal gnome-keyring libsecret-tools python3-dbus python3-gi gir1.2-gtk-3.0
)
extra=()
for option in "$@"; do
  case $option in
    --bench) extra+=("${bench_packages[@]}") ;;
    --package) extra+=("${package_packages[@]}") ;;
    --desktops) extra+=("${desktop_packages[@]}") ;;
    *) echo "unknown option: $option" >&2; exit 2 ;;
  esac
done
for package in "${extra[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "Installing Debian packages: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm packages of the page, once ui/ exists: installed again only when the lock file changed.
if [[ -f ui/package-lock.json ]]; then
  stamp=ui/node_modules/.revlane-lock
  if [[ ! -f $stamp ]] || ! cmp -s ui/package-lock.json "$stamp"; then
    (cd ui && npm ci --no-audit --no-fund)
    cp ui/package-lock.json "$stamp"
  fi
fi
