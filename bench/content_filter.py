"""The program's ad blocking in figures: compiling Debian's EasyList and EasyPrivacy the first
time, and a page full of ads loaded with the stored filters and without any. Runs within
run_bench.py, or alone: content_filter.py --program A [--program B] compares builds of the program
in interleaved rounds.

Figures of a round:
  compile s     the compiler's own count, from its line on standard error, of the time that
                converting the lists and compiling them took (a fresh filter store)
  compile cpu   the compiler's CPU time for it, from the same line
  compile peak  the compiler's peak of resident memory, from the same line
  load first    acceptance of the notice to the ad page's load event on that first start (the
                page waits for the first list of filters)
  ui peak       the program's own process's peak of resident memory: on the first start, once
                the compile is done ("first"), and on a later one with stored filters ("on")
  load          acceptance of the notice to the ad page's load event, with the stored filters
                ("on") and with TEMBRIX_CONTENT_FILTER=off ("off")
  requests      requests that the page made to the server until its load event
  pss           proportional set size of the tree 2 s after the load
"""

import argparse
import os
import re
import shutil
import statistics
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source tree clean of the harness's byte code
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from harness import (ADDRESS_FILE, NOTICE_ACCEPT, Display, Session, WebServer,  # noqa: E402
                     descendants, memory_mib, page, store_ini_value, wait_until)

EASYLIST = ("/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/"
            "uBlock0@raymondhill.net/assets/thirdparties/easylist/easylist.txt")
COMPILED = re.compile(r"广告过滤列表已编译：.*用时 ([0-9.]+) 秒（CPU ([0-9.]+) 秒，内存峰值 (\d+) MiB）")
ADS = 20


def ad_files():
    """A page with twenty of EasyList's generic ads (scripts and banners by address) and an ad
    box, beside its own text, script and picture; with the files it asks for."""
    with open(EASYLIST) as f:
        generic = [line.strip() for line in f if re.fullmatch(r"/[a-z0-9_/.-]+\.js", line.strip())]
    scripts = generic[:ADS // 2]
    banners = [f"/banners/side-{n}-120-600.gif" for n in range(ADS // 2)]
    gif = bytes.fromhex("47494638396101000100800000ffffff00000021f90401000000002c000000000100"
                        "010000020144003b")
    body = "<h1>正片</h1>" + "<p>Plain text of the page's own.</p>" * 8
    body += "".join(f'<script src="{s}"></script>' for s in scripts)
    body += "".join(f'<img src="{b}" width="120" height="600">' for b in banners)
    body += '<div id="ad-box">广告</div><img src="/own.gif"><script src="/own.js"></script>'
    body += "<script>addEventListener('load', () => fetch('/report?page=ads&event=load'));</script>"
    files = {"/ads.html": page("ads", body), "/own.gif": (gif, "image/gif"),
             "/own.js": (b"window.own = 1;", "text/javascript")}
    files.update({s: (b"window.ad = 1;", "text/javascript") for s in scripts})
    files.update({b: (gif, "image/gif") for b in banners})
    return files


def peak_mib(pid):
    """A process's peak of resident memory so far."""
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmHWM:")) / 1024


def accept_and_load(display, program, server):
    """Accepts the notice a second after it shows, as a user who reads it, and times the ad page
    from there to its load event."""
    notice = program.notice()
    time.sleep(1)  # the web engine gets ready behind the notice, as while a user reads it
    accepted = time.monotonic()
    display.click(*notice.client_point(NOTICE_ACCEPT))
    loaded = server.wait_report(lambda r: r.get("page") == "ads" and r["_at"] >= accepted, 60)
    return {"load": loaded["_at"] - accepted,
            "requests": len([t for t, p in server.requests if accepted <= t <= loaded["_at"]
                             and p != "/report"])}


def compile_anew(display, program_file, store, server=None):
    """Starts the program on an empty filter store and waits for its compile line; with a server,
    opens the ad page on that first start, as a new user would."""
    shutil.rmtree(store, ignore_errors=True)
    session = Session(display, program_file)
    if server:
        store_ini_value(session, ADDRESS_FILE, "y", "x", server.url("/ads.html"))
    program = session.start()
    try:
        figures = {}
        if server:
            first = accept_and_load(display, program, server)
            figures |= {"load first": first["load"], "requests first": first["requests"]}
        found = wait_until(lambda: COMPILED.search(program.output()), 300, interval=0.1,
                           what="the filter lists compiled")
        return figures | {"compile s": float(found[1]), "compile cpu": float(found[2]),
                          "compile peak": float(found[3]), "ui peak first": peak_mib(program.pid)}
    finally:
        program.kill()
        session.remove()


def load_ad_page(display, program_file, server, filtering, finish):
    session = Session(display, program_file)
    store_ini_value(session, ADDRESS_FILE, "y", "x", server.url("/ads.html"))
    program = session.start(env={} if filtering else {"TEMBRIX_CONTENT_FILTER": "off"})
    figures = accept_and_load(display, program, server)
    time.sleep(2)
    figures["pss"] = memory_mib([program.pid] + [pid for pid, _ in descendants(program.pid)])
    figures["ui peak"] = peak_mib(program.pid)
    program.close_main()
    finish(session, program.wait_exit(30), 0)
    return figures


def measure(display, program_file, server, store, finish):
    """One round's figures: the compile, then the ad page with the filters on and off; `finish`
    ends a session, checking the program's status."""
    figures = compile_anew(display, program_file, store, server)
    for filtering in (True, False):
        suffix = " on" if filtering else " off"
        for key, value in load_ad_page(display, program_file, server, filtering,
                                       finish).items():
            figures[key + suffix] = value
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", action="append", required=True,
                        help="a built tembrix executable; give two to compare them")
    parser.add_argument("--rounds", type=int, default=3, help="interleaved rounds (default 3)")
    args = parser.parse_args()
    from session_end import finish

    programs = [os.path.abspath(p) for p in args.program]
    workdir = tempfile.mkdtemp(prefix="tembrix-ad-blocking-")
    server = WebServer(ad_files())
    display = Display(workdir)
    rounds = {p: [] for p in programs}
    try:
        print(f"load average at the start: {os.getloadavg()}", flush=True)
        for number in range(1, args.rounds + 1):
            for program in programs:
                store = os.path.join(workdir, f"filter-store-{programs.index(program)}")
                os.environ["TEMBRIX_E2E_FILTER_STORE"] = store
                figures = measure(display, program, server, store, finish)
                rounds[program].append(figures)
                print(f"round {number}: {program}: " +
                      ", ".join(f"{k} {v:.2f}" for k, v in figures.items()), flush=True)
    finally:
        server.stop()
        display.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    print(f"load average at the end: {os.getloadavg()}")
    print(f"\nmedian [min-max] of {args.rounds} rounds")
    for program, found in rounds.items():
        print(program)
        for key in found[0]:
            values = [r[key] for r in found]
            print(f"  {key:<16}{statistics.median(values):>9.2f} "
                  f"[{min(values):.2f}-{max(values):.2f}]")


if __name__ == "__main__":
    main()
