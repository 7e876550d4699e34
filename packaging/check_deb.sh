#!/usr/bin/env bash
# Packs an already built tree into the .deb and its debug package, as `cpack -G DEB` does, and
# checks them as Debian's archive would: lintian (default profile) must print nothing, and the
# debug package must hold the debug file of every binary that the .deb carries stripped.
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

binaries=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -cE '^\./usr/(bin/tembrix|lib/.*/hrttp\.dll)$')
debug_files=$(dpkg-deb -c "$ddeb" | grep -c '/usr/lib/debug/\.build-id/.*\.debug$' || true)
echo "binaries: $binaries, debug files: $debug_files"
[ "$binaries" -eq 2 ] && [ "$debug_files" -eq "$binaries" ] || { echo "FAIL: debug files missing"; exit 1; }

status=0
report=$(lintian "$deb") || status=$?
if [ -n "$report" ] || [ "$status" -ne 0 ]; then
  echo "FAIL: lintian (status $status):"
  echo "$report"
  exit 1
fi
echo "lintian: no tags"
