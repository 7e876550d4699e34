#!/usr/bin/env bash
# Installs what the benchmark needs beyond the project's own set-up: surf, the peer browser that
# the program is measured against. Not part of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
dpkg-query -W -f='${Status}' surf 2>/dev/null | grep -q "install ok installed" && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get install -y -q --no-install-recommends surf || {
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends surf
}
