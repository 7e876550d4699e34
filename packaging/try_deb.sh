#!/usr/bin/env bash
# Installs a built Tembrix .deb on this machine (root), runs packaging/try_installed.sh on it,
# then removes the package again and checks that it left no file behind.
#   packaging/try_deb.sh build-deb/tembrix_1.0.0-1_amd64.deb [user]
set -euo pipefail
deb=$(realpath "$1")
[ "$(id -u)" -eq 0 ] || { echo "run as root: it installs and removes a package" >&2; exit 2; }

files=$(mktemp /tmp/tembrix-deb-files-XXXXXX)
trap 'rm -f "$files"' EXIT
export DEBIAN_FRONTEND=noninteractive
echo "== installing $deb"
apt-get install -y -q "$deb" >/dev/null
dpkg -L tembrix | tee "$files"
"$(dirname "$0")/try_installed.sh" "${@:2}"

echo "== removing the package"
apt-get purge -y -q tembrix >/dev/null
if dpkg -s tembrix >/dev/null 2>&1; then echo "FAIL: the package is still known"; exit 1; fi
while read -r file; do
  [ -f "$file" ] && { echo "FAIL: the package left $file behind"; exit 1; }
done <"$files"
engine_dir=$(dirname "$(grep '/hrttp\.dll$' "$files")")
[ ! -e "$engine_dir" ] || { echo "FAIL: the package left $engine_dir behind"; exit 1; }
echo "PASS"
