#!/usr/bin/env bash
# Set-up, build, and run every test on a virtual 1920x1080 display.
# --sanitize builds and tests with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
dir=$(scripts/build.sh "$@" | tail -n 1)
# Under the sanitizers, leaks inside the system's libraries are not the program's.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
cd "$dir"
exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure --timeout 600
