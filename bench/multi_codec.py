"""A stream offered in several codecs, as the large video sites offer theirs: the player suite's
multi-codec DASH page (AV1, HEVC and H.264 of one picture, both sizes, ranked AV1 first) played
with dash.js in the program and in the bare WebKit view. Each plays whatever codec its browser
says it plays best.

Figures of a round, per subject:
  codec cpu     CPU time of the process tree over 10 s of playback, from the page's first report
                of the video playing past 0.5 s
  codec         which codec the player chose (printed, not a number)
  codec dropped video frames dropped over those 10 s, of those decoded
"""

import time

from harness import ADDRESS_FILE, NOTICE_ACCEPT, Session, cpu_seconds, store_ini_value
from test_players import CASE_BY_NAME

SECONDS = 10
CASE = CASE_BY_NAME["multi-codec"]


def _played(player_site, pid, since):
    """The figures of SECONDS of playback in the process tree of pid."""
    start = player_site.started(CASE, since, timeout=60)
    before = cpu_seconds(pid)
    time.sleep(SECONDS)
    cpu = cpu_seconds(pid) - before
    end = player_site.last(CASE)
    decoded = int(end["decoded"]) - int(start["decoded"])
    return {"codec cpu": cpu, "codec dropped": int(end["dropped"]) - int(start["dropped"]),
            "codec decoded": decoded, "codec": end["codec"]}


def measure_program(display, program_file, player_site, finish):
    session = Session(display, program_file)
    store_ini_value(session, ADDRESS_FILE, "y", "x", player_site.url(CASE))
    program = session.start()
    notice = program.notice()
    accepted = time.monotonic()
    display.click(*notice.client_point(NOTICE_ACCEPT))
    figures = _played(player_site, program.pid, accepted)
    program.close_main()
    finish(session, program.wait_exit(30), 0)
    return figures


def measure_browser(display, command, player_site, finish):
    session = Session(display, command[0])
    started = time.monotonic()
    program = session.start(command=command + [player_site.url(CASE)])
    figures = _played(player_site, program.pid, started)
    program.process.terminate()
    finish(session, program.wait_exit(30), -15)
    return figures
