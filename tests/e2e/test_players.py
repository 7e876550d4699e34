"""The video sites' own players in the program: hls.js, dash.js, shaka-player and mpegts.js on
locally made streams (one of them in three codecs), and a page's own Media Source code on HEVC,
AV1 and VP9.

Each case starts the program once with the case's page as the stored address and follows the
page's reports: it starts by itself with sound, keeps pace with the clock without dropping
frames, switches rendition, seeks to the middle and resumes, and pauses and resumes on Space.
One more case takes the page's video to full screen and back.

The players come from tests/e2e/players (npm ci into the build folder), the streams from
streams.py (cached in the build folder); TEMBRIX_PLAYERS_DIR names that folder.
"""

import os
import shutil
import subprocess
import sys
import time
import unittest
from dataclasses import dataclass

from harness import (ADDRESS_FILE, MAIN_TITLE, ProgramTestCase, WebServer, page, store_ini_value,
                     wait_until)
from streams import live_files, make_streams, served_files

HERE = os.path.dirname(os.path.abspath(__file__))
HLS_JS = "hls.js/dist/hls.min.js"
PLAYER_SCRIPTS = {  # each player's scripts in node_modules, in the order a page loads them
    "hls": (HLS_JS,),
    "dashjs": ("dashjs/dist/modern/umd/dash.all.min.js",),
    "shaka": ("shaka-player/dist/shaka-player.compiled.js",),
    "mpegts": ("mpegts.js/dist/mpegts.js",),
    "dplayer": (HLS_JS, "dplayer/dist/DPlayer.min.js"),
    "artplayer": (HLS_JS, "artplayer/dist/artplayer.js",
                  "artplayer-plugin-danmuku/dist/artplayer-plugin-danmuku.js"),
}


@dataclass
class Case:
    name: str
    player: str
    source: str
    mime: str = ""
    renditions: bool = False
    seeks: bool = True
    offered: bool = True  # whether the program says it plays the mime type
    ranked: tuple = ()  # a stream in several codecs: theirs, best ranked first


CASES = [
    Case("hls-ts", "hls", "/streams/hls-ts/master.m3u8", renditions=True),
    Case("hls-on-air", "hls", "/streams/hls-on-air/master.m3u8", renditions=True),
    Case("hls-fmp4", "hls", "/streams/hls-fmp4/master.m3u8", renditions=True),
    Case("dash", "dashjs", "/streams/dash/stream.mpd", renditions=True),
    Case("dash-shaka", "shaka", "/streams/dash/stream.mpd", renditions=True),
    Case("multi-codec", "dashjs", "/streams/multi-codec/stream.mpd", renditions=True,
         ranked=("av01.0.05M.08", "hvc1", "avc1.42c01f")),
    Case("flv", "mpegts", "/streams/stream.flv"),
    Case("hevc", "mse", "/streams/hevc.mp4", 'video/mp4; codecs="hvc1.1.6.L90.B0, mp4a.40.2"'),
    # Offered only with a hardware decoder: the engine's one software AV1 decoder here (libaom's,
    # in GStreamer 1.22) often fails to decode the key frame after a seek, and the seek then
    # never completes.
    Case("av1", "mse", "/streams/av1.mp4", 'video/mp4; codecs="av01.0.04M.08, mp4a.40.2"',
         offered=False),
    Case("vp9", "mse", "/streams/vp9.webm", 'video/webm; codecs="vp9, opus"'),
]
# Live rooms as the bullet-comment sites show them: a live HLS channel, comments over it.
LIVE_SOURCE = "/live/master.m3u8"
LIVE_ROOMS = [Case("dplayer-live", "dplayer", LIVE_SOURCE, seeks=False),
              Case("artplayer-live", "artplayer", LIVE_SOURCE, seeks=False)]
CASE_BY_NAME = {case.name: case for case in CASES + LIVE_ROOMS}

# The page: the video fills the view; the full-screen button sits at its top left.
FULL_BUTTON = (0, 1, 160, 48)  # in the main window's client area: the browser box starts at y=1
BROWSER_BOX = (0, 1, 1032, 703)
STYLE = ("body{margin:0;background:#000}#stage{position:fixed;inset:0}"
         "video{width:100%;height:100%}"
         "#full{position:fixed;left:0;top:0;width:160px;height:48px;z-index:1}")


def case_page(case):
    scripts = "".join(f'<script src="/players/{script}"></script>'
                      for script in PLAYER_SCRIPTS.get(case.player, ()))
    return page(case.name, f"""<style>{STYLE}</style>
        <div id="stage"><video id="video"></video></div><button id="full">全屏</button>
        <script>window.PLAYER_CASE = {{name: "{case.name}", player: "{case.player}",
            source: "{case.source}", mime: '{case.mime}', ranked: {list(case.ranked)}}};</script>
        {scripts}<script src="/page.js"></script>""")


def prepare(folder):
    """The players (npm ci, when the lock file changed) and the streams, in folder."""
    players = os.path.join(folder, "players")
    lock = os.path.join(HERE, "players", "package-lock.json")
    installed = os.path.join(players, "node_modules", ".package-lock.json")
    if not os.path.exists(installed) or os.path.getmtime(installed) < os.path.getmtime(lock):
        os.makedirs(players, exist_ok=True)
        for name in ("package.json", "package-lock.json"):
            shutil.copy(os.path.join(HERE, "players", name), players)
        done = subprocess.run(["npm", "ci", "--ignore-scripts", "--no-audit", "--no-fund"],
                              cwd=players, capture_output=True, timeout=600)
        if done.returncode != 0:
            raise RuntimeError(f"npm ci failed: {done.stderr.decode()[-2000:]}")
    make_streams(os.path.join(folder, "streams"))


def site_files(folder):
    """Every file the case pages need, for WebServer."""
    files = served_files(os.path.join(folder, "streams"), "/streams/")
    files.update(live_files(os.path.join(folder, "streams"), "/live/", "/streams/hls-ts/"))
    for script in {script for scripts in PLAYER_SCRIPTS.values() for script in scripts}:
        with open(os.path.join(folder, "players", "node_modules", script), "rb") as f:
            files[f"/players/{script}"] = (f.read(), "text/javascript")
    with open(os.path.join(HERE, "players", "page.js"), "rb") as f:
        files["/page.js"] = (f.read(), "text/javascript")
    for case in CASES + LIVE_ROOMS:
        files[f"/{case.name}.html"] = case_page(case)
    return files


def players_folder():
    folder = os.environ.get("TEMBRIX_PLAYERS_DIR")
    if not folder:
        raise RuntimeError("TEMBRIX_PLAYERS_DIR names no folder for the players and streams")
    return folder


class PlayerSite:
    """The server with every case's page, and the steps of watching one page play."""

    def __init__(self, folder, more_files=None):
        """more_files(folder) adds pages and scripts of other suites to the site."""
        prepare(folder)
        self.server = WebServer(site_files(folder) | (more_files(folder) if more_files else {}))

    def url(self, case):
        return self.server.url(f"/{case.name}.html")

    def report(self, case, condition, timeout=20, what="a report"):
        def matching(r):
            return r.get("page") == case.name and condition(r)
        try:
            return self.server.wait_report(matching, timeout)
        except TimeoutError:
            # How old the last report is tells a page that stopped reporting (a hung page or
            # network) from one that reports but never gets there.
            last = self.last(case)
            age = f"{time.monotonic() - last['_at']:.1f} s ago" if last else "none"
            raise AssertionError(f"{case.name}: no report of {what} within {timeout} s; "
                                 f"last ({age}): {last}") from None

    def last(self, case):
        reports = [r for r in self.server.reports if r.get("page") == case.name]
        return reports[-1] if reports else None

    def started(self, case, since, timeout=20):
        """The first report, after since, of the video playing past its first frames."""
        return self.report(case, lambda r: r["_at"] >= since and playing(r) and
                           float(r["time"]) >= 0.5, timeout, "playing")

    def later(self, case, report, seconds):
        return self.report(case, lambda r: r["_at"] >= report["_at"] + seconds,
                           seconds + 10, f"{seconds} s later")


def playing(report):
    return int(report["ready"]) >= 3 and report["paused"] == "false" and not report["error"]


def advancing(site, case, report, seconds=1.0):
    """Whether the video's time moved on in the given time after the report."""
    after = site.later(case, report, seconds)
    return float(after["time"]) > float(report["time"]) + seconds / 2, after


class PlayersTest(ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.site = PlayerSite(players_folder())
        cls.addClassCleanup(cls.site.server.stop)

    def open_case(self, case, panel=False):
        store_ini_value(self.session, ADDRESS_FILE, "y", "x", self.site.url(case))
        program = self.start()
        if panel:
            program.open_panel()
        accepted = time.monotonic()
        main = program.accept()
        return program, main, accepted

    def play_through(self, name):
        case = CASE_BY_NAME[name]
        site = self.site
        program, main, accepted = self.open_case(case)
        if case.player == "mse":
            answer = site.report(case, lambda r: r["supported"] != "", what="isTypeSupported")
            print(f"\n{case.name}: MediaSource.isTypeSupported('{case.mime}') = "
                  f"{answer['supported']}", file=sys.stderr)
            self.assertEqual(answer["supported"], str(case.offered).lower())
            if not case.offered:
                program.close_main()
                self.assertEnds(program, 0)
                return

        # Long enough for the program's recovery of a start that hangs, up to three reloads.
        start = site.started(case, accepted, timeout=30)
        self.assertEqual((start["autoplay"], start["muted"]), ("sound", "false"),
                         "the page could not start with sound")
        if case.ranked:
            self.assertChoseTheBestOffered(case, start)

        # Five seconds played at the clock's pace, with frames decoded and next to none dropped.
        end = site.later(case, start, 5)
        pace = (float(end["time"]) - float(start["time"])) / (end["_at"] - start["_at"])
        print(f"{case.name}: pace {pace:.3f}, {end['decoded']} frames decoded, "
              f"{end['dropped']} dropped", file=sys.stderr)
        self.assertTrue(playing(end), end)
        self.assertGreater(pace, 0.9, end)
        self.assertLess(pace, 1.1, end)
        self.assertGreater(int(end["decoded"]), 0, end)
        self.assertLess(int(end["dropped"]), 0.01 * int(end["decoded"]), end)

        if case.renditions:
            heights = {int(h) for h in end["heights"].split(",")}
            self.assertEqual(heights, {360, 720}, end)
            site.server.tell(case.name, "switch")
            other = (heights - {int(end["height"])}).pop()
            switched = site.report(case, lambda r: r["_at"] > end["_at"] and
                                   int(r["height"]) == other and playing(r), what=f"{other}p")
            moved, _ = advancing(site, case, switched)
            self.assertTrue(moved, f"stopped after switching to {other}p")

        if case.seeks:
            before = site.last(case)
            site.server.tell(case.name, "seek 15")
            seeked = site.report(case, lambda r: int(r["seeked"]) > int(before["seeked"]) and
                                 float(r["time"]) >= 15 and playing(r), what="the seek to 15 s")
            moved, after = advancing(site, case, seeked)
            self.assertTrue(moved, f"did not resume after the seek: {after}")

        # Space goes to the page's own key listener, as a real key from the X server, once a
        # click on the video has given the page the keyboard.
        self.display.click(*main.client_point(BROWSER_BOX))
        self.display.key("space")
        paused = site.report(case, lambda r: r["spaces"] == "1" and r["paused"] == "true",
                             what="the pause")
        moved, _ = advancing(site, case, site.later(case, paused, 0.3))
        self.assertFalse(moved, "time went on while paused")
        self.display.key("space")
        resumed = site.report(case, lambda r: r["spaces"] == "2" and playing(r), what="resume")
        moved, after = advancing(site, case, resumed)
        self.assertTrue(moved, f"did not resume on Space: {after}")

        program.close_main()
        self.assertEnds(program, 0)

    def assertChoseTheBestOffered(self, case, report):
        """The player chose the best ranked of the codecs the program offers: AV1 is offered
        only with a hardware decoder (none here), so HEVC."""
        answers = report["offers"].split(",")
        offered = dict(zip(case.ranked, (answer == "true" for answer in answers)))
        print(f"{case.name}: offered {offered}; chose {report['codec']}", file=sys.stderr)
        self.assertEqual(list(offered.values()), [False, True, True], report)
        best = next(codec for codec in case.ranked if offered[codec])
        self.assertIn(f'codecs="{best}', report["codec"], report)

    def test_hls_with_mpeg_ts_segments(self):
        self.play_through("hls-ts")

    # A player's switch of quality appends the other rendition's initialization segment again,
    # which the engine's MP4 demuxer took as the end of the stream's audio when the stream's
    # times start far beyond its length: the video stalled two seconds after the switch.
    def test_hls_whose_times_count_from_an_hour_on_air_plays_through_quality_switches(self):
        self.play_through("hls-on-air")

    def test_hls_with_fmp4_segments(self):
        self.play_through("hls-fmp4")

    def test_dash_with_dashjs(self):
        self.play_through("dash")

    def test_dash_with_shaka_player(self):
        self.play_through("dash-shaka")

    def test_dash_in_three_codecs_plays_the_best_offered(self):
        self.play_through("multi-codec")

    # mpegts.js seeks over the stream's first 21 ms while the engine is still plugging the
    # decoders; in a few launches in a hundred the engine loses that race (the video fails
    # before its first frame, or the seek never completes, or the page hangs), and the program
    # recovers. stall_loop.py plays the case many times over and counts.
    def test_flv_with_mpegts_js(self):
        self.play_through("flv")

    def test_hevc_in_fragmented_mp4(self):
        self.play_through("hevc")

    def test_av1_is_offered_only_with_a_hardware_decoder(self):
        self.play_through("av1")

    def test_vp9_and_opus_in_webm(self):
        self.play_through("vp9")

    def test_full_screen_from_the_page_hides_the_panel_and_esc_leaves_then_closes(self):
        case = CASE_BY_NAME["hls-fmp4"]
        program, main, accepted = self.open_case(case, panel=True)
        docked = program.wait_panel()
        self.site.started(case, accepted)

        # The main window stays where it was first drawn: a click goes where a user saw the
        # button.
        self.assertEqual(program.window(MAIN_TITLE).rect, main.rect)
        self.display.click(*main.client_point(FULL_BUTTON))
        self.site.report(case, lambda r: r["full"] == "true", what="full screen")
        wait_until(lambda: program.window(MAIN_TITLE) and
                   program.window(MAIN_TITLE).rect == (0, 0, 1920, 1080), 10,
                   what="the main window to fill the screen")
        wait_until(lambda: program.panel() is None, 10, what="the panel to step aside")

        left = time.monotonic()
        self.display.key("Escape")
        self.site.report(case, lambda r: r["_at"] > left and r["full"] == "false",
                         what="full screen left")
        wait_until(lambda: program.window(MAIN_TITLE) and
                   program.window(MAIN_TITLE).rect == main.rect, 10,
                   what="the main window back at its place")
        program.wait_panel(where=(docked.left, docked.top))
        self.assertTrue(playing(self.site.last(case)), self.site.last(case))

        self.display.key("Escape")
        self.assertEnds(program, 0)


if __name__ == "__main__":
    unittest.main()
