"""The players that the Chinese video sites show their users, in the program: xgplayer with its
HLS and FLV plugins, DPlayer playing FLV through flv.js with its bullet comments, and ArtPlayer
on hls.js with its bullet-comment plugin; and two that many smaller sites use, video.js with its
own HLS engine and Plyr on a progressive MP4. Each is on a page set up as its documentation
shows, with the site panel docked.

Everything is done as a user does it, with real X input on what the screen shows: the player's
own play and pause button, a click on its progress bar, its keys, its full-screen and page
full-screen buttons, its picture-in-picture button, and the volume it keeps for the next start.
The page (players/site_report.js) tells the test where the player draws its controls and bullet
comments and what state its video is in; the screen must show the comments where the page says
they are. Each case takes about a minute.

The pages are site_pages.py's; the players come from tests/e2e/players (npm ci into the build
folder, TEMBRIX_PLAYERS_DIR), the streams from streams.py, as for test_players.
"""

import json
import sys
import time
import unittest
from dataclasses import dataclass, field

from harness import ADDRESS_FILE, MAIN_TITLE, SCREEN, ProgramTestCase, store_ini_value, wait_until
from site_pages import (CASE_BY_NAME, PLAYERS, Player, SiteCase, is_comment_colour,
                        site_player_files)
from test_players import BROWSER_BOX, PlayerSite, advancing, players_folder, playing


@dataclass
class Visit:
    """One run of the program on a case's page, and the user's hand on it."""
    test: "SitePlayersTest"
    case: SiteCase
    program: object
    accepted: float
    docked: object = None
    main: object = None
    player: Player = field(init=False)

    def __post_init__(self):
        self.player = PLAYERS[self.case.player]
        self.site = self.test.site

    def report(self, condition, timeout=20, what="a report"):
        return self.site.report(self.case, condition, timeout, what)

    def fresh(self, moment=None):
        """The first report made after moment (by default now)."""
        moment = time.monotonic() if moment is None else moment
        return self.report(lambda r: r["_at"] > moment, 5, "a fresh report")

    def view_origin(self):
        """Where the page's (0, 0) is on the screen: the browser box fills the screen in full
        screen."""
        main = self.program.window(MAIN_TITLE)
        if main.rect == (0, 0, *SCREEN):
            return 0, 0
        return main.client_rect(BROWSER_BOX)[:2]

    def control(self, name):
        """The control's rectangle on the page once the pointer is over the player (players
        show their controls while it moves over them and hide them a while after), or over the
        control that shows it."""
        over = self.player.shown_by.get(name)
        rect = self.control(over) if over else json.loads(self.site.last(self.case)["video"])
        self.point_at(rect)
        return json.loads(self.fresh(time.monotonic() + 0.4)["controls"])[name]

    def point_at(self, rect, fraction=0.5):
        """The screen point at fraction of the page rectangle's width, in its middle's height;
        the pointer goes there."""
        left, top = self.view_origin()
        point = (left + rect[0] + int(rect[2] * fraction), top + rect[1] + rect[3] // 2)
        self.test.display.run("xdotool", "mousemove", *map(str, point))
        return point

    def click(self, name, fraction=0.5):
        """Clicks the control, at fraction of its width."""
        rect = self.control(name)
        self.test.assertIsNotNone(rect, f"{self.case.name}: no {name} control on the page")
        self.test.display.click(*self.point_at(rect, fraction))
        return time.monotonic()


class SitePlayersTest(ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.site = PlayerSite(players_folder(), site_player_files)
        cls.addClassCleanup(cls.site.server.stop)

    def visit(self, case):
        """The program on the case's page, with the site panel docked."""
        store_ini_value(self.session, ADDRESS_FILE, "y", "x", self.site.url(case))
        program = self.start()
        program.open_panel()
        accepted = time.monotonic()
        main = program.accept()
        return Visit(self, case, program, accepted, program.wait_panel(), main)

    def play_case(self, name):
        case = CASE_BY_NAME[name]
        visit = self.visit(case)
        # Plays with the player's own button, pauses with it and plays on.
        started = self.start_playing(visit)
        moved, _ = advancing(self.site, case, started)
        self.assertTrue(moved, f"{name}: time did not go on")
        self.pause_and_resume(visit, lambda: visit.click("play"), "its pause button")
        for check in case.checks:
            now = visit.fresh()
            print(f"{name}: {check} at {float(now['time']):.1f} s of the stream",
                  file=sys.stderr)
            getattr(self, f"check_{check}")(visit)
        visit.program.close_main()
        self.assertEnds(visit.program, 0)

    def start_playing(self, visit):
        """The first report of the video playing after a click on the player's start button.
        The page may hang as its video starts (an engine race of flv.js and mpegts.js, see
        test_players) and the program then loads it again: the user clicks once more."""
        since = visit.accepted
        for attempt in range(3):
            visit.report(lambda r: r["_at"] > since and int(r["ready"]) >= 1, 30,
                         "the video's metadata")
            try:
                clicked = visit.click(visit.case.first_click)
                return self.site.started(visit.case, clicked)
            except AssertionError as error:
                print(f"{visit.case.name}: no start, once more: {error}", file=sys.stderr)
                since = time.monotonic()
        self.fail(f"{visit.case.name}: did not start after three clicks")

    def pause_and_resume(self, visit, act, how):
        acted = act()
        paused = visit.report(lambda r: r["_at"] > acted and r["paused"] == "true",
                              what=f"the pause with {how}")
        moved, _ = advancing(self.site, visit.case, self.site.later(visit.case, paused, 0.3))
        self.assertFalse(moved, f"time went on while paused with {how}")
        acted = act()
        resumed = visit.report(lambda r: r["_at"] > acted and playing(r),
                               what=f"playing again with {how}")
        moved, after = advancing(self.site, visit.case, resumed)
        self.assertTrue(moved, f"did not play on with {how}: {after}")

    def check_seek(self, visit):
        """A click near the start of the progress bar goes back to 1.5 s of the 30 s stream,
        which then lasts the checks that follow."""
        before = int(visit.fresh()["seeked"])
        clicked = visit.click("progress", 1 / 20)
        seeked = visit.report(lambda r: r["_at"] > clicked and int(r["seeked"]) > before and
                              0.5 <= float(r["time"]) <= 4.5 and playing(r),
                              what="the seek to 1.5 s")
        moved, after = advancing(self.site, visit.case, seeked)
        self.assertTrue(moved, f"did not play on after the seek: {after}")

    def check_frames(self, visit):
        """Five seconds of playing drop next to no frame."""
        start = visit.fresh()
        end = self.site.later(visit.case, start, 5)
        decoded = int(end["decoded"]) - int(start["decoded"])
        dropped = int(end["dropped"]) - int(start["dropped"])
        print(f"{visit.case.name}: {decoded} frames decoded in 5 s, {dropped} dropped",
              file=sys.stderr)
        self.assertTrue(playing(end), end)
        self.assertGreater(decoded, 100, end)
        self.assertLessEqual(dropped, 0.01 * decoded, end)

    def check_quality(self, visit):
        """The player's quality button goes to the stream's other height, and it plays on."""
        before = visit.fresh()
        clicked = visit.click("quality")
        switched = visit.report(lambda r: r["_at"] > clicked and r["height"] != before["height"]
                                and r["height"] != "0" and playing(r), 20,
                                f"the other height than {before['height']}")
        moved, after = advancing(self.site, visit.case, switched)
        self.assertTrue(moved, f"did not play on at {switched['height']}p: {after}")

    def check_keys(self, visit):
        """The left arrow goes back by the player's step, where it has one (back, so that the
        30 s stream lasts the case), to its start at most; Space pauses and plays on. The page
        has the keyboard since the click on the player."""
        step = visit.player.seek_step
        if step:
            before = visit.fresh()
            self.display.key("Left")
            visit.report(lambda r: r["_at"] > before["_at"] and
                         float(r["time"]) <= max(0, float(before["time"]) - step) + 1.5 and
                         int(r["seeked"]) > int(before["seeked"]) and playing(r),
                         what=f"a step of {step} s back on the left arrow")
        self.pause_and_resume(visit, lambda: (self.display.key("space"), time.monotonic())[1],
                              "Space")

    def check_comments(self, visit):
        """Bullet comments fly right to left over the video, drawn where the page has them."""
        def whole_comments(r):
            video = json.loads(r["video"])
            return [c for c in json.loads(r["comments"])
                    if c["x"] > video[0] and c["x"] + c["w"] < video[0] + video[2]]

        # A comment seen whole in one report and again half a second later. Players take a
        # comment off before its flight ends at times (ArtPlayer, when it lays them out anew):
        # another one is followed then.
        since = time.monotonic()
        for _ in range(3):
            first = visit.report(lambda r: r["_at"] > since and playing(r) and whole_comments(r),
                                 15, "a bullet comment")
            later = self.site.later(visit.case, first, 0.5)
            pairs = [(c, d) for c in whole_comments(first) for d in json.loads(later["comments"])
                     if c["text"] == d["text"]]
            if pairs:
                break
            since = later["_at"]
        self.assertTrue(pairs, f"no comment stayed half a second: {first} then {later}")
        comment, moved = max(pairs, key=lambda pair: pair[0]["x"])
        self.assertLess(moved["x"], comment["x"] - 20, f"the comment {comment} did not fly left")
        # On the screen at once: the comment's colour where the page had it, and up to 150
        # pixels to the left, where it has flown since.
        left, top = visit.view_origin()
        band = (left + max(0, moved["x"] - 150), top + moved["y"], moved["w"] + 150, moved["h"])
        pixels = self.display.screenshot(band)
        coloured = sum(is_comment_colour(pixels.pixel(x, y)) for y in range(pixels.height)
                       for x in range(pixels.width))
        self.assertGreater(coloured, 50, f"the comment {moved} is not drawn on the screen")

    def check_page_full_screen(self, visit):
        """The player fills the page and back; the program's windows stay where they are."""
        main, view = self.program_window(visit), visit.fresh()["view"].split(",")
        clicked = visit.click("page_full")
        visit.report(lambda r: r["_at"] > clicked and
                     json.loads(r["video"])[2] >= int(view[0]) - 1, what="the page full screen")
        self.assertEqual(visit.program.window(MAIN_TITLE).rect, main.rect)
        visit.program.wait_panel(where=(visit.docked.left, visit.docked.top))
        clicked = visit.click("page_full")
        visit.report(lambda r: r["_at"] > clicked and json.loads(r["video"])[2] <= 960,
                     what="the player back in its box")
        self.assertTrue(playing(visit.fresh()), visit.fresh())

    def check_full_screen(self, visit):
        """Full screen from the player's button and back with it: the panel steps aside and
        docks again where it was."""
        program, main = visit.program, self.program_window(visit)
        clicked = visit.click("full")
        visit.report(lambda r: r["_at"] > clicked and r["full"] == "true", what="full screen")
        wait_until(lambda: program.window(MAIN_TITLE) and
                   program.window(MAIN_TITLE).rect == (0, 0, *SCREEN), 10,
                   what="the main window to fill the screen")
        wait_until(lambda: program.panel() is None, 10, what="the panel to step aside")
        clicked = visit.click("full")
        visit.report(lambda r: r["_at"] > clicked and r["full"] == "false",
                     what="full screen left")
        wait_until(lambda: program.window(MAIN_TITLE) and
                   program.window(MAIN_TITLE).rect == main.rect, 10,
                   what="the main window back at its place")
        program.wait_panel(where=(visit.docked.left, visit.docked.top))
        self.assertTrue(playing(visit.fresh()), visit.fresh())

    # Picture-in-picture: the program has no window to show a video in apart from its page, and
    # the web engine offers pages neither the standard API nor the presentation modes of Apple's
    # browsers. Players then hide their button or say that there is none; an engine that offered
    # the API without a window would give them a button that does nothing.

    def check_no_pip_button(self, visit):
        """The player is not offered picture-in-picture and shows no button for it."""
        report = visit.fresh()
        self.assertEqual((report["pipEnabled"], report["presentationModes"]),
                         ("undefined", "false"))
        self.assertIsNone(visit.control("pip"))

    def check_pip_refused(self, visit):
        """A player that shows its picture-in-picture button anyway says, on a click, that there
        is none; the video plays on in the page, and no window comes up."""
        clicked = visit.click("pip")
        told = visit.report(lambda r: r["_at"] > clicked and "画中画" in r["notice"],
                            5, "the player's word that there is no picture-in-picture")
        self.assertEqual((told["pipEnabled"], told["presentationModes"]), ("undefined", "false"))
        self.assertTrue(playing(told), told)
        self.assertEqual([w.title for w in visit.program.windows() if w.title], [MAIN_TITLE])

    def check_setting_kept(self, visit):
        """The volume set with the down arrow key is the player's again after a restart."""
        before = float(visit.fresh()["volume"])
        self.display.key("Down", "Down")
        lowered = visit.report(lambda r: float(r["volume"]) <= before - 0.15 and r["stored"],
                               5, "the volume lowered and stored")
        visit.program.close_main()
        self.assertEnds(visit.program, 0)
        visit.program = self.start()
        accepted = time.monotonic()
        visit.program.accept()
        again = visit.report(lambda r: r["_at"] > accepted and int(r["ready"]) >= 1,
                             what="the video after the restart")
        self.assertEqual(again["volume"], lowered["volume"], again)

    @staticmethod
    def program_window(visit):
        return visit.program.window(MAIN_TITLE)

    def test_xgplayer_with_its_hls_plugin(self):
        self.play_case("xgplayer-hls")

    def test_xgplayer_with_its_flv_plugin(self):
        self.play_case("xgplayer-flv")

    def test_dplayer_on_flv_js_with_bullet_comments(self):
        self.play_case("dplayer-flv")

    def test_artplayer_with_its_bullet_comment_plugin(self):
        self.play_case("artplayer")

    def test_videojs_with_its_own_hls_engine(self):
        self.play_case("videojs-vhs")

    def test_plyr_on_a_progressive_mp4(self):
        self.play_case("plyr")


if __name__ == "__main__":
    unittest.main()
