"""Counts start stalls: launches the program on a player case again and again and tells how many
launches never got the video playing. Not part of the suite; run by hand, e.g.

    TEMBRIX_PROGRAM=build/app/tembrix TEMBRIX_PLAYERS_DIR=build/tests/e2e/players \\
        python3 tests/e2e/stall_loop.py hls-ts flv --launches 50

A launch counts as started when the page reports the video playing past 0.5 s within --timeout
seconds (30) of the notice being accepted; otherwise it is a stall, and its last report is printed.
A launch where the program itself did not come up to the page (the notice never went, say) is
counted apart, as a failed launch, and the loop goes on. Launches that started only after the
program loaded the page again are counted too, by why: a video that failed before its first
frame, or a hung page.
"""

import argparse
import os
import statistics
import sys
import tempfile
import time

from harness import ADDRESS_FILE, Display, Session, reap_orphans, store_ini_value, \
    wait_no_webkit_left
from test_players import CASE_BY_NAME, PlayerSite, players_folder


# What the program says when it loads a page again because its video failed before the first
# frame; any other reload before the start is its recovery from a hung page.
FAILED_START = "网页视频未能开始播放"


def launch(display, site, case, timeout):
    """One launch: ("started", (seconds from the acceptance to the video playing, why the page
    was loaded again: a list)), ("stalled", the page's last report and what the program said)
    or ("failed", why)."""
    session = Session(display, os.environ["TEMBRIX_PROGRAM"])
    store_ini_value(session, ADDRESS_FILE, "y", "x", site.url(case))
    program = session.start()
    try:
        asked = time.monotonic()  # the program opens the page once the notice is accepted
        try:
            program.accept()
        except (AssertionError, TimeoutError) as error:
            return "failed", error
        accepted = time.monotonic()
        try:
            start = site.started(case, accepted, timeout)
            page_path = site.url(case)[len(site.server.url("")):]
            reloads = len(site.server.requested_since(page_path, asked)) - 1
            failed_starts = program.output().count(FAILED_START)
            why = ["failed start"] * failed_starts + ["hang"] * (reloads - failed_starts)
            return "started", (start["_at"] - accepted, why)
        except AssertionError:
            said = [line for line in program.output().splitlines() if line.startswith("tembrix:")]
            return "stalled", f"{site.last(case)}; the program said: {said}"
    finally:
        program.kill()
        wait_no_webkit_left()
        reap_orphans(keep=set())
        session.remove()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("cases", nargs="+", choices=sorted(CASE_BY_NAME))
    parser.add_argument("--launches", type=int, default=50)
    # As long as the player suite waits: the program's recovery of a start that hangs, up to
    # three reloads, fits in it.
    parser.add_argument("--timeout", type=float, default=30)
    options = parser.parse_args()

    workdir = tempfile.mkdtemp(prefix="tembrix-stall-loop-")
    # One compile of the ad filters for all launches, as for a user's starts.
    os.environ.setdefault("TEMBRIX_E2E_FILTER_STORE", os.path.join(workdir, "filter-store"))
    display = Display(workdir)
    site = PlayerSite(players_folder())
    try:
        for name in options.cases:
            case = CASE_BY_NAME[name]
            counts = {"started": 0, "stalled": 0, "failed": 0, "failed start": 0, "hang": 0}
            start_seconds = []
            for number in range(1, options.launches + 1):
                outcome, detail = launch(display, site, case, options.timeout)
                counts[outcome] += 1
                if outcome == "started":
                    seconds, reloads = detail
                    start_seconds.append(seconds)
                    for why in set(reloads):
                        counts[why] += 1
                    detail = f"{seconds:.1f} s" + (f" after reloads for: {', '.join(reloads)}"
                                                   if reloads else "")
                print(f"{name} launch {number}: {outcome}" + (f"; {detail}" if detail else ""),
                      flush=True)
            print(f"{name}: {counts['stalled']} stalls in {options.launches} launches "
                  f"(started only after a reload: {counts['failed start']} after a failed start, "
                  f"{counts['hang']} after a hang; {counts['failed']} failed before the page)",
                  flush=True)
            if start_seconds:
                print(f"{name}: acceptance to playing: median "
                      f"{statistics.median(start_seconds):.1f} s, longest {max(start_seconds):.1f} s",
                      flush=True)
    finally:
        site.server.stop()
        display.stop()


if __name__ == "__main__":
    sys.exit(main())
