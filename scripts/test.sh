#!/usr/bin/env bash
# Set-up, build, and run every test on a virtual 1920x1080 display.
# --sanitize builds and tests with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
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
exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure --timeout 600
