"""Where an X desktop differs from Windows: minimised and maximised windows, the ways a session
ends (signals, the display going away), and an accessibility bus that has gone."""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import time
import unittest

from harness import (ADDRESS_FILE, HEIGHT_FILE, MAIN_TITLE, NOTICE_TITLE, SCREEN, TIP_TITLE,
                     TOOL_DELETE, TOOL_STATUS, TOOL_TIP, WIDTH_FILE, ProgramTestCase, Session,
                     StructureLog, WebServer, XEvent, ini_value, is_red, load_reporting_page,
                     store_ini_value, wait_no_webkit_left, wait_until)

MAIN_RECT = (442, 176, 1035, 728)

# The functions field of _MOTIF_WM_HINTS.
MWM_FUNC_ALL, MWM_FUNC_RESIZE, MWM_FUNC_MOVE = 1, 2, 4
MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 8, 16, 32


def allowed_functions(display, window):
    """The window manager functions that a window allows, from its _MOTIF_WM_HINTS."""
    out = display.run("xprop", "-id", str(window.wid), "_MOTIF_WM_HINTS")
    fields = [int(value, 0) for value in out.split("=", 1)[1].split(",")]
    return fields[1]


def ask_window_manager_to_maximise(display, window):
    """What a taskbar or a window manager's shortcut does: a _NET_WM_STATE request to the root."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.name.encode())
    try:
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window.wid
        event.xclient.message_type = x11.XInternAtom(connection, b"_NET_WM_STATE", 0)
        event.xclient.format = 32
        event.xclient.data[0] = 1  # add
        event.xclient.data[1] = x11.XInternAtom(connection, b"_NET_WM_STATE_MAXIMIZED_VERT", 0)
        event.xclient.data[2] = x11.XInternAtom(connection, b"_NET_WM_STATE_MAXIMIZED_HORZ", 0)
        event.xclient.data[3] = 2  # from a pager or taskbar
        substructure = (1 << 19) | (1 << 20)
        x11.XSendEvent(connection, x11.XDefaultRootWindow(connection), 0, substructure,
                       ctypes.byref(event))
        x11.XFlush(connection)
    finally:
        x11.XCloseDisplay(connection)


def docked_place(main):
    return (main.left + main.width, main.top)


class WindowStatesTest(ProgramTestCase):
    def test_minimising_the_main_window_takes_the_panel_along_and_brings_it_back_docked(self):
        program = self.start()
        program.open_panel()
        main = program.accept()
        program.wait_panel(docked_place(main))

        self.display.run("xdotool", "windowminimize", str(main.wid))
        program.wait_gone(MAIN_TITLE)
        wait_until(lambda: program.panel() is None, 10, what="the panel to leave the screen")

        self.display.run("xdotool", "windowactivate", str(main.wid))
        main = program.wait_window(MAIN_TITLE)
        program.wait_panel(docked_place(main))
        program.close_main()
        self.assertEnds(program, 0)

    def test_a_window_without_a_maximise_button_is_never_maximised(self):
        program = self.start()
        notice_functions = allowed_functions(self.display, program.notice())
        main = program.accept()
        log = StructureLog(self.display.name)
        self.addCleanup(log.close)

        def refused(how, maximise):
            with self.subTest(how):
                log.watch(main.wid)
                before = len(log.of(main.wid))
                maximise()
                time.sleep(1.5)  # a maximise would have filled the screen by now
                # Refusing it may take the busy program a moment more; then the window is back
                # at its place and size.
                try:
                    wait_until(lambda: program.wait_window(MAIN_TITLE).rect == MAIN_RECT, 10,
                               what=f"the main window at {MAIN_RECT}")
                except TimeoutError as error:
                    self.fail(f"{error}: at {program.window(MAIN_TITLE)}; the X server had it "
                              f"at {log.of(main.wid)[before:]}")
                # On the way the X server had it only at the screen's size, if at all, and at
                # exactly its own.
                sizes = {event[1] for event in log.of(main.wid)[before:] if event[0] == "size"}
                self.assertLessEqual(sizes, {SCREEN, MAIN_RECT[2:]}, log.of(main.wid))

        refused("double click on the title bar",
                lambda: self.display.run("xdotool", "mousemove", *map(str, main.title_bar_point()),
                                         "click", "--repeat", "2", "--delay", "80", "1"))
        refused("the window manager's maximise",
                lambda: ask_window_manager_to_maximise(self.display, main))
        # A program that runs late can read the window manager's size for the restore before the
        # restore itself: a window that GTK then still took for maximised came back a frame short.
        with self.display.one_busy_core(program.pid):
            for attempt in range(1, 6):
                refused(f"the window manager's maximise on a busy core, {attempt}",
                        lambda: ask_window_manager_to_maximise(self.display, main))
        # The window manager is told so, too.
        self.assertEqual(notice_functions, MWM_FUNC_MOVE | MWM_FUNC_CLOSE)
        self.assertEqual(allowed_functions(self.display, main),
                         MWM_FUNC_RESIZE | MWM_FUNC_MOVE | MWM_FUNC_MINIMIZE | MWM_FUNC_CLOSE)
        program.close_main()
        self.assertEnds(program, 0)

    def test_the_notice_cannot_be_minimised(self):
        program = self.start()
        notice = program.notice()
        self.display.run("xdotool", "windowminimize", str(notice.wid))
        time.sleep(1.5)
        self.assertIsNotNone(program.window(NOTICE_TITLE), "the notice left the screen")
        program.accept()
        program.close_main()
        self.assertEnds(program, 0)


class SessionEndTest(ProgramTestCase):
    def assertSizeSaved(self):
        self.assertEqual(ini_value(self.session.settings_file(WIDTH_FILE), "配置", "宽度"), "1035")
        self.assertEqual(ini_value(self.session.settings_file(HEIGHT_FILE), "配置", "高度"), "728")

    def test_a_signal_ends_the_session_as_closing_the_main_window_does(self):
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal.Signals(number).name):
                self.session.remove()
                self.session = Session(self.display, self.program_file)
                program = self.start()
                program.open_panel()
                program.accept()
                os.kill(program.pid, number)
                self.assertEnds(program, 0)
                self.assertSizeSaved()

    def test_a_signal_at_the_notice_ends_the_program_as_declining_does(self):
        program = self.start()
        program.notice()
        os.kill(program.pid, signal.SIGTERM)
        self.assertEnds(program, 0)
        self.assertEqual(self.session.settings_files(), [])

    def test_a_signal_during_a_handler_is_acted_on_when_the_handler_returns(self):
        program = self.start()
        program.open_panel()
        program.accept()
        panel = program.panel()

        # The tip's message box: the program waits for the user to close it.
        self.display.click(*panel.client_point(TOOL_TIP, titled=False))
        tip = program.wait_window(TIP_TITLE)
        os.kill(program.pid, signal.SIGTERM)
        time.sleep(1.0)
        self.assertIsNone(program.process.poll(), "the program ended under an open message box")
        self.assertEqual(self.session.settings_files(), [])
        self.display.click(*tip.close_box_point())
        self.assertEnds(program, 0)
        self.assertSizeSaved()

        # The delete animation sleeps for two seconds; the signal waits for it.
        program = self.start()
        program.open_panel()
        program.accept()
        panel = program.panel()
        label = panel.client_rect(TOOL_STATUS, titled=False)
        self.display.click(*panel.client_point(TOOL_DELETE, titled=False))
        wait_until(lambda: self.display.screenshot(label).columns_where(is_red), 5,
                   what="the delete animation's first caption")
        os.kill(program.pid, signal.SIGTERM)
        time.sleep(0.7)
        self.assertIsNone(program.process.poll(), "the signal cut the animation short")
        self.assertEnds(program, 0)
        self.assertSizeSaved()

    def test_a_second_signal_ends_the_program_at_once(self):
        program = self.start()
        program.open_panel()
        program.accept()
        self.display.click(*program.panel().client_point(TOOL_TIP, titled=False))
        program.wait_window(TIP_TITLE)
        os.kill(program.pid, signal.SIGTERM)
        time.sleep(0.5)
        os.kill(program.pid, signal.SIGTERM)
        self.assertEnds(program, 128 + signal.SIGTERM, timeout=5)
        self.assertEqual(self.session.settings_files(), [])


class AccessibilityBusTest(ProgramTestCase):
    """An accessibility bus that the environment or the session bus names but whose socket has
    gone, as a terminal that outlived its session, or a test that removed the runtime folder of
    the bus's launcher, leaves it."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = WebServer({"/page.html": load_reporting_page("page")})
        cls.addClassCleanup(cls.server.stop)

    def test_pages_show_without_a_bus_that_cannot_be_reached(self):
        store_ini_value(self.session, ADDRESS_FILE, "y", "x", self.server.url("/page.html"))
        for named_by in ("environment", "session bus"):
            with self.subTest(named_by):
                if named_by == "environment":
                    gone = f"unix:path={self.session.runtime}/gone/at-spi/bus_0"
                    program = self.start(env={"AT_SPI_BUS_ADDRESS": gone})
                else:
                    gone = self.session_accessibility_bus_without_socket()
                    program = self.start()
                accepted = time.monotonic()
                program.accept()
                self.server.wait_report(lambda r: r.get("page") == "page" and r["_at"] >= accepted)
                program.close_main()
                self.assertEnds(program, 0)
                said = [line for line in program.output().splitlines()
                        if line.startswith("tembrix:")]
                self.assertEqual(len(said), 1, program.output())
                self.assertIn(f"无法连接辅助功能总线 {gone}", said[0])

    def session_accessibility_bus_without_socket(self):
        """Has the session bus start the accessibility bus, removes the folder of that bus's
        socket and returns its address, which the session bus goes on giving."""
        answer = subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
             "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"],
            env=self.session.env(), capture_output=True, timeout=30, check=True)
        address = re.fullmatch(r"\('(.*)',\)", answer.stdout.decode().strip()).group(1)
        socket = re.match(r"unix:path=([^,]+)", address).group(1)
        shutil.rmtree(os.path.dirname(socket))
        return address


class DisplayGoneTest(ProgramTestCase):
    """The display of this class ends in its one test."""

    def test_the_program_ends_quietly_when_the_display_goes_away(self):
        program = self.start()
        program.open_panel()
        program.accept()
        self.display.kill_server()
        try:
            status = program.wait_exit(10)
        except Exception:
            self.fail("the program outlived its display")
        # GDK ends a program whose display connection broke with status 1; no signal, no core.
        self.assertEqual(status, 1, program.output())
        self.assertEqual(wait_no_webkit_left(), [], "web engine helpers outlived the program")


if __name__ == "__main__":
    unittest.main()
