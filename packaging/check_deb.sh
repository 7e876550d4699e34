#!/usr/bin/env bash
# Packs an already built tree into the .deb and its debug package, as `cpack -G DEB` does, and
# checks them as Debian's archive would: lintian (default profile) must print nothing for the
# .deb, both packages' md5sums must hold, and the debug package must hold the debug file of
# every binary that the .deb carries stripped.
# Exits 77 (skipped) when lintian is not installed.
#   packaging/check_deb.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
if ! command -v lintian >/dev/null; then
  echo "SKIPPED: lintian is not installed (scripts/setup.sh installs it)"
  exit 77
fi

out=$(mktemp -d /tmp/tembrix-check-deb-XXXXXX)
trap 'rm -rf "$out"' EXIT
# -B keeps the package and CPack's staging directory out of the build tree.
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
deb=$(echo "$out"/tembrix_*.deb)
ddeb=$(echo "$out"/tembrix-dbgsym_*.ddeb)
[ -f "$deb" ] && [ -f "$ddeb" ] || { echo "FAIL: cpack made no .deb and .ddeb"; ls "$out"; exit 1; }
echo "built $(basename "$deb") and $(basename "$ddeb")"

# Each package's md5sums must hold its files, as `dpkg --verify` reads them; every stripped binary
# must find its debug file in the debug package by its build id.
rm -rf "$out/_CPack_Packages"
for package in deb ddeb; do
  dpkg-deb --raw-extract "${!package}" "$out/$package"
  (cd "$out/$package" && md5sum --quiet -c DEBIAN/md5sums &&
    [ "$(wc -l <DEBIAN/md5sums)" -eq "$(find usr -type f | wc -l)" ]) ||
    { echo "FAIL: the md5sums of the $package do not list its files"; exit 1; }
done
binaries=0
for binary in "$out/deb/usr/bin/tembrix" "$out"/deb/usr/lib/*/tembrix/hrttp.dll; do
  id=$(readelf -n "$binary" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
  [ -n "$id" ] && [ -f "$out/ddeb/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] ||
    { echo "FAIL: no debug file for $binary"; exit 1; }
  ! readelf -S "$binary" | grep -q '\.symtab' || { echo "FAIL: $binary is not stripped"; exit 1; }
  binaries=$((binaries + 1))
done
[ "$binaries" -eq 2 ] || { echo "FAIL: $binaries binaries found, 2 expected"; exit 1; }
echo "md5sums hold; both binaries stripped, their debug files in the debug package"

status=0
report=$(lintian "$deb") || status=$?
if [ -n "$report" ] || [ "$status" -ne 0 ]; then
  echo "FAIL: lintian (status $status):"
  echo "$report"
  exit 1
fi
echo "lintian: no tags"
