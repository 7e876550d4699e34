# Sourced by the checks of an installed program, which start it on a private Xvfb screen with
# openbox and see its consent notice. Sourcing makes the scratch folder `work`, removed when the
# script exits, together with the processes in `pids` ended.
#   start_screen                 starts the screen and exports its DISPLAY
#   start_program USER FILE [NAME=VALUE...]
#                                starts the program FILE on the screen with a session bus of its
#                                own, fresh home and runtime folders in `work` and the variables
#                                given; as USER (run as root), or as the caller when USER is
#                                empty; its output goes to $work/tembrix.log; sets `program`
#   await_notice                 waits for the notice and prints its place, failing with the
#                                program's output when none comes; sets `notice` to its window
#   decline_notice               presses Esc on the notice and checks that the program ends
#                                with status 0

work=$(mktemp -d /tmp/tembrix-installed-XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  chmod -R u+w "$work"
  rm -rf "$work"
}
trap cleanup EXIT

start_screen() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  exec 3>&-
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$work/display")"
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  sleep 1
}

start_program() {
  local user=$1 file=$2
  shift 2
  home="$work/home"
  runtime="$work/runtime"
  local as=()
  if [ -n "$user" ]; then
    install -d -o "$user" -m 700 "$home" "$runtime"
    as=(runuser -u "$user" --)
  else
    install -d -m 700 "$home" "$runtime"
  fi
  echo "== starting $file as ${user:-$(id -un)} on $DISPLAY"
  "${as[@]}" env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 DISPLAY="$DISPLAY" \
    XDG_RUNTIME_DIR="$runtime" "$@" dbus-run-session -- "$file" >"$work/tembrix.log" 2>&1 &
  program=$!
  pids+=($program)
}

await_notice() {
  notice=""
  for _ in $(seq 100); do
    notice=$(xdotool search --onlyvisible --name '注意事项' 2>/dev/null | head -n 1) && [ -n "$notice" ] && break
    sleep 0.2
  done
  [ -n "$notice" ] || { echo "FAIL: no notice"; cat "$work/tembrix.log"; exit 1; }
  xwininfo -id "$notice" | grep -E 'Absolute|Width|Height'
  echo "notice shown: $(xdotool getwindowname "$notice")"
}

decline_notice() {
  xdotool mousemove 950 500 click 1 key Escape
  local status=0
  wait "$program" || status=$?
  echo "exit status after Esc: $status"
  [ "$status" -eq 0 ] || { cat "$work/tembrix.log"; exit 1; }
}
