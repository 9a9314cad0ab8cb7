#!/usr/bin/env bash
# Builds the Debian package revlane_<version>_amd64.deb from this tree with debhelper
# (debian/), then checks it with lintian. The version is the project's, from the
# top-level CMakeLists.txt; the package's changelog entry is written from it here.
# Usage: build-package.sh [output directory, default build]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/build}" && cd "${1:-$root/build}" && pwd)
cd "$root"

version=$(sed -n 's/^project(Revlane VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n $version ]] || { echo "no project version in CMakeLists.txt" >&2; exit 1; }

# The tree as git knows it (committed or not, ignored files left out), plus the page's
# npm packages, which the package build uses as they are.
work=$out/package
rm -rf "$work" && mkdir -p "$work/revlane-$version"
src=$work/revlane-$version
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' path; do
  [[ -e $path ]] && printf '%s\0' "$path"
done | tar --null -T - -cf - | tar -xf - -C "$src"
[[ -d ui/node_modules ]] || { echo "no ui/node_modules: run scripts/install-deps.sh first" >&2; exit 1; }
cp -al ui/node_modules "$src/ui/node_modules"

# The changelog entry, dated by the last commit so that two builds of one commit agree.
when=$(git log -1 --format=%cD 2>/dev/null || date -R)
cat > "$src/debian/changelog" <<ENTRY
revlane ($version) bookworm; urgency=medium

  * Revlane $version.

 -- Revlane maintainers <maintainers@revlane.dev>  $when
ENTRY

(cd "$src" && dpkg-buildpackage --build=binary --no-sign -j"${JOBS:-$(nproc)}")
deb=revlane_${version}_amd64.deb
mv "$work/$deb" "$out/$deb"
echo "== built $out/$deb"

# No error, and no warning that debian/revlane.lintian-overrides does not explain.
lintian --fail-on error,warning --display-info "$out/$deb"
echo "== lintian: no error, no unexplained warning"
