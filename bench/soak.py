#!/usr/bin/env python3
"""A long session: the program shows live rooms of the bullet-comment sites for two hours while
the site panel is used, and its processes' memory, descriptors and threads are sampled
throughout.

    python3 bench/soak.py --program build/app/tembrix --out /work/bench-out/soak \
        [--minutes 120] [--check]

The pages are the live rooms of tests/e2e/test_players.py: DPlayer and ArtPlayer on hls.js,
playing a live HLS channel that never ends (the 30 s stream of tests/e2e/streams.py in a loop)
with twelve bullet comments a second flying over it. Every minute a preset site's button is
pressed (in turn), and the browser is sent back to a live room, the other player's each time,
by typing its address into the panel and pressing 添加地址, which also stores it; every fifth
minute the stored address is then deleted with the panel's delete button. The preset sites are
on the internet, which is out of reach here: the program runs with https_proxy pointing at a
local stand-in that notes each tunnel asked for and refuses it, so a press leaves the machine
with nothing: the proxy's empty error answer, which the browser does not show, and the room
stays on screen until the panel sends the browser back to a room.

Every 10 s, for each process of the program's tree (the UI process, the web and network
processes, the sandbox's helpers): PSS, open file descriptors and threads. Written to
samples.csv (one row a sample, summed by role), processes.csv (one row a process a sample) and
soak.png (gnuplot, which bench/setup.sh installs; left out without it) in --out; the summary
against the goals is printed and kept in summary.txt. For finding out why a goal was missed, --out
also gets requests.csv (every request the local site answered), program.log (the program's own
output), a screenshot of each room that did not play (its log line names what the room asked the
site for meanwhile) and the core file of any of the program's processes that crashed. With
--check the exit status is 1 when a goal is not met: the short form that scripts/test.sh runs in
its repeat mode (`scripts/test.sh --repeat 1 soak`). Each goal's rule is written beside the
judge_ function that applies it; --judge applies the rules that the samples alone decide to a
recorded samples.csv, as tests/e2e/test_soak_rules.py does to its fixtures.
"""

import argparse
import csv
import itertools
import math
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass

sys.dont_write_bytecode = True  # keep the source tree clean of the harness's byte code
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from harness import (ADDRESS_FILE, NETWORK_PROCESS, TOOL_DELETE, TOOL_PRESETS,  # noqa: E402
                     WEB_PROCESS, Display, RefusingProxy, Session, descendants, ini_value,
                     memory_mib, store_ini_value, wait_no_webkit_left, wait_until)
from test_players import LIVE_ROOMS, PlayerSite, playing  # noqa: E402

SAMPLE_SECONDS = 10
# A page reports five times a second; a report older than this is of a page no longer shown.
FRESH_REPORT_SECONDS = 1.0
PRESS_EVERY_MINUTES = 1
DELETE_EVERY_MINUTES = 5
ERROR_PAGE_SECONDS = 5  # how long the browser stays on a preset's page before going back
ROLES = ("ui", "web", "network", "other")
# The goals' figures (the rules are beside the judge_ functions that apply them): the UI
# process's own memory grows at less than UI_GROWTH_MIB_AN_HOUR; no descriptor or thread count
# rises by COUNT_GROWTH over the run; the web process stays under the program's default memory
# ceiling (TEMBRIX_MEMORY_LIMIT) and, once it has settled (SETTLED_MINUTE, or a fifth of a
# shorter run), its own memory grows by no more than WEB_GROWTH_MIB_AN_HOUR.
UI_GROWTH_MIB_AN_HOUR = 2
COUNT_GROWTH = 2
CEILING_MIB = 1024
CEILING_MESSAGE = "网页超出内存上限"
SETTLED_MINUTE = 15
WEB_GROWTH_MIB_AN_HOUR = 20


def role(name):
    return {WEB_PROCESS: "web", NETWORK_PROCESS: "network"}.get(name, "other")


def count_of(pid, what):
    """Open descriptors ("fds") or threads ("threads") of a process; None once it has ended."""
    try:
        if what == "fds":
            return len(os.listdir(f"/proc/{pid}/fd"))
        with open(f"/proc/{pid}/status") as f:
            return next(int(line.split()[1]) for line in f if line.startswith("Threads:"))
    except (OSError, StopIteration):
        return None


class Sampler:
    """Samples the program's tree every SAMPLE_SECONDS from a thread of its own."""

    def __init__(self, program, site, started):
        self.program, self.site, self.started = program, site, started
        self.rows, self.process_rows = [], []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def stop(self):
        self._stop.set()
        self._thread.join()

    def _run(self):
        while True:
            self.sample()
            if self._stop.wait(SAMPLE_SECONDS):
                return

    def sample(self):
        seconds = time.monotonic() - self.started
        tree = [(self.program.pid, "ui")] + [(pid, role(name)) for pid, name in
                                             descendants(self.program.pid)]
        row = {"seconds": round(seconds, 1), "minute": round(seconds / 60, 3),
               "load1": os.getloadavg()[0]}
        for name in ROLES:
            row.update({f"{name}_count": 0, f"{name}_pss_mib": 0.0, f"{name}_anon_mib": 0.0,
                        f"{name}_fds": 0, f"{name}_threads": 0})
        row["web_max_pss_mib"], row["web_max_anon_mib"], row["web_max_pid"] = 0.0, 0.0, 0
        row["network_pid"] = 0
        for pid, kind in tree:
            pss, anon = memory_mib([pid]), memory_mib([pid], "Pss_Anon:")
            fds, threads = count_of(pid, "fds"), count_of(pid, "threads")
            if fds is None or threads is None:
                continue  # ended while being read
            self.process_rows.append({"seconds": row["seconds"], "pid": pid, "role": kind,
                                      "pss_mib": round(pss, 2), "anon_mib": round(anon, 2),
                                      "fds": fds, "threads": threads})
            row[f"{kind}_count"] += 1
            row[f"{kind}_pss_mib"] = round(row[f"{kind}_pss_mib"] + pss, 2)
            row[f"{kind}_anon_mib"] = round(row[f"{kind}_anon_mib"] + anon, 2)
            row[f"{kind}_fds"] += fds
            row[f"{kind}_threads"] += threads
            if kind == "network":
                row["network_pid"] = pid
            if kind == "web" and pss > row["web_max_pss_mib"]:
                row["web_max_pss_mib"], row["web_max_pid"] = round(pss, 2), pid
                row["web_max_anon_mib"] = round(anon, 2)
        reports = [report for report in map(self.site.last, LIVE_ROOMS) if report]
        last = max(reports, key=lambda r: r["_at"]) if reports else {}
        fresh = bool(last) and time.monotonic() - last["_at"] <= FRESH_REPORT_SECONDS
        row.update({"video_page": last.get("page", ""), "video_time": last.get("time", ""),
                    "video_decoded": last.get("decoded", ""),
                    "video_dropped": last.get("dropped", ""),
                    "video_comments": last.get("comments", ""),
                    "video_playing": int(fresh and playing(last))})
        self.rows.append(row)


def back_to_a_room(program, site, room):
    """Sends the browser to a live room through the panel's address box; returns the seconds
    until it plays again."""
    asked = time.monotonic()
    program.add_address(site.url(room))
    site.started(room, asked, timeout=30)
    return time.monotonic() - asked


def press_preset(program, proxy, number):
    """Presses a preset site's button; returns the tunnel the browser then asked for, if any."""
    panel = program.panel()
    pressed = time.monotonic()
    program.display.click(*panel.client_point(TOOL_PRESETS[number % len(TOOL_PRESETS)],
                                              titled=False))
    try:
        return wait_until(lambda: proxy.tunnels_since(pressed), 10, what="a tunnel")[0]
    except TimeoutError:
        return None
    finally:
        time.sleep(ERROR_PAGE_SECONDS)


def delete_stored(program, session):
    """Presses the delete button and waits for the stored address to be gone; returns whether it
    went."""
    panel = program.panel()
    program.display.click(*panel.client_point(TOOL_DELETE, titled=False))
    try:
        wait_until(lambda: ini_value(session.settings_file(ADDRESS_FILE), "y", "x") is None, 15,
                   what="the stored address deleted")
        return True
    except TimeoutError:
        return False


def threads_by_name(pid):
    """The threads of a process counted by name: what a process that went quiet still runs."""
    names = {}
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                name = f.read().strip()
            names[name] = names.get(name, 0) + 1
    except OSError:
        pass
    return ", ".join(f"{name} x{count}" for name, count in sorted(names.items()))


def requests_since(site, moment):
    """The local site's requests since moment, each path with how often it was asked for, and
    the reports by the page that sent them."""
    paths, pages = {}, {}
    for at, path in list(site.server.requests):
        if at >= moment:
            paths[path] = paths.get(path, 0) + 1
    for report in list(site.server.reports):
        if report["_at"] >= moment:
            pages[report.get("page")] = pages.get(report.get("page"), 0) + 1
    return (", ".join(f"{path} x{count}" for path, count in paths.items()) or "none") + (
        "; reports by page: " + ", ".join(f"{page} x{count}" for page, count in pages.items())
        if pages else "")


def keep_core_files(session, out, log):
    """Moves the core files of the program's processes that crashed (the UI and network
    processes write theirs in the program's folder, a page's process in the home folder) into
    out, for a backtrace: the session's folders are removed with it."""
    for folder in (session.run_dir, session.home):
        for name in os.listdir(folder):
            if name == "core" or name.startswith("core."):
                kept = os.path.join(out, f"{os.path.basename(folder)}-{name}")
                shutil.move(os.path.join(folder, name), kept)
                log(f"a process of the program crashed: its core file is {kept}")


def soak(display, program_file, site, minutes, log, out):
    """The run; returns the sampler's rows and the events. The program's own output is kept as
    program.log in out."""
    proxy = RefusingProxy()
    room = LIVE_ROOMS[0]
    session = Session(display, program_file)
    store_ini_value(session, ADDRESS_FILE, "y", "x", site.url(room))
    program = session.start(env={"https_proxy": proxy.url})
    events = {"presses": 0, "tunnels": [], "back": [], "stored": 0, "deleted": 0,
              "not playing": 0, "shown": []}
    try:
        program.open_panel()
        accepted = time.monotonic()
        program.accept()
        site.started(room, accepted, timeout=60)
        started = time.monotonic()
        sampler = Sampler(program, site, started)
        log(f"playing {time.monotonic() - accepted:.1f} s after the notice was accepted")
        shown_from = 0.0  # when the room on screen started playing, in the samples' seconds
        try:
            for minute in range(1, minutes):
                time.sleep(max(0.0, started + minute * 60 - time.monotonic()))
                if program.process.poll() is not None:
                    raise RuntimeError(f"the program ended ({program.process.returncode})")
                if shown_from is not None:
                    events["shown"].append((shown_from, time.monotonic() - started))
                tunnel = press_preset(program, proxy, events["presses"])
                events["presses"] += 1
                events["tunnels"].append(tunnel)
                room = LIVE_ROOMS[minute % len(LIVE_ROOMS)]
                asked = time.monotonic()
                try:
                    back = back_to_a_room(program, site, room)
                    events["back"].append(back)
                    shown_from = time.monotonic() - started
                except AssertionError as error:
                    back = shown_from = None
                    events["not playing"] += 1
                    log(f"minute {minute}: {room.name} did not play: {error}")
                    # What a room that never played asked of the site, and what its process
                    # still runs, tell a request that never went out from a page that hangs.
                    log(f"minute {minute}: the site's requests since the address was given: "
                        f"{requests_since(site, asked)}")
                    pages = [pid for pid, name in descendants(program.pid) if name == WEB_PROCESS]
                    for pid in pages:
                        log(f"minute {minute}: web process {pid} threads: {threads_by_name(pid)}")
                    display.run("import", "-window", "root",
                                os.path.join(out, f"not-playing-{minute}.png"), check=False)
                stored = ini_value(session.settings_file(ADDRESS_FILE), "y",
                                   "x") == site.url(room)
                events["stored"] += stored
                note = f"minute {minute}: preset {events['presses']} -> {tunnel or 'no tunnel'}"
                note += (f", {room.name} playing in {back:.1f} s" if back is not None
                         else f", {room.name} NOT playing")
                note += ", address stored" if stored else ", address NOT stored"
                if minute % DELETE_EVERY_MINUTES == 0:
                    deleted = delete_stored(program, session)
                    events["deleted"] += deleted
                    note += ", stored address deleted" if deleted else ", delete did NOT delete"
                log(note)
            time.sleep(max(0.0, started + minutes * 60 - time.monotonic()))
            if shown_from is not None:
                events["shown"].append((shown_from, time.monotonic() - started))
        finally:
            sampler.stop()
        sampler.sample()  # the end itself
        events["ceiling"] = program.output().count(CEILING_MESSAGE)
        program.close_main()
        status = program.wait_exit(30)
        left = wait_no_webkit_left()
        events["ended badly"] = status != 0 or bool(left)
        if events["ended badly"]:
            log(f"the program ended badly: status {status}, web helpers left {left}")
        return sampler.rows, sampler.process_rows, events
    finally:
        program.kill()
        shutil.copy(program.log_path, os.path.join(out, "program.log"))
        keep_core_files(session, out, log)
        session.remove()
        proxy.shutdown()
        proxy.server_close()


def write_csv(path, rows):
    with open(path, "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=list(rows[0]))
        writer.writeheader()
        writer.writerows(rows)


GNUPLOT = """
set terminal pngcairo size 1200,1400 font ",10"
set output "{png}"
set datafile separator ","
set key autotitle columnhead outside right
set xlabel "minute"
set grid
set multiplot layout 4,1 title "{title}"
set ylabel "UI process (MiB)"
# From the first minute on: the first start's compile of the ad filters would set the scale.
plot "{csv}" every ::6 using "minute":"ui_pss_mib" with lines lw 2 title "UI PSS", \\
     "" every ::6 using "minute":"ui_anon_mib" with lines lw 2 title "its anonymous part"
set ylabel "PSS (MiB)"
plot "{csv}" using "minute":"ui_pss_mib" with lines lw 2 title "UI", \\
     "" using "minute":"web_pss_mib" with lines lw 2 title "web (sum)", \\
     "" using "minute":"web_max_pss_mib" with lines lw 1 title "web (largest)", \\
     "" using "minute":"network_pss_mib" with lines lw 2 title "network", \\
     "" using "minute":"other_pss_mib" with lines lw 2 title "sandbox helpers"
set ylabel "open descriptors"
plot "{csv}" using "minute":"ui_fds" with lines lw 2 title "UI", \\
     "" using "minute":"web_fds" with lines lw 2 title "web (sum)", \\
     "" using "minute":"network_fds" with lines lw 2 title "network", \\
     "" using "minute":"other_fds" with lines lw 2 title "sandbox helpers"
set ylabel "threads"
plot "{csv}" using "minute":"ui_threads" with lines lw 2 title "UI", \\
     "" using "minute":"web_threads" with lines lw 2 title "web (sum)", \\
     "" using "minute":"network_threads" with lines lw 2 title "network", \\
     "" using "minute":"other_threads" with lines lw 2 title "sandbox helpers"
unset multiplot
"""


def plot(csv_path, png_path, title):
    script = GNUPLOT.format(png=png_path, csv=csv_path, title=title)
    subprocess.run(["gnuplot"], input=script.encode(), check=True, timeout=60)


def window(rows, first_minute, last_minute, key):
    return [r[key] for r in rows if first_minute <= r["minute"] <= last_minute]


class Spans:
    """The parts of a run that the goals compare. Minute 5 (a quarter of a shorter run) is the
    reference: start-up, the first compile of the ad filters, the first loads and what a process
    opens once on first use are over by then (the network process holds one descriptor more from
    about minute 3 on). The early span follows it and the last span ends the
    run, both 5 minutes (a quarter of a shorter run) long: each takes in five panel cycles, one
    of them deleting the stored address."""

    def __init__(self, minutes):
        self.reference = self.length = min(5, minutes / 4)
        self.early = (self.reference, self.reference + self.length)
        self.last = (minutes - self.length, minutes + 1)  # the end's own sample comes just after
        self.hours_apart = (minutes - self.length - self.reference) / 60  # their middles too


@dataclass
class Verdict:
    """One goal judged on the samples: met or not, and the summary's lines that show why."""
    goal: str
    met: bool
    lines: list


def met_text(met):
    return "met" if met else "NOT MET"


def judge_ui_memory(rows, spans):
    # Rule: the UI process's own memory, its anonymous part (heap and other private memory),
    # grows at less than UI_GROWTH_MIB_AN_HOUR from its median over the early span to its median
    # over the last span.
    # A median leaves out the single samples lifted while a press's passing threads hold their
    # stacks. The PSS is shown but not judged: the pages of GTK, the fonts and the web engine's
    # libraries count in it by how many processes map them at the moment, so other programs
    # starting and ending on the machine move it by 10 MiB at once.
    early, last = (statistics.median(window(rows, *span, "ui_anon_mib"))
                   for span in (spans.early, spans.last))
    pss_early, pss_last = (statistics.median(window(rows, *span, "ui_pss_mib"))
                           for span in (spans.early, spans.last))
    an_hour = (last - early) / spans.hours_apart
    met = an_hour < UI_GROWTH_MIB_AN_HOUR
    return Verdict("UI process memory", met, [
        f"UI process's own (anonymous) memory, median of minutes {spans.early[0]:g}-"
        f"{spans.early[1]:g} -> of the last {spans.length:g}: {early:.2f} -> {last:.2f} MiB, "
        f"{last - early:+.2f} MiB, {an_hour:+.2f} MiB an hour (goal < {UI_GROWTH_MIB_AN_HOUR:g}): "
        f"{met_text(met)}",
        f"  its PSS, not judged (other programs' sharing moves it): {pss_early:.1f} -> "
        f"{pss_last:.1f} MiB, {pss_last - pss_early:+.2f} MiB"])


def per_minute_medians(rows, key, first_minute):
    """(the middle of each minute from first_minute on, the key's median over it)."""
    minutes = {}
    for row in rows:
        if row["minute"] >= first_minute:
            minutes.setdefault(math.floor(row["minute"] - first_minute), []).append(row[key])
    return [(first_minute + minute + 0.5, statistics.median(counts))
            for minute, counts in sorted(minutes.items())]


def theil_sen_slope(points):
    """The median of the slopes between every two points: a line that a few odd points (a minute
    with a spare web process, a press that lasted) do not tilt."""
    return statistics.median((y2 - y1) / (x2 - x1)
                             for (x1, y1), (x2, y2) in itertools.combinations(points, 2))


def judge_counts(rows, spans):
    # Rule: a descriptor or thread count grows when the line through its per-minute medians from
    # the reference minute on (Theil-Sen) rises by COUNT_GROWTH or more over the run.
    # A leaked descriptor or thread is held for good, so a leak lifts every minute after it; a
    # connection (the network process holds one more for the minute after some presses) or a
    # passing thread (a press's, in the UI process) lifts a sample or a minute, and the count
    # goes back. Two spans' figures alone are a coin's toss apart (medians a whole count apart as
    # the connections fall, floors one apart with the page's media threads); the line weighs
    # every minute, and one more every five minutes lifts it by three over the short form's
    # fifteen.
    # A process that the engine started in place of one that ended has counts of its own: the
    # line is drawn through the last one's minutes, and its replacement is a goal of its own.
    lines = [f"descriptors and threads; rule: a count grows when the line through its per-minute "
             f"medians from minute {spans.reference:g} on (Theil-Sen) rises by {COUNT_GROWTH} or "
             f"more; web is the sum over the web processes alive, other the sandbox's helpers "
             f"(bwrap, xdg-dbus-proxy):"]
    grown = []
    for kind in ROLES:
        since = max([spans.reference] + [last_process_since(rows, key)
                                         for key, _ in REPLACEABLE if key.startswith(kind)])
        for what in ("fds", "threads"):
            key = f"{kind}_{what}"
            medians = per_minute_medians(rows, key, since)
            rise = theil_sen_slope(medians) * (medians[-1][0] - medians[0][0])
            grows = rise >= COUNT_GROWTH
            if grows:
                grown.append(key)
            seen = window(rows, since, math.inf, key)
            lines.append(f"  {key:<16} rises {rise:+5.2f}   median of minutes {spans.early[0]:g}-"
                         f"{spans.early[1]:g} {statistics.median(window(rows, *spans.early, key)):g}"
                         f", of the last {spans.length:g} "
                         f"{statistics.median(window(rows, *spans.last, key)):g}, range from "
                         f"minute {since:g} {min(seen)}-{max(seen)}   "
                         f"{'grows' if grows else 'steady'}")
    lines.append(f"  no descriptor or thread count grows: {met_text(not grown)}"
                 + (f" ({', '.join(grown)})" if grown else ""))
    return Verdict("descriptors and threads", not grown, lines)


def judge_ceiling(rows, ceiling_messages):
    # Rule: no web process's PSS reaches the program's memory ceiling, and the program never
    # says it ended a page there.
    highest = max(r["web_max_pss_mib"] for r in rows)
    met = highest < CEILING_MIB and not ceiling_messages
    return Verdict("memory ceiling", met, [
        f"web process PSS: highest of any one {highest:.1f} MiB (ceiling {CEILING_MIB} MiB); the "
        f"program's ceiling message seen {ceiling_messages} times: {met_text(met)}"])


# The processes that the engine starts anew when one ends: the sample's column with the one's
# id, and its name in the summary.
REPLACEABLE = (("web_max_pid", "the page's process (the largest web process)"),
               ("network_pid", "the network process"))


def last_process_since(rows, pid_key):
    """The minute of the first sample of the process that the last sample has in pid_key."""
    since = rows[-1]["minute"]
    for row in reversed(rows):
        if row[pid_key] != rows[-1][pid_key]:
            break
        since = row["minute"]
    return since


def judge_processes_kept(rows):
    # Rule: the page's process and the network process are each the same one in every sample.
    # Either ends only by a crash (or the page's at the ceiling); the engine then starts another,
    # and the page loads anew.
    lines, met = [], True
    for key, name in REPLACEABLE:
        ids = [(r["minute"], r[key]) for r in rows if r[key]]
        replaced = [minute for (_, before), (minute, after) in zip(ids, ids[1:]) if after != before]
        met = met and not replaced
        lines.append(f"{name} ended and was replaced {len(replaced)} times"
                     + (f" (at minute {', '.join(f'{minute:g}' for minute in replaced)})"
                        if replaced else "") + f": {met_text(not replaced)}")
    return Verdict("processes kept", met, lines)


def web_growth(rows, minutes, key):
    """The page's process's figure (key) from the settled minute on: (that minute, its
    least-squares slope in MiB an hour, the median of its first and last five minutes). Only the
    largest web process counts: a spare one the engine keeps is small."""
    settled = SETTLED_MINUTE if minutes >= 2 * SETTLED_MINUTE else minutes / 5
    points = [(r["minute"], r[key]) for r in rows if r["minute"] >= settled]
    slope = statistics.linear_regression(*zip(*points)).slope * 60
    first = statistics.median(mib for minute, mib in points if minute <= settled + 5)
    last = statistics.median(mib for minute, mib in points if minute >= minutes - 5)
    return settled, slope, first, last


def judge_web_growth(rows, minutes, allowed):
    # Rule: from the settled minute on, the page's process's own memory, its anonymous part,
    # grows by no more than the allowed MiB an hour (least-squares slope).
    # Its PSS is shown but not judged, as the UI process's: the engine's libraries count in it
    # shared with every other process that maps them.
    settled, slope, first, last = web_growth(rows, minutes, "web_max_anon_mib")
    _, pss_slope, pss_first, pss_last = web_growth(rows, minutes, "web_max_pss_mib")
    met = slope <= allowed
    return Verdict("web process growth", met, [
        f"web process's own (anonymous) memory from minute {settled:g} on: {slope:+.1f} MiB an "
        f"hour (least squares; goal <= {allowed:g}): {met_text(met)}; median of minutes "
        f"{settled:g}-{settled + 5:g} {first:.1f} MiB, of the last 5 {last:.1f} MiB",
        f"  its PSS, not judged: {pss_slope:+.1f} MiB an hour, {pss_first:.1f} -> "
        f"{pss_last:.1f} MiB"])


def judge_samples(rows, minutes, allowed_web_growth, ceiling_messages=0):
    """The goals that the samples alone decide, as Verdicts."""
    spans = Spans(minutes)
    return [judge_ui_memory(rows, spans), judge_counts(rows, spans),
            judge_ceiling(rows, ceiling_messages), judge_processes_kept(rows),
            judge_web_growth(rows, minutes, allowed_web_growth)]


def read_samples(path):
    """A run's samples.csv as rows of numbers (a page's address stays text)."""
    def number(text):
        try:
            return int(text)
        except ValueError:
            try:
                return float(text)
            except ValueError:
                return text
    with open(path, newline="") as f:
        return [{key: number(value) for key, value in row.items()} for row in csv.DictReader(f)]


def summary(rows, events, minutes, allowed_web_growth):
    """The lines of the summary against the goals."""
    lines = [f"samples: {len(rows)} over {rows[-1]['minute']:.1f} minutes, every "
             f"{SAMPLE_SECONDS} s",
             f"load average (1 min) while sampling: min {min(r['load1'] for r in rows):.2f}, "
             f"median {statistics.median(r['load1'] for r in rows):.2f}, "
             f"max {max(r['load1'] for r in rows):.2f}"]
    for verdict in judge_samples(rows, minutes, allowed_web_growth, events["ceiling"]):
        lines += verdict.lines
    # Rule: the program ends by its close box with status 0, and none of the web engine's
    # helpers outlives it.
    lines.append(f"the program ended by its close box with status 0, no helper left: "
                 f"{met_text(not events['ended badly'])}")
    lines.append(f"web processes alive at once: {min(r['web_count'] for r in rows)}-"
                 f"{max(r['web_count'] for r in rows)}")
    tunnels = [t for t in events["tunnels"] if t]
    back = events["back"]
    lines.append(f"panel: {events['presses']} preset presses, {len(tunnels)} of them asked the "
                 f"proxy for their site ({', '.join(sorted(set(tunnels)))}); back to the stream "
                 f"{len(back)} times"
                 + (f" (median {statistics.median(back):.1f} s, max {max(back):.1f} s)"
                    if back else "")
                 + f", not playing again {events['not playing']} times; address stored after "
                 f"{events['stored']} returns, deleted {events['deleted']} times")
    # Rule: every room that the panel sends the browser back to starts playing within 30 s.
    lines.append(f"  every room the panel sent the browser back to played again: "
                 f"{met_text(not events['not playing'])}")
    played = sum(r["video_playing"] for r in rows)
    comments = [int(r["video_comments"]) for r in rows if r["video_comments"] != ""]
    lines.append(f"video: playing in {played} of {len(rows)} samples (a report of the page's at "
                 f"most {FRESH_REPORT_SECONDS:g} s old, of a video not paused with the data to go "
                 f"on; a page change takes a few seconds a minute); comments sent by the page on "
                 f"screen at the end: {comments[-1] if comments else 0}")
    # Rule: every sample taken while a room is on screen, from its start until the next press,
    # has a fresh report of its video playing.
    # A sample then without one is a stall, or a page that stopped reporting.
    while_shown = [r for r in rows if any(start + FRESH_REPORT_SECONDS <= r["seconds"] <= end
                                          for start, end in events["shown"])]
    stalled = [r["minute"] for r in while_shown if not r["video_playing"]]
    lines.append(f"  the room on screen played on in every sample between its start and the "
                 f"next press ({len(while_shown) - len(stalled)} of {len(while_shown)}): "
                 f"{met_text(not stalled)}"
                 + (f" (not playing at minute {', '.join(f'{m:.1f}' for m in stalled[:10])}"
                    f"{' ...' if len(stalled) > 10 else ''})" if stalled else ""))
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", help="the built tembrix executable")
    parser.add_argument("--minutes", type=int, default=120,
                        help="length of the run (default 120)")
    parser.add_argument("--check", action="store_true",
                        help="exit with status 1 when a goal is not met")
    parser.add_argument("--web-growth", type=float, default=WEB_GROWTH_MIB_AN_HOUR,
                        help="the web process's growth allowed, in MiB an hour (default "
                             f"{WEB_GROWTH_MIB_AN_HOUR}; a short run's slope is less sure)")
    parser.add_argument("--out", help="folder for the CSV files, PNG and summary")
    parser.add_argument("--judge", metavar="SAMPLES_CSV",
                        help="judge a recorded run's samples.csv (of --minutes) by the goals that "
                             "the samples decide, instead of running")
    parser.add_argument("--players-dir",
                        default=os.path.join(HERE, "..", "build", "tests", "e2e", "players"),
                        help="folder for the players and streams (made there when missing; "
                             "default: the build folder's, as the player tests use)")
    args = parser.parse_args()
    if args.minutes < 3:
        parser.error("--minutes: at least 3")
    if args.judge:
        verdicts = judge_samples(read_samples(args.judge), args.minutes, args.web_growth)
        print("\n".join(line for verdict in verdicts for line in verdict.lines))
        sys.exit(1 if args.check and not all(verdict.met for verdict in verdicts) else 0)
    if not args.program or not args.out:
        parser.error("--program and --out are needed for a run")
    os.makedirs(args.out, exist_ok=True)
    program = os.path.abspath(args.program)
    # A process of the program that crashes leaves its core (keep_core_files).
    allowed = resource.getrlimit(resource.RLIMIT_CORE)[1]
    resource.setrlimit(resource.RLIMIT_CORE, (allowed, allowed))

    def log(text):
        print(f"{time.strftime('%H:%M:%S')} {text}", flush=True)

    workdir = tempfile.mkdtemp(prefix="tembrix-soak-")
    os.environ.setdefault("TEMBRIX_E2E_FILTER_STORE", os.path.join(workdir, "filter-store"))
    site = PlayerSite(args.players_dir)
    display = Display(workdir)
    log(f"load average at the start: {os.getloadavg()}")
    try:
        rows, process_rows, events = soak(display, program, site, args.minutes, log, args.out)
    finally:
        write_csv(os.path.join(args.out, "requests.csv"),
                  [{"at": round(at, 2), "path": path} for at, path in site.server.requests])
        site.server.stop()
        display.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    samples_csv = os.path.join(args.out, "samples.csv")
    write_csv(samples_csv, rows)
    write_csv(os.path.join(args.out, "processes.csv"), process_rows)
    lines = summary(rows, events, args.minutes, args.web_growth)
    lines.append(f"load average at the end: {os.getloadavg()}")
    with open(os.path.join(args.out, "summary.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines))
    written = [samples_csv, os.path.join(args.out, "processes.csv")]
    # The plot is for reading the run afterwards; the figures above decide it.
    if shutil.which("gnuplot"):
        written.append(os.path.join(args.out, "soak.png"))
        plot(samples_csv, written[-1], f"Tembrix soak, {args.minutes} min of live rooms with "
                                       f"bullet comments, the panel used every minute")
    else:
        print("no plot: gnuplot is not installed (bench/setup.sh installs it)")
    print(f"\nwritten: {', '.join(written)}")
    if args.check and any("NOT MET" in line for line in lines):
        sys.exit(1)


if __name__ == "__main__":
    main()
