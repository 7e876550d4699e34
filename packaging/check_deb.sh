#!/usr/bin/env bash
# Builds the Debian packages as the README tells users to (packaging/build_deb.sh, from the
# committed tree, here without running the tests) and checks them as Debian's archive would:
# lintian on the .changes (the source package, the program's package and its debug package)
# must report nothing above info, both binary packages' md5sums must hold, and the debug package
# must hold the debug file of every binary that the program's package carries stripped.
# Exits 77 (skipped) when lintian or dpkg-buildpackage is not installed, or SOURCE_DIR is not a
# git checkout's top (as in a build from the source package).
#   packaging/check_deb.sh SOURCE_DIR
set -euo pipefail
source=$(realpath "$1")
for tool in lintian dpkg-buildpackage dh; do
  command -v "$tool" >/dev/null ||
    { echo "SKIPPED: $tool is not installed (scripts/setup.sh installs it)"; exit 77; }
done
if [ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" != "$source" ]; then
  echo "SKIPPED: $source is not a git checkout; the package is built from its commit"
  exit 77
fi

out=$(mktemp -d /tmp/tembrix-check-deb-XXXXXX)
trap 'rm -rf "$out"' EXIT
if ! DEB_BUILD_OPTIONS=nocheck "$source/packaging/build_deb.sh" "$out" >"$out/build.log" 2>&1; then
  tail -n 60 "$out/build.log"
  echo "FAIL: the package build failed"
  exit 1
fi
changes=$(echo "$out"/tembrix_*.changes)
deb=$(echo "$out"/tembrix_*.deb)
ddeb=$(echo "$out"/tembrix-dbgsym_*.deb)
[ -f "$changes" ] && [ -f "$deb" ] && [ -f "$ddeb" ] && [ -f "$(echo "$out"/tembrix_*.dsc)" ] ||
  { echo "FAIL: no .changes, .dsc, .deb and debug .deb"; ls "$out"; exit 1; }
echo "built $(cd "$out" && echo *.changes *.dsc *.deb)"

# Each package's md5sums must hold its files, as `dpkg --verify` reads them; every binary must be
# stripped, and find its debug file in the debug package by its build id, but the skin engine,
# which is linked stripped (the program carries it).
for package in deb ddeb; do
  dpkg-deb --raw-extract "${!package}" "$out/$package"
  (cd "$out/$package" && md5sum --quiet -c DEBIAN/md5sums &&
    [ "$(wc -l <DEBIAN/md5sums)" -eq "$(find usr -type f | wc -l)" ]) ||
    { echo "FAIL: the md5sums of the $package do not list its files"; exit 1; }
done
binaries=0
while read -r binary; do
  readelf -h "$binary" >/dev/null 2>&1 || continue
  binaries=$((binaries + 1))
  ! readelf -S "$binary" | grep -q '\.symtab' || { echo "FAIL: $binary is not stripped"; exit 1; }
  [ "$(basename "$binary")" != hrttp.dll ] || continue
  id=$(readelf -n "$binary" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
  [ -n "$id" ] && [ -f "$out/ddeb/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] ||
    { echo "FAIL: no debug file for $binary"; exit 1; }
done < <(find "$out/deb/usr" -type f)
[ "$binaries" -ge 3 ] ||
  { echo "FAIL: $binaries binaries found, the program, its engine and browser module expected"; exit 1; }
echo "md5sums hold; $binaries binaries stripped, their debug files in the debug package"

status=0
lintian --fail-on error,warning "$changes" >"$out/lintian.log" 2>&1 || status=$?
cat "$out/lintian.log"
[ "$status" -eq 0 ] || { echo "FAIL: lintian found errors or warnings (status $status)"; exit 1; }
echo "lintian: nothing above info"
