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

work=$(mktemp -d /tmp/tembrix-installed-XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if command -v man >/dev/null; then
  page=$(MANWIDTH=80 man -P cat tembrix 2>&1 | grep -m 1 'tembrix - ') || true
  [ -n "$page" ] || { echo "FAIL: man tembrix shows no page"; exit 1; }
  echo "man tembrix: $(echo $page)"
else
  echo "man is not installed: the manual page is not looked at"
fi

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

home="$work/home"
runtime="$work/runtime"
install -d -o "$user" -m 700 "$home" "$runtime"
echo "== starting /usr/bin/tembrix as $user on $DISPLAY"
runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 DISPLAY="$DISPLAY" \
  XDG_RUNTIME_DIR="$runtime" /usr/bin/tembrix >"$work/tembrix.log" 2>&1 &
program=$!
pids+=($program)

notice=""
for _ in $(seq 100); do
  notice=$(xdotool search --onlyvisible --name '注意事项' 2>/dev/null | head -n 1) && [ -n "$notice" ] && break
  sleep 0.2
done
[ -n "$notice" ] || { echo "FAIL: no notice"; cat "$work/tembrix.log"; exit 1; }
xwininfo -id "$notice" | grep -E 'Absolute|Width|Height'
echo "notice shown: $(xdotool getwindowname "$notice")"
[ ! -e /usr/bin/hrttp.dll ] || { echo "FAIL: /usr/bin/hrttp.dll exists"; exit 1; }
echo "engine found through RUNPATH; skin file: $(ls "$runtime")"

xdotool mousemove 950 500 click 1 key Escape
status=0
wait "$program" || status=$?
echo "exit status after Esc: $status"
[ "$status" -eq 0 ] || { cat "$work/tembrix.log"; exit 1; }
echo "PASS"
