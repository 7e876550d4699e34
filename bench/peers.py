#!/usr/bin/env python3
"""Playback against the browsers a user would pick instead: the program, the bare WebKit view,
Chromium and Firefox side by side, each playing the same local pages in one run. A part of the
benchmark (bench/run_bench.py), also runnable alone:

    python3 bench/peers.py --program build/app/tembrix --baseline build/bench/tembrix_baseline \\
        --players-dir build/tests/e2e/players [--rounds 5] [--pages hls720,bullets] \\
        [--sizes window,full] [--env NAME=VALUE,...]

Pages:
  hls720     the player suite's HLS stream (MPEG-TS segments, H.264) through hls.js, held at its
             720p rendition, muted, the video filling the page
  bullets    bench/bullet_comments.py's page: about 100 comments flying over a 960x540 clip
Sizes: window (1035x728, the main window's design size) and full (1920x1080, the whole screen).

Each subject is a fresh user with a cold cache: the program with the page as its stored address
(and, at full size, a stored window size of the whole screen), the bare WebKit view with the
page, Chromium as an app window (--app) with a fresh profile, Firefox with a fresh profile that
lets pages play at once. After the page has played a settle time (3 s; the bullet comments 10 s,
to fill the screen), 10 s are measured: the CPU time of the subject's process tree, the X
server's CPU time meanwhile, animation frames a second, video frames shown and dropped as the
page's video element counts them, the frames that reached the screen (the X server's damage
reports; a compositor that cannot keep up skips frames that the element counts as shown), and
the tree's PSS. The report gives medians [min-max], each subject's (tree + X server) against
Chromium's (the program's goal: at most 1.00), and where the CPU went: by stage of playback for
the WebKit subjects (STAGES: the engine's threads that do each stage), by thread for the others.
--env adds the program with environment variables of its own as one more subject, to try a
lever of the engine's against the rest.
"""

import argparse
import collections
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source tree clean of the harness's byte code
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from harness import (ADDRESS_FILE, HEIGHT_FILE, MAIN_TITLE, NOTICE_ACCEPT, WIDTH_FILE,  # noqa: E402
                     Display, ScreenUpdates, Session, descendants, memory_mib, page,
                     store_ini_value, wait_until)
import bullet_comments  # noqa: E402
import content_filter  # noqa: E402
from test_players import HLS_JS, PlayerSite  # noqa: E402

MEASURE_SECONDS = 10
SIZES = {"window": (1035, 728), "full": (1920, 1080)}

# The same reports as the bullet-comment page's: animation frames, video frames, playing.
REPORTING = """
let frames = 0;
requestAnimationFrame(function count() { frames++; requestAnimationFrame(count); });
const counted = {total: 0, dropped: 0}, last = {total: 0, dropped: 0};
setInterval(() => {
  const quality = video.getVideoPlaybackQuality();
  for (const [key, now] of [['total', quality.totalVideoFrames],
                            ['dropped', quality.droppedVideoFrames]]) {
    counted[key] += now >= last[key] ? now - last[key] : now;
    last[key] = now;
  }
  fetch('/report?' + new URLSearchParams({
    page: REPORTER, at: performance.now(), frames, total: counted.total,
    dropped: counted.dropped, height: video.videoHeight,
    playing: !video.paused && video.readyState >= 3, error: video.error ? video.error.code : ''
  }));
}, 1000);
"""

HLS_PAGE = page("hls720", f"""<style>body{{margin:0;background:#000;overflow:hidden}}
video{{position:fixed;inset:0;width:100%;height:100%}}</style>
<video id="video" muted autoplay playsinline></video>
<script src="/players/{HLS_JS}"></script>
<script>
const REPORTER = 'hls720';
const video = document.getElementById('video');
const hls = new Hls({{startLevel: -1, capLevelToPlayerSize: false}});
hls.on(Hls.Events.MANIFEST_PARSED, (_, data) => {{
  const top = data.levels.reduce((best, l, i) => l.height > data.levels[best].height ? i : best, 0);
  hls.startLevel = top;
  hls.currentLevel = top;
  hls.loadLevel = top;
}});
hls.loadSource('/streams/hls-ts/master.m3u8');
hls.attachMedia(video);
video.play().catch(() => {{}});
{REPORTING}
</script>""")

PAGES = {"hls720": ("/hls720.html", 3), "bullets": (bullet_comments.PAGE_PATH,
                                                    bullet_comments.SETTLE_SECONDS)}


def reporter_of(page_name):
    return bullet_comments.REPORTER if page_name == "bullets" else page_name


# --------------------------------------------------------------------------------------------
# The subjects


def firefox_profile(folder):
    prefs = {"media.autoplay.default": 0, "media.autoplay.blocking_policy": 0,
             "browser.shell.checkDefaultBrowser": False, "browser.aboutwelcome.enabled": False,
             "browser.startup.homepage_override.mstone": "\"ignore\"",
             "datareporting.policy.dataSubmissionEnabled": False,
             "toolkit.telemetry.reportingpolicy.firstRun": False, "app.update.auto": False,
             "browser.tabs.warnOnClose": False, "network.proxy.type": 0,
             "extensions.autoDisableScopes": 15, "extensions.enabledScopes": 1}
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "user.js"), "w") as f:
        for key, value in prefs.items():
            shown = str(value).lower() if isinstance(value, bool) else value
            f.write(f'user_pref("{key}", {shown});\n')
    return folder


def command_for(kind, commands, url, size, session):
    width, height = size
    if kind == "baseline":
        return [commands[kind], url]
    if kind == "chromium":
        command = [commands[kind], f"--app={url}", f"--user-data-dir={session.root}/chromium",
                   f"--window-size={width},{height}", "--window-position=0,0", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--disable-quic", "--password-store=basic",
                   "--autoplay-policy=no-user-gesture-required"]
        return command + (["--no-sandbox"] if os.geteuid() == 0 else [])
    if kind == "firefox":
        return [commands[kind], "--new-instance", "--no-remote", "--profile",
                firefox_profile(f"{session.root}/firefox"), "--width", str(width),
                "--height", str(height), url]
    raise ValueError(kind)


def window_of(display, pid):
    """The subject's largest mapped window. A page that is black until its video plays shows a
    single colour, so the window is not waited on to be drawn: the page's reports say when it
    plays."""
    def found():
        pids = {pid} | {p for p, _ in descendants(pid)}
        windows = [w for p in pids for w in display.windows_of(p)]
        return max(windows, key=lambda w: w.width * w.height, default=None)
    return wait_until(found, 60, what="the subject's window")


def start(display, server, kind, commands, env, page_path, size):
    session = Session(display, commands["program"])
    url = server.url(page_path)
    if kind == "program":
        store_ini_value(session, ADDRESS_FILE, "y", "x", url)
        if size != SIZES["window"]:
            store_ini_value(session, WIDTH_FILE, "配置", "宽度", str(size[0]))
            store_ini_value(session, HEIGHT_FILE, "配置", "高度", str(size[1]))
        program = session.start(env=env)
        time.sleep(1)  # the web engine gets ready behind the notice, as while a user reads it
        display.click(*program.notice().client_point(NOTICE_ACCEPT))
        window = program.wait_window(MAIN_TITLE)
    else:
        program = session.start(command=command_for(kind, commands, url, size, session), env=env)
        window = window_of(display, program.pid)
    if (window.width, window.height) != size:  # the window manager's limits, or no size stored
        print(f"  resized from {window.width}x{window.height}", flush=True)
        display.run("xdotool", "windowmove", hex(window.wid), "0", "0")
        display.run("xdotool", "windowsize", hex(window.wid), str(size[0]), str(size[1]))
    return session, program


# --------------------------------------------------------------------------------------------
# What is measured


def thread_times(root_pid):
    """{(pid, tid): (process name, thread name, CPU s)} for the tree's threads."""
    tick = os.sysconf("SC_CLK_TCK")
    found = {}
    for pid, name in [(root_pid, "root")] + descendants(root_pid):
        try:
            with open(f"/proc/{pid}/comm") as f:
                process = f.read().strip()
            for tid in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{tid}/stat") as f:
                    stat = f.read()
                thread = stat[stat.index("(") + 1: stat.rindex(")")]
                fields = stat[stat.rindex(")") + 2:].split()
                found[(pid, int(tid))] = (process, thread,
                                          (int(fields[11]) + int(fields[12])) / tick)
        except OSError:
            pass
    return found


def process_seconds(pid):
    tick = os.sysconf("SC_CLK_TCK")
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick


def pool(thread):
    """A thread pool's name: numbered threads of one pool count together."""
    return re.sub(r"[-:#]?\d+$", "", thread) or thread


# Where a WebKit subject's CPU goes, by the threads that do each stage of playback: GStreamer's
# streaming threads are named after the element that starts them, and a decoder's own worker
# threads take the name of the thread that made them.
STAGES = [  # (stage, process name pattern, thread name pattern), the first that matches
    ("decoding", r"WebKitWebProces", r"multiqueue|avdec|h264"),
    ("colour conversion", r"WebKitWebProces", r"vqueue|videoconvert"),
    ("demuxing, sources", r"WebKitWebProces", r"webkitmediasrc|appsrc|qtdemux|tsdemux|aqueue|queue"),
    ("compositing: rasterizing (llvmpipe)", r"WebKitWebProces", r"llvmpipe"),
    ("compositing: upload, read-back", r"WebKitWebProces", r"ThreadedCompositor|eadedCompositor"),
    ("page: scripts, layout, painting", r"WebKitWebProces", r"."),
    ("network process", r"WebKitNetworkPr", r"."),
    ("UI process: painting into the window", r".", r"^(tembrix|tembrix_baselin|surf)$"),
    ("UI process: other threads", r"^(tembrix|tembrix_baselin|surf)$", r"."),
    ("other", r".", r"."),
]


def stage_of(key):
    process, thread = key.split("/", 1)
    return next(stage for stage, in_process, in_thread in STAGES
                if re.search(in_process, process) and re.search(in_thread, thread))


def by_thread(before, after):
    spent = collections.Counter()
    for key, (process, thread, seconds) in after.items():
        spent[f"{process}/{pool(thread)}"] += seconds - before.get(key, (0, 0, 0))[2]
    return spent


class DidNotPlay(Exception):
    """A subject's page did not play: a result of its own, not a fault of the run."""


def measure_page(server, display, screen, program, reporter, settle):
    def report_after(moment, timeout):
        report = server.wait_report(lambda r: r.get("page") == reporter and r["_at"] >= moment,
                                    timeout)
        if report["error"]:
            raise DidNotPlay(f"media error {report['error']}")
        return report

    try:
        playing = server.wait_report(lambda r: r.get("page") == reporter and r["_at"] >=
                                     program.started and r["playing"] == "true", 60)
    except TimeoutError:
        raise DidNotPlay("not playing 60 s after the start") from None
    first = report_after(playing["_at"] + settle, settle + 10)
    threads_before, x_before = thread_times(program.pid), process_seconds(display.server_pid)
    last = report_after(first["_at"] + MEASURE_SECONDS, MEASURE_SECONDS + 10)
    threads = by_thread(threads_before, thread_times(program.pid))
    x_server = process_seconds(display.server_pid) - x_before
    scale = MEASURE_SECONDS / (last["_at"] - first["_at"])
    seconds = (float(last["at"]) - float(first["at"])) / 1000  # the page's own clock
    total = int(last["total"]) - int(first["total"])
    dropped = int(last["dropped"]) - int(first["dropped"])
    pids = [program.pid] + [pid for pid, _ in descendants(program.pid)]
    return {"cpu": sum(threads.values()) * scale, "x": x_server * scale,
            "raf": (int(last["frames"]) - int(first["frames"])) / seconds,
            "shown": total - dropped, "dropped": dropped,
            "screen": screen.frames(first["_at"], last["_at"]) * scale,
            "height": int(last.get("height") or 0),
            "pss": memory_mib(pids), "threads": {k: v * scale for k, v in threads.items()}}


def run_subject(display, server, kind, commands, env, page_name, size):
    """The figures of one subject on one page at one size, from a fresh user's start."""
    page_path, settle = PAGES[page_name]
    session, program = start(display, server, kind, commands, env, page_path, size)
    screen = ScreenUpdates(display.name)
    try:
        return measure_page(server, display, screen, program, reporter_of(page_name), settle)
    finally:
        screen.close()
        program.kill()
        session.remove()


# --------------------------------------------------------------------------------------------
# A round, the report


SUBJECTS = [("program", "program", {}), ("bare WebKit", "baseline", {}),
            ("Chromium", "chromium", {}), ("Firefox", "firefox", {})]
FIGURES = [("cpu", "tree CPU s"), ("x", "X CPU s"), ("raf", "rAF/s"), ("shown", "shown"),
           ("dropped", "dropped"), ("screen", "screen frames"), ("pss", "PSS MiB")]


def files(workdir):
    """The pages beyond the player suite's site (test_players.site_files), for its server."""
    return {"/hls720.html": HLS_PAGE} | bullet_comments.files(workdir)


def measure(display, server, commands, subjects=SUBJECTS, pages=tuple(PAGES),
            sizes=tuple(SIZES), log=print):
    """One round: {(page, size name): {subject: figures}}; a subject whose executable is not
    given is left out."""
    found = {}
    for page_name in pages:
        for size_name in sizes:
            figures = found.setdefault((page_name, size_name), {})
            for name, kind, env in subjects:
                if not commands.get(kind):
                    continue
                try:
                    figures[name] = run_subject(display, server, kind, commands, env,
                                                page_name, SIZES[size_name])
                except DidNotPlay as error:
                    figures[name] = None
                    log(f"{page_name} {size_name} {name}: did not play ({error})")
                    continue
                log(f"{page_name} {size_name} {name}: " + ", ".join(
                    f"{key} {figures[name][key]:.2f}" for key, _ in FIGURES))
    return found


def cell(found):
    return f"{statistics.median(found):.2f} [{min(found):.2f}-{max(found):.2f}]"


def stages(figures):
    """A WebKit subject's CPU by stage of playback, with the X server's."""
    spent = collections.Counter()
    for key, seconds in figures["threads"].items():
        spent[stage_of(key)] += seconds
    spent["X server"] = figures["x"]
    return spent


def report(rounds, subjects=SUBJECTS, kinds_by_stage=("program", "baseline")):
    """Prints each page and size: medians [min-max] over the rounds, the ratios to Chromium
    against the goal, and where the CPU went (the mean of the rounds)."""
    kinds = {name: kind for name, kind, _ in subjects}
    for key in rounds[0]:
        page_name, size_name = key
        found = [{name: figures for name, figures in r[key].items() if figures} for r in rounds]
        failed = collections.Counter(name for r in rounds for name, figures in r[key].items()
                                     if figures is None)
        names = [name for name, _, _ in subjects if any(name in f for f in found)]
        width, height = SIZES[size_name]
        print(f"\n{page_name} at {width}x{height}, {len(found)} rounds, median [min-max], "
              f"over {MEASURE_SECONDS} s")
        print(f"{'subject':<40}" + "".join(f"{title:>24}" for _, title in FIGURES))
        for name in names:
            print(f"{name:<40}" + "".join(
                f"{cell([f[name][k] for f in found if name in f]):>24}" for k, _ in FIGURES))
        for name, count in failed.items():
            print(f"  {name}: did not play in {count} of {len(rounds)} rounds")
        for name in names:
            ratios = [(f[name]["cpu"] + f[name]["x"]) / (f["Chromium"]["cpu"] + f["Chromium"]["x"])
                      for f in found if name in f and "Chromium" in f]
            if name == "Chromium" or not ratios:
                continue
            ratio = statistics.median(ratios)
            verdict = f"  goal <= 1.00: {'met' if ratio <= 1 else 'NOT MET'}" \
                if kinds[name] == "program" else ""
            print(f"  {name}: (tree + X server) / Chromium's: {ratio:.2f}{verdict}")
        for name in names:
            runs = [f[name] for f in found if name in f]
            if kinds[name] in kinds_by_stage:
                spent = sum((stages(r) for r in runs), collections.Counter())
            else:
                spent = sum((collections.Counter(r["threads"]) for r in runs),
                            collections.Counter())
                spent["X server"] = sum(r["x"] for r in runs)
            print(f"  {name}, CPU s by {'stage' if kinds[name] in kinds_by_stage else 'thread'}: "
                  + ", ".join(f"{k} {v / len(runs):.2f}" for k, v in spent.most_common(9)))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the built tembrix executable")
    parser.add_argument("--baseline", required=True, help="the built tembrix_baseline")
    parser.add_argument("--players-dir", required=True,
                        help="the player suite's folder (its players and streams, made there "
                             "when missing)")
    parser.add_argument("--chromium", default=shutil.which("chromium"),
                        help="default: chromium on the PATH (bench/setup.sh); left out when none")
    parser.add_argument("--firefox", default=shutil.which("firefox-esr") or shutil.which("firefox"),
                        help="default: firefox-esr on the PATH (bench/setup.sh); left out when none")
    parser.add_argument("--rounds", type=int, default=5, help="interleaved rounds (default 5)")
    parser.add_argument("--pages", default=",".join(PAGES), help="of " + ", ".join(PAGES))
    parser.add_argument("--sizes", default=",".join(SIZES), help="of " + ", ".join(SIZES))
    parser.add_argument("--subjects", default=",".join(name for name, _, _ in SUBJECTS))
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE[,...]",
                        help="one more subject: the program with these environment variables "
                             "(a lever to try; repeatable)")
    args = parser.parse_args()

    commands = {"program": os.path.abspath(args.program),
                "baseline": os.path.abspath(args.baseline),
                "chromium": args.chromium, "firefox": args.firefox}
    wanted = args.subjects.split(",")
    subjects = [subject for subject in SUBJECTS if subject[0] in wanted]
    subjects += [(f"program {extra}", "program",
                  dict(item.split("=", 1) for item in extra.split(","))) for extra in args.env]

    workdir = tempfile.mkdtemp(prefix="tembrix-peers-")
    site = PlayerSite(args.players_dir, lambda folder: files(workdir))
    display = Display(workdir)
    os.environ["TEMBRIX_E2E_FILTER_STORE"] = os.path.join(workdir, "filter-store")
    rounds = []
    try:
        # The filter lists compiled once, ahead, as a user's later starts find them.
        content_filter.compile_anew(display, commands["program"],
                                    os.environ["TEMBRIX_E2E_FILTER_STORE"])
        for number in range(1, args.rounds + 1):
            rounds.append(measure(display, site.server, commands, subjects,
                                  args.pages.split(","), args.sizes.split(","),
                                  lambda line: print(f"round {number}: {line}", flush=True)))
    finally:
        site.server.stop()
        display.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    report(rounds, subjects)


if __name__ == "__main__":
    main()
