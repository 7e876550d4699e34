#!/usr/bin/env python3
"""Measures the program side by side with the baseline (a bare gtkmm window with a WebKitGTK view).

Each run starts a fresh user (cold browser cache) on a private Xvfb screen with openbox, and
takes, for the program and the baseline in turn:
  start      exec to the first window on screen (the notice; the baseline's window)
  load       the user's act (accepting the notice; Return in the baseline) to the load event of
             the stored page, as the page reports it to the local server
  pss        proportional set size of the whole process tree, 2 s after that load
  idle cpu   CPU time of the whole process tree over 10 s of idling on that page
  delete     the delete button's animation, from the click to the status label empty again,
             read from the screen (the program only)
It prints the median, minimum and maximum of each, and the ratio of the medians.
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source tree clean of the harness's byte code
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from harness import (ADDRESS_FILE, NOTICE_ACCEPT, TOOL_DELETE, TOOL_STATUS, Display, Session,  # noqa: E402
                     WebServer, cpu_seconds, is_red, page, pss_kib, store_ini_value,
                     wait_no_webkit_left, wait_until)

SETTLE_SECONDS = 2
IDLE_SECONDS = 10
PAGE = page("bench", "<h1>Tembrix benchmark page</h1>" + "<p>A short paragraph of plain text, "
            "the same for the program and the baseline.</p>" * 8 +
            "<script>addEventListener('load', () => fetch('/report?page=bench&event=load'));"
            "</script>")


def first_window_shown(display, pid, timeout=60):
    """Polls the X server for the first mapped window of a process; returns when it was seen."""
    def shown():
        out = display.run("xdotool", "search", "--onlyvisible", "--pid", str(pid), check=False)
        return time.monotonic() if out.split() else None
    return wait_until(shown, timeout, interval=0.01, what="a window on screen")


def load_reported_after(server, moment):
    report = server.wait_report(lambda r: r.get("page") == "bench" and r["_at"] >= moment, 60)
    return report["_at"]


def settle_and_measure(figures, pid):
    time.sleep(SETTLE_SECONDS)
    figures["pss"] = pss_kib(pid) / 1024
    before = cpu_seconds(pid)
    time.sleep(IDLE_SECONDS)
    figures["idle cpu"] = cpu_seconds(pid) - before


def delete_animation(display, panel):
    label = panel.client_rect(TOOL_STATUS, titled=False)

    def label_shows_text():
        return bool(display.screenshot(label).columns_where(is_red))
    clicked = time.monotonic()
    display.click(*panel.client_point(TOOL_DELETE, titled=False))
    wait_until(label_shows_text, 10, interval=0.005, what="the delete caption")
    wait_until(lambda: not label_shows_text(), 10, interval=0.005, what="the label empty again")
    return time.monotonic() - clicked


def run_program(display, program_file, server):
    session = Session(display, program_file)
    store_ini_value(session, ADDRESS_FILE, "y", "x", server.url("/bench.html"))
    figures = {}
    started = time.monotonic()
    program = session.start()
    figures["start"] = first_window_shown(display, program.pid) - started
    program.open_panel()
    notice = program.notice()
    accepted = time.monotonic()
    display.click(*notice.client_point(NOTICE_ACCEPT))
    figures["load"] = load_reported_after(server, accepted) - accepted
    settle_and_measure(figures, program.pid)
    figures["delete"] = delete_animation(display, program.wait_panel())
    program.close_main()
    status = program.wait_exit(30)
    finish(session, status, 0)
    return figures


def run_baseline(display, baseline_file, server):
    session = Session(display, baseline_file)
    figures = {}
    started = time.monotonic()
    program = session.start(command=[baseline_file, server.url("/bench.html")])
    figures["start"] = first_window_shown(display, program.pid) - started
    window = program.windows()[0]
    display.click(window.left + window.width // 2, window.top + window.height // 2)
    pressed = time.monotonic()
    display.key("Return")
    figures["load"] = load_reported_after(server, pressed) - pressed
    settle_and_measure(figures, program.pid)
    program.process.terminate()
    finish(session, program.wait_exit(30), -15)
    return figures


def finish(session, status, expected):
    left = wait_no_webkit_left()
    session.remove()
    if status != expected or left:
        raise RuntimeError(f"run ended badly: status {status}, web helpers left {left}")


METRICS = [("start", "exec to window on screen", "s"), ("load", "act to page load event", "s"),
           ("pss", "PSS of the process tree", "MiB"), ("idle cpu", f"CPU over {IDLE_SECONDS} s idle",
                                                      "s"),
           ("delete", "delete animation, click to empty", "s")]


def report(program_runs, baseline_runs):
    print(f"\n{'figure':<34}{'program median [min-max]':>36}{'baseline median [min-max]':>36}"
          f"{'ratio':>8}")
    for key, title, unit in METRICS:
        cells, medians = [], []
        for runs in (program_runs, baseline_runs):
            values = [r[key] for r in runs if key in r]
            if not values:
                cells.append("-")
                medians.append(None)
                continue
            median = statistics.median(values)
            medians.append(median)
            cells.append(f"{median:.3f} [{min(values):.3f}-{max(values):.3f}] {unit}")
        ratio = f"{medians[0] / medians[1]:.2f}" if None not in medians and medians[1] else "-"
        print(f"{title:<34}{cells[0]:>36}{cells[1]:>36}{ratio:>8}")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the built tembrix executable")
    parser.add_argument("--baseline", required=True, help="the built tembrix_baseline")
    parser.add_argument("--runs", type=int, default=5, help="runs of each (default 5)")
    args = parser.parse_args()
    program, baseline = os.path.abspath(args.program), os.path.abspath(args.baseline)

    workdir = tempfile.mkdtemp(prefix="tembrix-bench-")
    display = Display(workdir)
    server = WebServer({"/bench.html": PAGE})
    program_runs, baseline_runs = [], []
    try:
        for run in range(1, args.runs + 1):
            program_runs.append(run_program(display, program, server))
            baseline_runs.append(run_baseline(display, baseline, server))
            print(f"run {run}: program {fmt(program_runs[-1])}; baseline {fmt(baseline_runs[-1])}",
                  flush=True)
    finally:
        server.stop()
        display.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    report(program_runs, baseline_runs)


def fmt(figures):
    return ", ".join(f"{k} {v:.3f}" for k, v in figures.items())


if __name__ == "__main__":
    main()
