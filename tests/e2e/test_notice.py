"""The consent notice as the user meets it: declining, accepting, the browser made ready behind
it, the restored size, two copies."""

import filecmp
import os
import time
import unittest

from harness import (ADDRESS_FILE, HEIGHT_FILE, MAIN_TITLE, NOTICE_ACCEPT, NOTICE_TITLE,
                     WEB_PROCESS, WIDTH_FILE, ProgramTestCase, StructureLog, WebServer,
                     descendants, ini_value, is_red, load_reporting_page, store_ini_value,
                     wait_until)

NOTICE_RECT = (770, 387, 380, 305)
MAIN_RECT = (442, 176, 1035, 728)
# A point on the notice text, where a click only gives the notice the focus.
NOTICE_TEXT = (180, 120, 1, 1)
# The label that holds the notice's six lines, in client pixels.
NOTICE_LABEL = (3, 47, 373, 177)


def red_row_bands(image):
    """The runs of rows of an image that hold red pixels, as [first, last] pairs."""
    bands = []
    for y in range(image.height):
        if any(is_red(image.pixel(x, y)) for x in range(image.width)):
            if bands and bands[-1][1] == y - 1:
                bands[-1][1] = y
            else:
                bands.append([y, y])
    return bands


def browser_ready_behind(program):
    """Waits for the web process that the program starts for its browser behind the notice, and
    gives that page a second in which a stray load would have reached the server."""
    wait_until(lambda: any(name == WEB_PROCESS for _, name in descendants(program.pid)), 30,
               what="the web process behind the notice")
    time.sleep(1)


def press_esc(program, notice):
    program.display.click(*notice.client_point(NOTICE_TEXT))
    program.display.key("Escape")


def click_close_box(program, notice):
    program.display.click(*notice.close_box_point())


def close_with_panel_open(program, notice):
    program.open_panel()
    program.display.click(*notice.close_box_point())


def press_esc_once_the_browser_is_ready(program, notice):
    browser_ready_behind(program)
    press_esc(program, notice)


class NoticeTest(ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = WebServer({"/stored.html": load_reporting_page("stored")})
        cls.addClassCleanup(cls.server.stop)

    def store_address(self):
        """Stores the local page as the address to open; returns the stored file's bytes."""
        store_ini_value(self.session, ADDRESS_FILE, "y", "x", self.server.url("/stored.html"))
        return self.session.settings_file(ADDRESS_FILE)

    def requests_since(self, moment):
        return [path for at, path in list(self.server.requests) if at >= moment]

    def test_declining_ends_the_program_and_stores_nothing(self):
        stored = self.store_address()
        for how, decline in [("Esc", press_esc), ("close box", click_close_box),
                             ("close box, panel open", close_with_panel_open),
                             ("Esc, the browser ready behind", press_esc_once_the_browser_is_ready)]:
            with self.subTest(how):
                started = time.monotonic()
                program = self.start()
                notice = program.notice()
                self.assertEqual(notice.rect, NOTICE_RECT)
                self.assertIsNone(program.window(MAIN_TITLE), "main window shown before consent")
                decline(program, notice)
                self.assertEnds(program, 0, timeout=5)
                self.assertEqual(self.session.settings_files(), [ADDRESS_FILE])
                self.assertEqual(self.session.settings_file(ADDRESS_FILE), stored)
                self.assertEqual(self.requests_since(started), [], "a page loaded before consent")

    def test_the_stored_page_opens_once_accepted_and_not_before(self):
        self.store_address()
        for how, ready_first in [("a click, the browser ready behind the notice", True),
                                 ("Space as the notice shows", False)]:
            with self.subTest(how):
                started = time.monotonic()
                program = self.start()
                notice = program.notice()
                if ready_first:
                    browser_ready_behind(program)
                    self.assertEqual(self.requests_since(started), [], "a page loaded before consent")
                    self.assertEqual([w.title for w in program.windows()], [NOTICE_TITLE],
                                     "something besides the notice shown before consent")
                    self.display.click(*notice.client_point(NOTICE_ACCEPT))
                else:
                    # The accept box has the focus: Space ticks it.
                    self.display.key("space")
                self.server.wait_report(lambda r: r.get("page") == "stored" and
                                        r["_at"] >= started)
                self.assertEqual(self.requests_since(started), ["/stored.html", "/report"])
                program.close_main()
                self.assertEnds(program, 0)

    def test_every_line_of_the_notice_lies_wholly_inside_its_label(self):
        program = self.start()
        notice = program.notice()
        left, top, width, height = notice.client_rect(NOTICE_LABEL)
        below = 8  # rows under the label, where glyphs that run over would show

        def six_lines():
            bands = red_row_bands(self.display.screenshot((left, top, width, height + below)))
            return bands if len(bands) == 6 else None
        bands = wait_until(six_lines, 10, what="the notice's six lines on the screen")
        self.assertGreaterEqual(bands[0][0], 0, bands)
        self.assertLess(bands[-1][1], height, f"the last line runs past the label: {bands}")
        click_close_box(program, notice)
        self.assertEnds(program, 0)

    def test_accepting_shows_the_main_window_centred_and_closing_it_stores_its_size(self):
        program = self.start()
        main = program.accept()
        self.assertEqual(main.rect, MAIN_RECT)
        self.assertIsNone(program.window(NOTICE_TITLE))
        program.close_main()
        self.assertEnds(program, 0)
        self.assertEqual(ini_value(self.session.settings_file(WIDTH_FILE), "配置", "宽度"), "1035")
        self.assertEqual(ini_value(self.session.settings_file(HEIGHT_FILE), "配置", "高度"), "728")
        self.assertIsNone(self.session.settings_file(ADDRESS_FILE))

    def test_the_main_window_shows_at_its_stored_size_and_a_close_at_once_is_not_lost(self):
        store_ini_value(self.session, WIDTH_FILE, "配置", "宽度", "900")
        store_ini_value(self.session, HEIGHT_FILE, "配置", "高度", "600")
        # Centred at its design size when loaded, it keeps that corner when the stored size is
        # written, before it is shown.
        stored_rect = (MAIN_RECT[0], MAIN_RECT[1], 900, 600)
        for start in range(3):
            with self.subTest(start=start):
                log = StructureLog(self.display.name)
                self.addCleanup(log.close)
                program = self.start(env={"TEMBRIX_CONTENT_FILTER": "off"})
                notice = program.notice()
                self.assertEqual(notice.rect, NOTICE_RECT)
                self.display.click(*notice.client_point(NOTICE_ACCEPT))
                main = program.wait_window(MAIN_TITLE)
                self.assertEqual(main.rect, stored_rect)
                # From its mapping on, the X server never had it at another size.
                events = log.of(main.wid)
                mapped = events.index(("map",))
                self.assertEqual([e for e in events[mapped - 1:] if e != ("map",)],
                                 [("size", (900, 600))], events)
                # A user who closes it as soon as it shows.
                self.display.click(*main.close_box_point())
                self.assertEnds(program, 0, timeout=15)
                self.assertEqual(ini_value(self.session.settings_file(WIDTH_FILE), "配置", "宽度"),
                                 "900")
                self.assertEqual(ini_value(self.session.settings_file(HEIGHT_FILE), "配置", "高度"),
                                 "600")

    def test_two_copies_run_at_once_and_leave_their_files_whole(self):
        copies = [self.start(), self.start()]
        notices = [copy.notice() for copy in copies]
        self.assertEqual([n.rect for n in notices], [NOTICE_RECT, NOTICE_RECT])

        # Both notices lie at the same place, and a main window would cover that place: move the
        # top notice into the screen's corner, accept the one below it, then the moved one.
        place = self.display.drag_by_title_bar(notices[0], (110, 40))

        def moved_copy():
            return next((c for c in copies if c.notice().rect[:2] == place), None)
        try:
            top = wait_until(moved_copy, 10, what=f"a notice moved to {place}")
        except TimeoutError:
            print("PROBE notices at", [c.notice().rect for c in copies], "place", place, "grabbed", notices[0].title_bar_point(), "rects before", [n.rect for n in notices], flush=True)
            raise
        below = copies[1] if top is copies[0] else copies[0]
        for copy in (below, top):
            self.display.click(*copy.notice().client_point(NOTICE_ACCEPT))
            copy.wait_gone(NOTICE_TITLE)
        mains = [copy.wait_window(MAIN_TITLE) for copy in copies]
        self.assertEqual([m.rect for m in mains], [MAIN_RECT, MAIN_RECT])

        def copies_running():
            return sum(1 for copy in copies if copy.process.poll() is None)
        for running in (1, 0):
            self.display.click(*mains[0].close_box_point())
            wait_until(lambda: copies_running() == running, 20, what=f"{running} copy running")
        for copy in copies:
            self.assertEnds(copy, 0)

        engine = os.path.join(self.session.run_dir, "hrttp.dll")
        skin = os.path.join(self.session.runtime, "1.she")
        self.assertTrue(filecmp.cmp(engine, os.environ["TEMBRIX_ENGINE_FILE"], shallow=False))
        self.assertTrue(filecmp.cmp(skin, os.environ["TEMBRIX_SKIN_FILE"], shallow=False))
        for name, key, value in [(WIDTH_FILE, "宽度", 1035), (HEIGHT_FILE, "高度", 728)]:
            whole = f"[配置]\r\n{key}={value}\r\n".encode("gb18030")
            self.assertEqual(self.session.settings_file(name), whole)


if __name__ == "__main__":
    unittest.main()
