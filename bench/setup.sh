#!/usr/bin/env bash
# Installs what the benchmark needs beyond the project's own set-up: the peer browsers that the
# program is measured against (surf, WebKitGTK's own; Chromium and Firefox ESR, the browsers a
# user would pick instead, for playback: bench/peers.py), and gnuplot (without X), which draws the
# soak's plot (bench/soak.py). Not part of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
packages=(surf chromium firefox-esr gnuplot-nox)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}" || {
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}
