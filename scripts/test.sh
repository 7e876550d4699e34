#!/usr/bin/env bash
# Set-up, build, and run every test on a virtual 1920x1080 display.
#   scripts/test.sh [--sanitize]
#     --sanitize builds and tests with AddressSanitizer and UndefinedBehaviorSanitizer.
#   scripts/test.sh --repeat N [--load] [PATTERN]
#     runs the tests whose names match PATTERN (a ctest -R expression; the end-to-end tests when
#     none is given) up to N times each, stopping a test at its first failure, to see whether it
#     is steady; --load keeps one core busy meanwhile (stress-ng). Not part of the test command.
#     The soak's short form (soak.short, twenty minutes) runs only this way: --repeat 1 soak.
set -euo pipefail
cd "$(dirname "$0")/.."

repeat=""
load=false
pattern='^e2e\.'
if [ "${1:-}" = "--repeat" ]; then
  repeat=${2:?"--repeat needs a count"}
  shift 2
  if [ "${1:-}" = "--load" ]; then
    load=true
    shift
  fi
  pattern=${1:-$pattern}
  set --
fi

scripts/setup.sh
dir=$(scripts/build.sh "$@" | tail -n 1)
# Under the sanitizers, leaks inside the system's libraries are not the program's.
# Thread-local storage is not scanned: the browser module, loaded while threads run, has the
# loader resize each thread's storage vector, which the leak checker's thread tracer then crashes
# on reading.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0:use_tls=0"
# The sanitizer's own dlopen is the caller that the loader sees, so the run path that leads the
# program to its browser module does not count there; the library path does.
if [ "${1:-}" = "--sanitize" ]; then
  export LD_LIBRARY_PATH="$PWD/$dir/modules${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
fi
cd "$dir"
run_tests=(xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure --timeout 600)
if [ -z "$repeat" ]; then
  exec "${run_tests[@]}" -LE soak
fi

if $load; then
  stress-ng --cpu 1 --quiet &
  load_pid=$!
  trap 'kill $load_pid' EXIT
fi
"${run_tests[@]}" --repeat "until-fail:$repeat" -R "$pattern"
