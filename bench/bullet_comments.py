#!/usr/bin/env python3
"""Bullet comments over a playing video, as the large Chinese video sites draw them: a part of
the benchmark (bench/run_bench.py), also runnable alone:

    python3 bench/bullet_comments.py --program build/app/tembrix \\
        --baseline build/bench/tembrix_baseline [--rounds 3] [--experiments]

The page plays a looping 960x540 H.264 clip (muted) with comments flying right to left over it,
each moved by a CSS transform animation, 12 new ones a second and about 100 on screen at once.
It counts its requestAnimationFrame callbacks and reads video.getVideoPlaybackQuality() (total
and dropped frames), and reports them to the local server every second. After the page has
played for a settle time, it is measured for 10 s:
  cpu        CPU time of the subject's process tree over the 10 s
  raf        animation frames a second (requestAnimationFrame callbacks)
  screen     frames a second that reached the screen (the X server's damage reports): what the
             user sees move, where a compositor that falls behind skips frames
  shown      video frames shown (total less dropped) from one of the page's reports to the
             first one 10 s later (so over 10 to 11 s), and dropped, and their share
  cpu/frame  CPU milliseconds per video frame shown

Subjects: the program (the page as its stored address, the notice accepted), the program with
TEMBRIX_COMPOSITING=off, the bare WebKit view (tembrix_baseline: WebKit's defaults, accelerated
compositing among them) and the same with WEBKIT_DISABLE_COMPOSITING_MODE=1, and surf.
--experiments measures, instead, the engine's own choices that the program could make, each set
through an environment variable on the program or the bare WebKit view (EXPERIMENTS below).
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

from harness import (ADDRESS_FILE, NOTICE_ACCEPT, ScreenUpdates, Session, cpu_seconds,  # noqa: E402
                     page, store_ini_value)
from streams import KEY_FRAMES, RATE  # noqa: E402

MEASURE_SECONDS = 10
# Comments live 8 s on screen: 12 a second make the ~100 on screen only after that long.
SETTLE_SECONDS = 10
CLIP_SECONDS = 40
COMMENTS_PER_SECOND = 12
FLIGHT_SECONDS = 8
PAGE_PATH, CLIP_PATH = "/danmaku.html", "/danmaku.mp4"
REPORTER = "danmaku"

PAGE = page(REPORTER, f"""<style>
body{{margin:0;background:#000;overflow:hidden}}
#stage{{position:relative;width:960px;height:540px;overflow:hidden}}
video{{display:block;width:960px;height:540px}}
.comment{{position:absolute;left:0;white-space:nowrap;font:bold 24px sans-serif;color:#fff;
  text-shadow:1px 0 1px #000,-1px 0 1px #000,0 1px 1px #000,0 -1px 1px #000;
  will-change:transform;animation:fly {FLIGHT_SECONDS}s linear forwards}}
@keyframes fly{{from{{transform:translateX(960px)}}to{{transform:translateX(-100%)}}}}
</style>
<div id="stage"><video id="video" src="{CLIP_PATH}" muted autoplay loop playsinline></video></div>
<script>
const stage = document.getElementById('stage');
const video = document.getElementById('video');
const words = ['前方高能', '哈哈哈哈哈哈', '2333333', '这也太好看了吧', '打卡', '弹幕护体',
               '第一次看，好评', '名场面来了', '泪目', 'awsl', '下次一定', '空降成功'];
const lanes = 19;
let made = 0;
setInterval(() => {{
  const comment = document.createElement('div');
  comment.className = 'comment';
  comment.textContent = words[made % words.length] + (made % 7 ? '' : '！！！');
  comment.style.top = (made * 7 % lanes) * 28 + 'px';
  comment.addEventListener('animationend', () => comment.remove());
  stage.appendChild(comment);
  made++;
}}, 1000 / {COMMENTS_PER_SECOND});
let frames = 0;
requestAnimationFrame(function count() {{ frames++; requestAnimationFrame(count); }});
video.play().catch(() => {{}});
// The engine starts its frame counts anew when the clip loops: the page keeps running sums.
const counted = {{total: 0, dropped: 0}}, last = {{total: 0, dropped: 0}};
setInterval(() => {{
  const quality = video.getVideoPlaybackQuality();
  for (const [key, now] of [['total', quality.totalVideoFrames],
                            ['dropped', quality.droppedVideoFrames]]) {{
    counted[key] += now >= last[key] ? now - last[key] : now;
    last[key] = now;
  }}
  fetch('/report?' + new URLSearchParams({{
    page: '{REPORTER}', at: performance.now(), frames, total: counted.total,
    dropped: counted.dropped, comments: stage.children.length - 1,
    playing: !video.paused && video.readyState >= 3, error: video.error ? video.error.code : ''
  }}));
}}, 1000);
</script>""")

# Subjects: (name, kind, environment). The kind is "program" or a browser command's role.
SUBJECTS = [
    ("program", "program", {}),
    ("program, compositing off", "program", {"TEMBRIX_COMPOSITING": "off"}),
    ("bare WebKit", "baseline", {}),
    ("bare WebKit, compositing off", "baseline", {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}),
    ("surf", "surf", {}),
]

# The engine's choices that an environment variable reaches, tried on the program as it draws
# by default (accelerated compositing, on Mesa's software renderer here) and, where they matter
# without compositing too, with it off.
COMPOSITING_OFF = {"TEMBRIX_COMPOSITING": "off"}
SKIA_CPU = {"WEBKIT_SKIA_ENABLE_CPU_RENDERING": "1"}
EXPERIMENTS = [
    ("program, compositing off", "program", COMPOSITING_OFF),
    ("program, comp. off, 4 CPU painting threads", "program",
     COMPOSITING_OFF | {"WEBKIT_SKIA_CPU_PAINTING_THREADS": "4"}),
    ("program", "program", {}),
    ("program, Skia CPU rendering", "program", SKIA_CPU),
    ("program, Skia CPU, 1 painting thread", "program",
     SKIA_CPU | {"WEBKIT_SKIA_CPU_PAINTING_THREADS": "1"}),
    ("program, Skia CPU, 4 painting threads", "program",
     SKIA_CPU | {"WEBKIT_SKIA_CPU_PAINTING_THREADS": "4"}),
    ("program, 0 GPU painting threads", "program", {"WEBKIT_SKIA_GPU_PAINTING_THREADS": "0"}),
    ("program, GL video sink off", "program", {"WEBKIT_GST_DISABLE_GL_SINK": "1"}),
    ("program, DMA-BUF renderer off", "program", {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"}),
    ("program, llvmpipe 1 thread", "program", {"LP_NUM_THREADS": "1"}),
    ("program, playbin3", "program", {"WEBKIT_GST_USE_PLAYBIN3": "1"}),
    ("bare WebKit", "baseline", {}),
]


def gl_plugin_experiments(folder):
    """The engine's GStreamer GL video sink needs GStreamer's OpenGL plugin (gstreamer1.0-gl),
    which the program's package does not bring in. Tried from a folder that holds it (unpacked
    with `apt-get download gstreamer1.0-gl; dpkg -x gstreamer1.0-gl_*.deb DIR`, the folder being
    DIR/usr/lib/x86_64-linux-gnu/gstreamer-1.0), so that the machine's other programs keep their
    set of plugins; the engine's sandbox lets the web process see GST_PLUGIN_PATH's folders."""
    plugins = {"GST_PLUGIN_PATH": os.path.abspath(folder)}
    return [("program, GL plugin", "program", plugins),
            ("program, comp. off, GL plugin", "program", COMPOSITING_OFF | plugins),
            ("bare WebKit, GL plugin", "baseline", plugins)]


def make_clip(path):
    """A 960x540 H.264 test picture in MP4, index in front, as a site serves a clip."""
    command = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-threads", "2",
               "-f", "lavfi", "-i", f"testsrc2=size=960x540:rate={RATE}:duration={CLIP_SECONDS}",
               "-c:v", "libx264", "-profile:v", "high", "-preset", "ultrafast",
               "-pix_fmt", "yuv420p", "-b:v", "1200k", *KEY_FRAMES, "-movflags", "+faststart",
               path]
    subprocess.run(command, check=True, capture_output=True, timeout=300)
    with open(path, "rb") as f:
        return f.read()


def files(workdir):
    """The page and its clip, for WebServer."""
    return {PAGE_PATH: PAGE,
            CLIP_PATH: (make_clip(os.path.join(workdir, "danmaku.mp4")), "video/mp4")}


def start(display, server, kind, command, env):
    """Starts a subject on the page; returns its session, program and how it is ended."""
    session = Session(display, command)
    if kind == "program":
        store_ini_value(session, ADDRESS_FILE, "y", "x", server.url(PAGE_PATH))
        program = session.start(env=env)
        time.sleep(1)  # the web engine gets ready behind the notice, as while a user reads it
        display.click(*program.notice().client_point(NOTICE_ACCEPT))
        return session, program, 0
    program = session.start(command=[command, server.url(PAGE_PATH)], env=env)
    return session, program, -15


def measure_page(server, screen, pid, since):
    """The figures over MEASURE_SECONDS once the page has played SETTLE_SECONDS."""
    def report_after(moment, timeout):
        report = server.wait_report(lambda r: r.get("page") == REPORTER and r["_at"] >= moment,
                                    timeout)
        if report["error"]:
            raise RuntimeError(f"the clip failed: media error {report['error']}")
        return report

    playing = server.wait_report(lambda r: r.get("page") == REPORTER and r["_at"] >= since
                                 and r["playing"] == "true", 60)
    first = report_after(playing["_at"] + SETTLE_SECONDS, SETTLE_SECONDS + 10)
    cpu_before = cpu_seconds(pid)
    last = report_after(first["_at"] + MEASURE_SECONDS, MEASURE_SECONDS + 10)
    cpu = cpu_seconds(pid) - cpu_before
    seconds = (float(last["at"]) - float(first["at"])) / 1000  # the page's own clock
    total = int(last["total"]) - int(first["total"])
    dropped = int(last["dropped"]) - int(first["dropped"])
    shown = total - dropped
    return {"cpu": cpu * MEASURE_SECONDS / (last["_at"] - first["_at"]),
            "raf": (int(last["frames"]) - int(first["frames"])) / seconds,
            "screen": screen.frames(first["_at"], last["_at"]) / (last["_at"] - first["_at"]),
            "shown": shown, "dropped": dropped,
            "dropped %": 100 * dropped / total if total else float("nan"),
            "cpu/frame ms": 1000 * cpu / shown if shown else float("nan"),
            "comments": int(last["comments"]), "load": os.getloadavg()[0]}


def run_subject(display, server, kind, command, env, finish):
    session, program, expected = start(display, server, kind, command, env)
    screen = ScreenUpdates(display.name)
    try:
        figures = measure_page(server, screen, program.pid, program.started)
    except Exception:
        program.kill()
        session.remove()
        raise
    finally:
        screen.close()
    if kind == "program":
        program.close_main()
    else:
        program.process.terminate()
    finish(session, program.wait_exit(30), expected)
    return figures


def measure(display, server, commands, finish, subjects=SUBJECTS):
    """One round: {subject: figures}. `commands` maps a kind to its executable; a subject whose
    executable is not given is left out; `finish` ends a session, checking the status."""
    return {name: run_subject(display, server, kind, commands[kind], env, finish)
            for name, kind, env in subjects if commands.get(kind)}


FIGURES = [("cpu", f"CPU s per {MEASURE_SECONDS} s"), ("raf", "rAF frames/s"),
           ("screen", "frames on screen/s"),
           ("shown", "video frames shown"), ("dropped", "dropped"), ("dropped %", "dropped %"),
           ("cpu/frame ms", "CPU ms per shown frame"), ("comments", "comments on screen"),
           ("load", "load average (1 min)")]


def report(rounds, subjects=SUBJECTS):
    """Prints the medians [min-max] over the rounds, then the goals."""
    names = [name for name, _, _ in subjects if any(name in r for r in rounds)]

    def values(name, key):
        return [r[name][key] for r in rounds if name in r]

    print(f"\nbullet comments over 960x540 H.264, {len(rounds)} rounds, median [min-max]")
    print(f"{'subject':<36}" + "".join(f"{title:>26}" for _, title in FIGURES))
    for name in names:
        cells = []
        for key, _ in FIGURES:
            found = values(name, key)
            cells.append(f"{statistics.median(found):.2f} [{min(found):.2f}-{max(found):.2f}]")
        print(f"{name:<36}" + "".join(f"{c:>26}" for c in cells))

    def per_frame_ratio(name, baseline="bare WebKit"):
        found = [r[name]["cpu/frame ms"] / r[baseline]["cpu/frame ms"] for r in rounds
                 if name in r and baseline in r]
        return statistics.median(found) if found else None

    print(f"\n{'goal':<64}{'figure':>10}{'goal':>10}{'met':>6}")
    goals = []
    for name in names:
        if name.startswith("program"):
            goals += [(f"{name}: rAF frames/s", statistics.median(values(name, "raf")),
                       lambda v: v >= 50, ">= 50"),
                      (f"{name}: frames on screen/s", statistics.median(values(name, "screen")),
                       lambda v: v >= 50, ">= 50"),
                      (f"{name}: video frames dropped %",
                       statistics.median(values(name, "dropped %")), lambda v: v < 1, "< 1"),
                      (f"{name}: CPU per shown frame / bare WebKit's", per_frame_ratio(name),
                       lambda v: v <= 0.6, "<= 0.60")]
        elif name != "bare WebKit":
            goals.append((f"{name}: CPU per shown frame / bare WebKit's (for comparison)",
                          per_frame_ratio(name), None, ""))
    for title, value, met, goal in goals:
        shown = "-" if value is None else f"{value:.2f}"
        verdict = "" if met is None or value is None else ("yes" if met(value) else "NO")
        print(f"{title:<64}{shown:>10}{goal:>10}{verdict:>6}")
    print("The ratio is the median over the rounds of each round's own ratio.")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the built tembrix executable")
    parser.add_argument("--baseline", required=True, help="the built tembrix_baseline")
    parser.add_argument("--surf", default=shutil.which("surf"),
                        help="the peer browser (default: surf on the PATH; left out when none)")
    parser.add_argument("--rounds", type=int, default=3, help="interleaved rounds (default 3)")
    parser.add_argument("--experiments", action="store_true",
                        help="measure the engine's choices (EXPERIMENTS) instead of the subjects")
    parser.add_argument("--gl-plugins", metavar="FOLDER",
                        help="with --experiments: also with GStreamer's OpenGL plugin from FOLDER "
                             "(see gl_plugin_experiments)")
    args = parser.parse_args()

    from harness import Display, WebServer
    import content_filter
    from session_end import finish

    subjects = SUBJECTS
    if args.experiments:
        subjects = EXPERIMENTS + (gl_plugin_experiments(args.gl_plugins) if args.gl_plugins
                                  else [])
    commands = {"program": os.path.abspath(args.program),
                "baseline": os.path.abspath(args.baseline), "surf": args.surf}
    workdir = tempfile.mkdtemp(prefix="tembrix-bullets-")
    server = WebServer(files(workdir))
    display = Display(workdir)
    filter_store = os.path.join(workdir, "filter-store")
    os.environ["TEMBRIX_E2E_FILTER_STORE"] = filter_store
    rounds = []
    try:
        # The filter lists compiled once, ahead: a compile's CPU would otherwise fall into the
        # program's first measurement.
        content_filter.compile_anew(display, commands["program"], filter_store)
        print(f"load average at the start: {os.getloadavg()}", flush=True)
        for number in range(1, args.rounds + 1):
            figures = measure(display, server, commands, finish, subjects)
            rounds.append(figures)
            for name, found in figures.items():
                print(f"round {number}: {name}: " +
                      ", ".join(f"{k} {v:.2f}" for k, v in found.items()), flush=True)
    finally:
        server.stop()
        display.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    print(f"load average at the end: {os.getloadavg()}")
    report(rounds, subjects)


if __name__ == "__main__":
    main()
