"""The site panel: where it sits, the address it stores, its delete animation, tip box and help."""

import os
import time
import unittest

from harness import (ADDRESS_FILE, NOTICE_PANEL, TIP_TITLE, TOOL_ADDRESS, TOOL_CLOSE, TOOL_DELETE,
                     TOOL_STATUS, TOOL_TIP, ProgramTestCase, WebServer, ini_value, is_red,
                     load_reporting_page, store_ini_value, wait_until)

NOTICE_RIGHT_EDGE = (770 + 380, 387)
MAIN_RIGHT_EDGE = (442 + 1035, 176)


class PanelTest(ProgramTestCase):
    def test_panel_docks_to_the_notice_then_to_the_main_window_and_follows_them(self):
        program = self.start()
        notice = program.notice()
        # Each tick of the panel box opens a panel against the notice's right edge, each untick
        # closes it.
        for _ in range(2):
            self.display.click(*notice.client_point(NOTICE_PANEL))
            program.wait_panel(where=NOTICE_RIGHT_EDGE)
            self.display.click(*notice.client_point(NOTICE_PANEL))
            wait_until(lambda: program.panel() is None, 10, what="the panel to close")
        program.open_panel()

        place = self.display.drag_by_title_bar(notice, (notice.left - 300, notice.top - 200))
        notice = wait_until(lambda: _at(program.notice(), place), 10, what=f"the notice at {place}")
        program.wait_panel(where=(notice.left + notice.width, notice.top))

        main = program.accept()
        program.wait_panel(where=MAIN_RIGHT_EDGE)
        place = self.display.drag_by_title_bar(main, (main.left - 200, main.top - 100))
        main = wait_until(lambda: _at(program.window(main.title), place), 10,
                          what=f"the main window at {place}")
        program.wait_panel(where=(main.left + main.width, main.top))

        self.display.click(*program.panel().client_point(TOOL_CLOSE, titled=False))
        wait_until(lambda: program.panel() is None, 10, what="the panel to close")
        self.assertIsNotNone(program.window(main.title))
        program.close_main()
        self.assertEnds(program, 0)

    def test_added_address_is_opened_at_once_and_again_at_the_next_start(self):
        server = WebServer({"/added.html": load_reporting_page("added")})
        self.addCleanup(server.stop)
        address = server.url("/added.html")

        def loaded_since(moment):
            return server.wait_report(lambda r: r.get("page") == "added" and r["_at"] >= moment)

        program = self.start()
        program.open_panel()
        typed = time.monotonic()
        program.add_address(address)
        loaded_since(typed)
        self.assertEqual(ini_value(self.session.settings_file(ADDRESS_FILE), "y", "x"), address)
        accepted = time.monotonic()
        program.accept()
        loaded_since(accepted)
        program.close_main()
        self.assertEnds(program, 0)

        started = time.monotonic()
        program = self.start()
        program.notice()
        time.sleep(1)
        self.assertEqual(server.requested_since("/added.html", started), [],
                         "the stored address was opened before the notice was accepted")
        accepted = time.monotonic()
        program.accept()
        loaded_since(accepted)
        program.close_main()
        self.assertEnds(program, 0)
        self.assertEqual(ini_value(self.session.settings_file(ADDRESS_FILE), "y", "x"), address)

    def test_delete_shows_growing_dots_then_removes_the_stored_address(self):
        store_ini_value(self.session, ADDRESS_FILE, "y", "x", "http://127.0.0.1:9/stored")
        program = self.start()
        panel = program.open_panel()
        label = panel.client_rect(TOOL_STATUS, titled=False)
        self.assertEqual(_text_extent(self.display.screenshot(label)), None, "label not empty")

        self.display.click(*panel.client_point(TOOL_DELETE, titled=False))
        extents = _watch_label_until_empty(self.display, label, timeout=10)
        self.assertTrue(extents, "the label never showed a caption")
        progress, closing = extents[:-1], extents[-1]
        # The dots grow one by one while the handler sleeps between them: within a pass the
        # caption's right end moves right step by step, and each pass starts short again.
        self.assertGreaterEqual(_longest_growing_run(progress), 4, f"label extents {extents}")
        self.assertGreaterEqual(sum(1 for a, b in zip(progress, progress[1:]) if b < a), 2,
                                f"fewer than three passes seen: {extents}")
        self.assertGreater(closing, max(progress), "the closing caption was not shown last")
        self.assertIsNone(ini_value(self.session.settings_file(ADDRESS_FILE), "y", "x"))

        program.display.click(*program.notice().close_box_point())
        self.assertEnds(program, 0)

    def test_tip_box_holds_the_panel_until_it_is_closed(self):
        program = self.start()
        panel = program.open_panel()
        self.display.click(*panel.client_point(TOOL_TIP, titled=False))
        tip = program.wait_window(TIP_TITLE)
        # While the tip is open, the panel takes no clicks: its close button does nothing.
        self.display.click(*panel.client_point(TOOL_CLOSE, titled=False))
        time.sleep(0.5)
        self.assertIsNotNone(program.panel())
        # Its one button, at the bottom, closes it; the panel works again.
        self.display.click(tip.left + tip.width // 2, tip.top + tip.height - 12)
        program.wait_gone(TIP_TITLE)
        self.display.click(*panel.client_point(TOOL_CLOSE, titled=False))
        wait_until(lambda: program.panel() is None, 10, what="the panel to close")
        self.display.click(*program.notice().close_box_point())
        self.assertEnds(program, 0)

    def test_f1_opens_the_help_file_with_its_default_application_when_it_exists(self):
        opened = os.path.join(self.session.root, "help-opened")
        self._make_default_help_viewer(opened)
        program = self.start()
        panel = program.open_panel()
        self.display.click(*panel.client_point(TOOL_ADDRESS, titled=False))

        self.display.key("F1")
        time.sleep(1.5)
        self.assertFalse(os.path.exists(opened), "something was opened without a help file")
        self.assertEqual(len(program.windows()), 2, "F1 without a help file showed a window")

        help_file = os.path.join(self.session.run_dir, "tembrix.hlp")
        with open(help_file, "wb") as f:
            f.write(b"?_\x03\x00")  # a Windows help file's signature
        self.display.key("F1")
        wait_until(lambda: os.path.exists(opened), 10, what="the help viewer to start")
        with open(opened) as f:
            self.assertEqual(f.read().split(), [help_file])
        self.display.click(*program.notice().close_box_point())
        self.assertEnds(program, 0)

    def _make_default_help_viewer(self, marker):
        """A desktop application, the default for help files, that notes what it was given."""
        viewer = os.path.join(self.session.root, "help-viewer")
        with open(viewer, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{marker}"\n')
        os.chmod(viewer, 0o755)
        applications = os.path.join(self.session.data, "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, "help-viewer.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Help viewer\n"
                    f"Exec={viewer} %f\nMimeType=application/winhlp;\nNoDisplay=true\n")
        with open(os.path.join(self.session.config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\napplication/winhlp=help-viewer.desktop\n")


def _at(window, place):
    return window if window and (window.left, window.top) == place else None


def _text_extent(image):
    """The right end of the red caption in a label's picture, or None when it shows none."""
    columns = image.columns_where(is_red)
    return columns[-1] if columns else None


def _watch_label_until_empty(display, label, timeout):
    """The caption's right end each time it changes, from the first caption until empty again."""
    extents, deadline = [], time.monotonic() + timeout
    while time.monotonic() < deadline:
        extent = _text_extent(display.screenshot(label))
        if extent is None and extents:
            return extents
        if extent is not None and (not extents or extents[-1] != extent):
            extents.append(extent)
    raise AssertionError(f"the label did not become empty again; extents seen: {extents}")


def _longest_growing_run(values):
    longest = run = 1
    for a, b in zip(values, values[1:]):
        run = run + 1 if b > a else 1
        longest = max(longest, run)
    return longest


if __name__ == "__main__":
    unittest.main()
