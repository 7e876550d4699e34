#!/usr/bin/env bash
# Starts the installed /usr/bin/tembrix as an unprivileged user on a private Xvfb screen with
# openbox, waits for the consent notice, declines it with Esc and checks the exit status, and
# that the engine was found though /usr/bin cannot be written. `man tembrix` must show the manual
# page. Run as root, with the package installed: by packaging/try_deb.sh, and as the package's
# autopkgtest.
#   packaging/try_installed.sh [user]
set -euo pipefail
user=${1:-nobody}
[ "$(id -u)" -eq 0 ] || { echo "run as root: it starts the program as $user" >&2; exit 2; }
source "$(dirname "$0")/installed_notice.sh"

if command -v man >/dev/null; then
  page=$(MANWIDTH=80 man -P cat tembrix 2>&1 | grep -m 1 'tembrix - ') || true
  [ -n "$page" ] || { echo "FAIL: man tembrix shows no page"; exit 1; }
  echo "man tembrix: $(echo $page)"
else
  echo "man is not installed: the manual page is not looked at"
fi

start_screen
start_program "$user" /usr/bin/tembrix
await_notice
[ ! -e /usr/bin/hrttp.dll ] || { echo "FAIL: /usr/bin/hrttp.dll exists"; exit 1; }
echo "engine found through RUNPATH; skin file: $(ls "$runtime")"
decline_notice
echo "PASS"
