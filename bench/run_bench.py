#!/usr/bin/env python3
"""Measures the program side by side with two baselines and a peer browser, and prints the
figures next to the program's goals.

Subjects:
  program      the program: its notice first, the stored page after the notice is accepted
  bare gtkmm   a bare gtkmm window, no web engine (tembrix_bare_window)
  bare WebKit  a bare gtkmm window holding a WebKitGTK view with WebKit's defaults
               (tembrix_baseline), loading the page at start
  surf         the peer browser (bench/setup.sh installs it), loading the page at start

Each round runs every subject once, interleaved, each as a fresh user (cold browser cache) on a
private Xvfb screen with openbox, and takes:
  start        exec to the first window on screen (the program's notice)
  load         the program: acceptance of the notice to the stored page's load event; the
               others: their window on screen to the page's load event (as reported to the
               local server)
  exec load    exec to the page's load event; the program's notice accepted with Space 25 ms
               after it is on screen, by a user who knows it already
  pss          proportional set size of the whole process tree 2 s after that load, and of its
               UI, web and network processes; of the UI processes also the anonymous part alone
               (heap and other private memory). A library's or font's pages are shared with
               whatever else maps them on the machine at that moment, so file-backed PSS moves
               with other programs; the anonymous part does not.
  idle cpu     CPU time of the tree over 10 s idling on that page
  delete       the program's delete animation, from the click to the status label empty again
  playback cpu in a run of its own, CPU time of the tree over 10 s of a 720p H.264 clip played
               through Media Source Extensions (the page fetches the fragmented MP4 and appends
               it to a SourceBuffer), from the moment the page reports it playing
  main loop    the program alone, one copy and two copies started together: the longest wait
               for a main loop from the start to the stored page's load event, read with the
               window manager's ping (bench/main_loop.py) every 5 ms; the notice is accepted
               3 s after it appears, when the web engine has got ready behind it
  ad blocking  the program alone: compiling the filter lists, and a page of ads with the stored
               filters and without (bench/content_filter.py); the program's other runs share
               that store, as a user's starts do
  multi-codec  the program and the bare WebKit view: CPU time of the tree over 10 s of a DASH
               stream offered in AV1, HEVC and H.264, played with dash.js, and which codec each
               one's player chose (bench/multi_codec.py; the player suite's page and streams)
  bullet comments
               about 100 comments flying over a playing 960x540 H.264 clip: CPU, animation
               frames a second and video frames shown and dropped, for the program (also with
               TEMBRIX_COMPOSITING=off), bare WebKit (also with compositing off) and surf
               (bench/bullet_comments.py, which also runs alone); its own table and goals follow
  peers        playback against Chromium and Firefox (bench/setup.sh installs both; left out when
               missing): 720p through hls.js and the bullet comments, at the main window's size
               and at full screen, for the program, bare WebKit, Chromium and Firefox; the CPU
               of each tree and of the X server, by stage of playback for the WebKit subjects,
               and the program's ratio to Chromium against its goal (bench/peers.py, which also
               runs alone); its own table follows
Each ratio is the median of the rounds' ratios.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source tree clean of the harness's byte code
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from harness import (ADDRESS_FILE, MAIN_TITLE, NOTICE_ACCEPT, NOTICE_TITLE, TOOL_DELETE, TOOL_STATUS,  # noqa: E402
                     NETWORK_PROCESS, WEB_PROCESS, Display, Session, WebServer, cpu_seconds,
                     descendants, is_red, memory_mib, page, store_ini_value, wait_no_webkit_left,
                     wait_until)
from main_loop import Pinger  # noqa: E402
from session_end import finish  # noqa: E402
import bullet_comments  # noqa: E402
import content_filter  # noqa: E402
import multi_codec  # noqa: E402
import peers  # noqa: E402
from test_players import PlayerSite  # noqa: E402

SETTLE_SECONDS = 2
INSTANT_ACCEPT_SECONDS = 0.025
IDLE_SECONDS = 10
NOTICE_READ_SECONDS = 3
PLAYBACK_SECONDS = 10
CLIP_SECONDS = 15
PAGE = page("bench", "<h1>Tembrix benchmark page</h1>" + "<p>A short paragraph of plain text, "
            "the same for every subject.</p>" * 8 +
            "<script>addEventListener('load', () => fetch('/report?page=bench&event=load'));"
            "</script>")
# openh264 writes Constrained Baseline; level 3.1 fits 720p at 30 frames a second.
CLIP_TYPE = 'video/mp4; codecs="avc1.42c01f"'
MSE_PAGE = page("playback", f"""
<video id="v" muted autoplay style="width:100%"></video>
<script>
const report = (event) => fetch('/report?page=playback&event=' + event);
const video = document.getElementById('v');
if (!window.MediaSource || !MediaSource.isTypeSupported('{CLIP_TYPE}')) report('unsupported');
const source = new MediaSource();
video.src = URL.createObjectURL(source);
source.addEventListener('sourceopen', async () => {{
  const buffer = source.addSourceBuffer('{CLIP_TYPE}');
  const clip = await (await fetch('/clip.mp4')).arrayBuffer();
  buffer.addEventListener('updateend', () => source.endOfStream(), {{once: true}});
  buffer.addEventListener('error', () => report('error'));
  buffer.appendBuffer(clip);
}});
video.addEventListener('playing', () => report('playing'), {{once: true}});
video.addEventListener('error', () => report('error'));
video.play().catch(() => {{}});
</script>""")



def make_clip(path):
    """A 720p H.264 test picture in fragmented MP4, as a streaming site serves it."""
    pipeline = (f"videotestsrc num-buffers={CLIP_SECONDS * 30} pattern=smpte ! "
                "video/x-raw,width=1280,height=720,framerate=30/1 ! openh264enc bitrate=2500000 ! "
                f"h264parse ! mp4mux fragment-duration=1000 ! filesink location={path}")
    subprocess.run(["gst-launch-1.0", "-q", "-e", *pipeline.split()], check=True,
                   stdout=subprocess.DEVNULL, timeout=300)
    with open(path, "rb") as f:
        return f.read()


def first_window_shown(display, pid, timeout=60):
    """Polls the X server for the first mapped window of a process; returns when it was seen."""
    def shown():
        out = display.run("xdotool", "search", "--onlyvisible", "--pid", str(pid), check=False)
        return time.monotonic() if out.split() else None
    return wait_until(shown, timeout, interval=0.01, what="a window on screen")


def reported_after(server, name, moment, timeout=60):
    report = server.wait_report(lambda r: r.get("page") == name and r["_at"] >= moment, timeout)
    if report.get("event") != ("load" if name == "bench" else "playing"):
        raise RuntimeError(f"the {name} page reported {report.get('event')}")
    return report["_at"]


def measure_memory(figures, pid):
    helpers = descendants(pid)
    ui = [pid] + [p for p, name in helpers if name not in (WEB_PROCESS, NETWORK_PROCESS)]
    figures["pss"] = memory_mib([pid] + [p for p, _ in helpers])
    figures["pss ui"] = memory_mib(ui)
    figures["pss ui anon"] = memory_mib(ui, "Pss_Anon:")
    figures["pss web"] = memory_mib([p for p, name in helpers if name == WEB_PROCESS])
    figures["pss network"] = memory_mib([p for p, name in helpers if name == NETWORK_PROCESS])


def cpu_over(pid, seconds):
    before = cpu_seconds(pid)
    time.sleep(seconds)
    return cpu_seconds(pid) - before


def settle_and_measure(figures, pid):
    time.sleep(SETTLE_SECONDS)
    measure_memory(figures, pid)
    figures["idle cpu"] = cpu_over(pid, IDLE_SECONDS)


def delete_animation(display, panel):
    label = panel.client_rect(TOOL_STATUS, titled=False)

    def label_shows_text():
        return bool(display.screenshot(label).columns_where(is_red))
    clicked = time.monotonic()
    display.click(*panel.client_point(TOOL_DELETE, titled=False))
    wait_until(label_shows_text, 10, interval=0.005, what="the delete caption")
    wait_until(lambda: not label_shows_text(), 10, interval=0.005, what="the label empty again")
    return time.monotonic() - clicked


def run_program(display, program_file, server, path):
    """One start of the program that opens the stored address `path`; the figures of a run."""
    session = Session(display, program_file)
    store_ini_value(session, ADDRESS_FILE, "y", "x", server.url(path))
    figures = {}
    started = time.monotonic()
    program = session.start()
    figures["start"] = first_window_shown(display, program.pid) - started
    program.open_panel()
    notice = program.notice()
    accepted = time.monotonic()
    display.click(*notice.client_point(NOTICE_ACCEPT))
    if path == "/bench.html":
        figures["load"] = reported_after(server, "bench", accepted) - accepted
        settle_and_measure(figures, program.pid)
        figures["delete"] = delete_animation(display, program.wait_panel())
    else:
        reported_after(server, "playback", accepted)
        figures["playback cpu"] = cpu_over(program.pid, PLAYBACK_SECONDS)
    program.close_main()
    finish(session, program.wait_exit(30), 0)
    return figures


def run_program_accepted_at_once(display, program_file, server):
    """Exec to the stored page's load event, the notice accepted with Space as soon as it is
    on screen: the web engine gets ready after the acceptance, on the user's wait."""
    session = Session(display, program_file)
    store_ini_value(session, ADDRESS_FILE, "y", "x", server.url("/bench.html"))
    started = time.monotonic()
    program = session.start()
    first_window_shown(display, program.pid)
    time.sleep(INSTANT_ACCEPT_SECONDS)
    display.key("space")  # the accept box has the focus
    figures = {"exec load": reported_after(server, "bench", started) - started}
    program.close_main()
    finish(session, program.wait_exit(30), 0)
    return figures


def main_loop_waits(display, program_file, server, copies):
    """The longest wait for the main loop of any of `copies` programs started together, from
    their start to each one's page's load event. A main window would cover the notices below
    it, so the notice is read for a while, then each copy is accepted, loads its page and is
    closed in turn."""
    sessions = [Session(display, program_file) for _ in range(copies)]
    for session in sessions:
        store_ini_value(session, ADDRESS_FILE, "y", "x", server.url("/bench.html"))
    programs = []
    try:
        with Pinger(display.name) as pinger:
            programs = [session.start() for session in sessions]
            notices = [program.notice() for program in programs]
            time.sleep(NOTICE_READ_SECONDS)
            waiting = list(programs)
            while waiting:
                # The notices lie on one another: the click accepts the top one, whichever it is.
                accepted = time.monotonic()
                display.click(*notices[0].client_point(NOTICE_ACCEPT))
                program = wait_until(lambda: next((p for p in waiting if p.window(NOTICE_TITLE)
                                                   is None), None), 10, what="a notice accepted")
                waiting.remove(program)
                program.wait_window(MAIN_TITLE)
                wait_until(lambda: server.requested_since("/report", accepted), 30,
                           what="the page's load")
                program.close_main()
                if program.wait_exit(30) != 0:
                    raise RuntimeError(f"the program ended badly: {program.output()}")
        return pinger.longest
    finally:
        for program in programs:
            program.kill()
        left = wait_no_webkit_left()
        for session in sessions:
            session.remove()
        if left:
            raise RuntimeError(f"web helpers left: {left}")


def run_browser(display, command, server, path):
    """One start of a browser (bare WebKit, surf) that loads `path` at once."""
    session = Session(display, command[0])
    figures = {}
    started = time.monotonic()
    program = session.start(command=command + [server.url(path)])
    shown = first_window_shown(display, program.pid)
    if path == "/bench.html":
        loaded = reported_after(server, "bench", shown)
        figures["start"] = shown - started
        figures["load"] = loaded - shown
        figures["exec load"] = loaded - started
        settle_and_measure(figures, program.pid)
    else:
        reported_after(server, "playback", started)
        figures["playback cpu"] = cpu_over(program.pid, PLAYBACK_SECONDS)
    program.process.terminate()
    finish(session, program.wait_exit(30), -15)
    return figures


def run_bare_window(display, bare_file):
    session = Session(display, bare_file)
    started = time.monotonic()
    program = session.start(command=[bare_file])
    figures = {"start": first_window_shown(display, program.pid) - started}
    program.process.terminate()
    finish(session, program.wait_exit(30), -15)
    return figures


SUBJECTS = ["program", "bare gtkmm", "bare WebKit", "surf"]
METRICS = [("start", "exec to window on screen", "s"),
           ("load", "act/map to page load event", "s"),
           ("exec load", "exec to page load event", "s"),
           ("pss", "PSS of the process tree", "MiB"),
           ("pss ui", "  UI process", "MiB"),
           ("pss ui anon", "    its anonymous part", "MiB"),
           ("pss web", "  web process", "MiB"),
           ("pss network", "  network process", "MiB"),
           ("idle cpu", f"CPU over {IDLE_SECONDS} s idle", "s"),
           ("playback cpu", f"CPU over {PLAYBACK_SECONDS} s of MSE playback", "s"),
           ("codec cpu", f"CPU over {multi_codec.SECONDS} s of the multi-codec stream", "s"),
           ("codec dropped", "  video frames dropped", "n"),
           ("delete", "delete animation, click to empty", "s"),
           ("loop 1", "main loop's longest wait, one copy", "s"),
           ("loop 2", "  two copies started together", "s"),
           ("compile s", "ad filters: compile time (first start)", "s"),
           ("compile cpu", "  its CPU, in the compiler", "s"),
           ("compile peak", "  the compiler's peak of memory", "MiB"),
           ("ui peak first", "  the program's own peak of memory, first start", "MiB"),
           ("ui peak on", "  the same, a later start", "MiB"),
           ("load first", "  ad page load, first start", "s"),
           ("requests first", "  its requests, first start", "n"),
           ("load on", "  ad page load, filtered", "s"),
           ("load off", "  ad page load, unfiltered", "s"),
           ("requests on", "  its requests, filtered", "n"),
           ("requests off", "  its requests, unfiltered", "n"),
           ("pss on", "  PSS of the tree, filtered", "MiB"),
           ("pss off", "  PSS of the tree, unfiltered", "MiB")]


def values(rounds, subject, key):
    return [r[subject][key] for r in rounds if key in r.get(subject, {})]


def ratio(rounds, subject, key, baseline, baseline_key=None):
    """The median over the rounds of subject's figure over the baseline's in the same round."""
    per_round = [r[subject][key] / r[baseline][baseline_key or key] for r in rounds
                 if key in r[subject] and (baseline_key or key) in r[baseline]
                 and r[baseline][baseline_key or key]]
    return statistics.median(per_round) if per_round else None


def difference(rounds, subject, key, baseline):
    """The median over the rounds of subject's figure less the baseline's in the same round."""
    per_round = [r[subject][key] - r[baseline][key] for r in rounds
                 if key in r[subject] and key in r[baseline]]
    return statistics.median(per_round) if per_round else None


def difference_of_medians(rounds, subject, key, baseline):
    found, base = values(rounds, subject, key), values(rounds, baseline, key)
    return statistics.median(found) - statistics.median(base) if found and base else None


def report(rounds):
    print(f"\n{'figure':<38}" + "".join(f"{s + ' median [min-max]':>30}" for s in SUBJECTS))
    for key, title, unit in METRICS:
        cells = []
        for subject in SUBJECTS:
            found = values(rounds, subject, key)
            cells.append(f"{statistics.median(found):.3f} [{min(found):.3f}-{max(found):.3f}]"
                         if found else "-")
        print(f"{title + ' (' + unit + ')':<38}" + "".join(f"{c:>30}" for c in cells))

    def median(subject, key):
        found = values(rounds, subject, key)
        return statistics.median(found) if found else None

    print("\ngoal                                                        figure     goal   met")
    goals = [
        ("1. start: program / bare gtkmm", ratio(rounds, "program", "start", "bare gtkmm"),
         lambda v: v <= 1.5, "<= 1.50"),
        ("2. load: program's acceptance / bare WebKit's map",
         ratio(rounds, "program", "load", "bare WebKit"), lambda v: v <= 0.8, "<= 0.80"),
        ("2. exec to page, accepted at once: program / bare WebKit",
         ratio(rounds, "program", "exec load", "bare WebKit"), lambda v: v <= 1.0, "<= 1.00"),
        ("3. PSS of the tree: program / bare WebKit",
         ratio(rounds, "program", "pss", "bare WebKit"), lambda v: v <= 0.85, "<= 0.85"),
        ("3. UI process PSS: program - bare WebKit (MiB) [judged]",
         difference(rounds, "program", "pss ui", "bare WebKit"), lambda v: v <= 5, "<= 5"),
        ("   the same as a difference of the medians",
         difference_of_medians(rounds, "program", "pss ui", "bare WebKit"), None, ""),
        ("   its anonymous part alone (not shared)",
         difference(rounds, "program", "pss ui anon", "bare WebKit"), None, ""),
        ("4. playback CPU: program / bare WebKit",
         ratio(rounds, "program", "playback cpu", "bare WebKit"), lambda v: v <= 0.8, "<= 0.80"),
        ("5. idle CPU of the program (s)", median("program", "idle cpu"),
         lambda v: v <= 0.05, "~ 0"),
        ("5. delete animation (s)", median("program", "delete"),
         lambda v: abs(v - 2.0) <= 0.06, "2.00 +-3%"),
        ("6. main loop's longest wait, one copy (s)", median("program", "loop 1"),
         lambda v: v <= 0.1, "<= 0.10"),
        ("6. main loop's longest wait, two copies (s)", median("program", "loop 2"),
         lambda v: v <= 0.1, "<= 0.10"),
        ("   start: surf / bare gtkmm (for comparison)",
         ratio(rounds, "surf", "start", "bare gtkmm"), None, ""),
        ("   PSS of the tree: surf / bare WebKit",
         ratio(rounds, "surf", "pss", "bare WebKit"), None, ""),
        ("   playback CPU: surf / bare WebKit",
         ratio(rounds, "surf", "playback cpu", "bare WebKit"), None, ""),
        ("   multi-codec CPU: program / bare WebKit",
         ratio(rounds, "program", "codec cpu", "bare WebKit"), None, ""),
    ]
    for title, value, met, goal in goals:
        shown = "-" if value is None else f"{value:.2f}"
        verdict = "" if met is None or value is None else ("yes" if met(value) else "NO")
        print(f"{title:<56}{shown:>10}{goal:>10}{verdict:>6}")
    for subject in ("program", "bare WebKit"):
        chosen = sorted({r[subject]["codec"] for r in rounds if "codec" in r[subject]})
        print(f"the multi-codec stream's player chose, in the {subject}: {', '.join(chosen)}")
    print("\nRatios and differences are medians over the rounds of each round's own figure; the UI\n"
          "process goal is judged by the median of the per-round differences, the line marked\n"
          "[judged]. File-backed PSS depends on what else maps the same libraries and fonts at the\n"
          "moment, so the anonymous part is shown as the figure that other programs cannot move.")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the built tembrix executable")
    parser.add_argument("--baseline", required=True, help="the built tembrix_baseline")
    parser.add_argument("--bare-window", required=True, help="the built tembrix_bare_window")
    parser.add_argument("--surf", default=shutil.which("surf"),
                        help="the peer browser (default: surf on the PATH; bench/setup.sh)")
    parser.add_argument("--chromium", default=shutil.which("chromium"),
                        help="a peer browser for playback (default: chromium on the PATH; "
                             "bench/setup.sh)")
    parser.add_argument("--firefox", default=shutil.which("firefox-esr"),
                        help="a peer browser for playback (default: firefox-esr on the PATH; "
                             "bench/setup.sh)")
    parser.add_argument("--runs", type=int, default=5, help="interleaved rounds (default 5)")
    parser.add_argument("--players", help="the player suite's players and streams (default: "
                        "tests/e2e/players in the program's build folder; made when missing)")
    args = parser.parse_args()
    if not args.surf:
        parser.error("surf is not installed: run bench/setup.sh")
    program, baseline, bare = (os.path.abspath(f) for f in
                               (args.program, args.baseline, args.bare_window))

    players = args.players or os.path.join(os.path.dirname(program), "..", "tests", "e2e",
                                           "players")

    workdir = tempfile.mkdtemp(prefix="tembrix-bench-")
    clip = make_clip(os.path.join(workdir, "clip.mp4"))
    # The player suite's pages, players and streams, and the playback pages of the peers' part.
    player_site = PlayerSite(players, lambda folder: peers.files(workdir))
    display = Display(workdir)
    server = WebServer({"/bench.html": PAGE, "/playback.html": MSE_PAGE,
                        "/clip.mp4": (clip, "video/mp4")} | content_filter.ad_files()
                       | bullet_comments.files(workdir))
    filter_store = os.path.join(workdir, "filter-store")
    os.environ["TEMBRIX_E2E_FILTER_STORE"] = filter_store
    rounds = []
    try:
        for number in range(1, args.runs + 1):
            figures = {s: {} for s in SUBJECTS}
            figures["program"].update(content_filter.measure(display, program, server,
                                                             filter_store, finish))
            for path in ("/bench.html", "/playback.html"):
                figures["program"].update(run_program(display, program, server, path))
                if path == "/bench.html":
                    figures["program"].update(run_program_accepted_at_once(display, program,
                                                                           server))
                    figures["bare gtkmm"].update(run_bare_window(display, bare))
                figures["bare WebKit"].update(run_browser(display, [baseline], server, path))
                figures["surf"].update(run_browser(display, [args.surf], server, path))
            figures["program"].update(multi_codec.measure_program(display, program, player_site,
                                                                  finish))
            figures["bare WebKit"].update(multi_codec.measure_browser(display, [baseline],
                                                                      player_site, finish))
            for copies in (1, 2):
                figures["program"][f"loop {copies}"] = main_loop_waits(display, program, server,
                                                                      copies)
            figures["bullet comments"] = bullet_comments.measure(
                display, server, {"program": program, "baseline": baseline, "surf": args.surf},
                finish)
            figures["peers"] = peers.measure(
                display, player_site.server,
                {"program": program, "baseline": baseline, "chromium": args.chromium,
                 "firefox": args.firefox},
                log=lambda line: print(f"round {number}: {line}", flush=True))
            rounds.append(figures)
            print(f"round {number}: " + "; ".join(f"{s} {fmt(figures[s])}" for s in SUBJECTS),
                  flush=True)
    finally:
        server.stop()
        player_site.server.stop()
        display.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    print(f"\nload average at the end: {os.getloadavg()[0]:.2f}")
    report(rounds)
    bullet_comments.report([r["bullet comments"] for r in rounds])
    peers.report([r["peers"] for r in rounds])


def fmt(figures):
    return ", ".join(f"{k} {v}" if isinstance(v, str) else f"{k} {v:.3f}"
                     for k, v in figures.items())


if __name__ == "__main__":
    main()
