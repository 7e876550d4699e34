"""The screen stays on while a video with sound plays, through whatever the desktop offers, and
the desktop's media controls reach the page in the program's name.

The desktop's services are stand-ins on the session's own bus (desktop_services.py); the X
server's screen saver is the class's Xvfb's own."""

import ctypes
import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

from harness import (ADDRESS_FILE, MAIN_TITLE, WEB_PROCESS, ProgramTestCase, WebServer, page,
                     store_ini_value, wait_until, webkit_helpers_of)
from test_video import make_clip

HERE = os.path.dirname(os.path.abspath(__file__))
# The stand-ins need GLib's Python bindings, which only the system's Python has (python3-gi).
SYSTEM_PYTHON = "/usr/bin/python3"
APPLICATION = "org.tembrix.Tembrix"
REASON = "正在播放视频"
FILM_TITLE = "测试影片"


def film_page(name, loop):
    """A 30-second clip with sound that starts at once, looped or once; the page reports its
    state four times a second and takes commands in the answers: pause, play, mute, unmute."""
    return page(name, f"""<video id="v" src="/film.clip" autoplay {loop}></video><script>
        const v = document.getElementById('v');
        navigator.mediaSession.metadata = new MediaMetadata({{title: '{FILM_TITLE}'}});
        setInterval(async () => {{
          const answer = await fetch('/report?page={name}&paused=' + v.paused + '&muted=' +
              v.muted + '&time=' + v.currentTime + '&n=' + Date.now());
          const command = await answer.text();
          if (command === 'pause') v.pause();
          if (command === 'play') v.play();
          if (command === 'mute') v.muted = true;
          if (command === 'unmute') v.muted = false;
        }}, 250);
        </script>""")


class DesktopServices:
    """The stand-in services on a session's bus and what they have heard, as it comes."""

    def __init__(self, session, *services):
        self.events = []
        self._changed = threading.Condition()
        self._process = subprocess.Popen(
            [SYSTEM_PYTHON, os.path.join(HERE, "desktop_services.py"), *services],
            env=session.env(), stdout=subprocess.PIPE, text=True)
        ready = self._process.stdout.readline()
        if '"ready"' not in ready:
            raise RuntimeError(f"the stand-in services did not start: {ready!r}")
        threading.Thread(target=self._listen, daemon=True).start()

    def _listen(self):
        for line in self._process.stdout:
            with self._changed:
                self.events.append(json.loads(line))
                self._changed.notify_all()

    def stop(self):
        self._process.terminate()
        self._process.wait()
        self._process.stdout.close()

    def calls(self, method):
        with self._changed:
            return [e for e in self.events if e.get("method") == method]

    def wait(self, matches, after=0, timeout=60, what="a call"):
        """The first event from index `after` on for which matches(event) holds, and its index."""
        def found():
            with self._changed:
                for index, event in enumerate(self.events[after:], after):
                    if matches(event):
                        return (event, index)
            return None
        return wait_until(found, timeout, interval=0.1, what=what)

    def held(self):
        """The keys of the inhibitions held now."""
        keys = set()
        with self._changed:
            for event in self.events:
                if event.get("method") == "Inhibit":
                    keys.add(event["key"])
                elif event.get("method") or event.get("event") == "caller left":
                    keys.discard(event["key"])
        return keys


def inhibit(service):
    return lambda e: e.get("service") == service and e.get("method") == "Inhibit"


def let_go(service, key):
    return lambda e: e.get("service") == service and e.get("key") == key and \
        (e.get("method") in ("UnInhibit", "Uninhibit", "Request.Close") or
         e.get("event") == "caller left")


class ScreenKeepingTest(ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        clips = tempfile.mkdtemp(prefix="tembrix-e2e-clips-")
        cls.addClassCleanup(shutil.rmtree, clips, ignore_errors=True)
        clip = os.path.join(clips, "film")
        make_clip(clip, "openh264enc ! h264parse", "avenc_aac ! aacparse",
                  "mp4mux faststart=true", seconds=30)
        with open(clip, "rb") as f:
            files = {"/film.clip": (f.read(), "video/mp4")}
        files["/film.html"] = film_page("film", "loop")
        # The web engine itself holds off the screen saver only for a video that does not loop.
        files["/film-once.html"] = film_page("film", "")
        files["/still.html"] = page("still", "<p>没有视频</p>")
        cls.server = WebServer(files)
        cls.addClassCleanup(cls.server.stop)

    def start_with(self, *services, panel=False, film="/film.html"):
        """The stand-ins for the services, then the program showing the film page."""
        desktop = DesktopServices(self.session, *services) if services else None
        if desktop:
            self.addCleanup(desktop.stop)
        store_ini_value(self.session, ADDRESS_FILE, "y", "x", self.server.url(film))
        self.started_at = time.monotonic()
        program = self.start()
        if panel:
            program.open_panel()
        program.accept()
        return program, desktop

    def film(self, condition, since=None, timeout=60):
        """The first report of this test's film page since then (its start) that fits."""
        since = self.started_at if since is None else since
        return self.server.wait_report(lambda r: r.get("page") == "film" and r["_at"] > since and
                                       condition(r), timeout)

    def tell(self, command, paused):
        """Tells the film page a command and waits until the page reports it done."""
        told = time.monotonic()
        self.server.tell("film", command)
        muted = "true" if command == "mute" else "false"
        self.film(lambda r: r["paused"] == paused and r["muted"] == muted, since=told)

    def assertHolds(self, desktop, service, after=0):
        """One inhibition, the program's, is held through the service; returns its key and index."""
        event, index = desktop.wait(inhibit(service), after, what=f"{service} Inhibit")
        self.assertEqual(event["args"][0], APPLICATION)
        self.assertEqual(event["args"][-2 if service != "screensaver" else -1], REASON)
        self.assertEqual(len(desktop.held()), 1, desktop.events)
        return event["key"], index

    def assertLetsGo(self, desktop, service, key, after):
        _, index = desktop.wait(let_go(service, key), after, what=f"{service} to be let go")
        self.assertEqual(desktop.held(), set(), desktop.events)
        return index

    def test_screensaver_is_held_while_sound_plays_and_let_go_when_it_stops(self):
        program, desktop = self.start_with("screensaver", panel=True)
        key, at = self.assertHolds(desktop, "screensaver")
        for stop, resume in (("pause", "play"), ("mute", "unmute")):
            with self.subTest(stop):
                self.tell(stop, paused="true" if stop == "pause" else "false")
                at = self.assertLetsGo(desktop, "screensaver", key, at)
                self.tell(resume, paused="false")
                key, at = self.assertHolds(desktop, "screensaver", at)
        with self.subTest("another page"):
            program.add_address(self.server.url("/still.html"))
            at = self.assertLetsGo(desktop, "screensaver", key, at)
            program.add_address(self.server.url("/film.html"))
            key, at = self.assertHolds(desktop, "screensaver", at)
        with self.subTest("minimised"):
            main = program.wait_window(MAIN_TITLE)
            self.display.run("xdotool", "windowminimize", str(main.wid))
            at = self.assertLetsGo(desktop, "screensaver", key, at)
            self.display.run("xdotool", "windowactivate", str(main.wid))
            key, at = self.assertHolds(desktop, "screensaver", at)
        with self.subTest("closed"):
            program.close_main()
            self.assertEnds(program, 0)
            self.assertLetsGo(desktop, "screensaver", key, at)
            self.assertEqual(len(desktop.calls("Inhibit")), 5)

    def test_a_session_manager_is_asked_where_no_screensaver_service_runs(self):
        for service in ("gnome", "mate"):
            with self.subTest(service):
                program, desktop = self.start_with(service)
                key, at = self.assertHolds(desktop, service)
                toplevel, flags = desktop.calls("Inhibit")[0]["args"][1::2]
                self.assertEqual(flags, 8, "inhibit the session's idleness")
                self.assertEqual(toplevel, program.wait_window(MAIN_TITLE).wid)
                self.tell("pause", paused="true")
                self.assertLetsGo(desktop, service, key, at)
                program.close_main()
                self.assertEnds(program, 0)
                desktop.stop()

    def test_the_page_process_ending_lets_go(self):
        program, desktop = self.start_with("screensaver")
        key, at = self.assertHolds(desktop, "screensaver")
        for pid, name in webkit_helpers_of(program.pid):
            if name == WEB_PROCESS:
                os.kill(pid, signal.SIGKILL)
        self.assertLetsGo(desktop, "screensaver", key, at)
        program.close_main()
        self.assertEnds(program, 0)

    def test_where_the_portal_runs_the_page_process_holds_the_only_inhibition(self):
        program, desktop = self.start_with("portal", "screensaver", film="/film-once.html")
        _, at = desktop.wait(inhibit("portal"), what="the page process's portal Inhibit")
        self.film(lambda r: float(r["time"]) > 3)
        self.assertEqual(desktop.calls("Inhibit"), [desktop.events[at]])
        self.assertEqual(len(desktop.held()), 1)
        program.close_main()
        self.assertEnds(program, 0)
        desktop.wait(let_go("portal", desktop.events[at]["key"]), at)

    def test_without_any_service_the_x_server_screen_saver_is_suspended(self):
        saver = XScreenSaver(self.display.name)
        self.addCleanup(saver.close)
        program, _ = self.start_with()
        self.film(lambda r: float(r["time"]) > 1)
        # The screen saver would come on after two seconds without input; a suspension keeps it
        # from coming on, but does not turn it off, so the short wait is set once the film plays.
        self.addCleanup(self.display.run, "xset", "s", "default")
        self.display.run("xset", "s", "2", "2")
        self.assertIn("timeout:  2", self.display.run("xset", "q"))
        # Well past the two seconds without input, with the film still playing.
        self.film(lambda r: r["paused"] == "false", since=time.monotonic() + 5)
        self.assertFalse(saver.active(), "the screen saver came on while the film played")
        self.tell("pause", paused="true")
        wait_until(saver.active, 20, what="the screen saver to come on after the pause")
        program.close_main()
        self.assertEnds(program, 0)

    def test_media_controls_reach_the_playing_page_in_the_program_s_name(self):
        program, _ = self.start_with(panel=True)
        self.film(lambda r: r["paused"] == "false")
        player = wait_until(lambda: self.players(), 30, what="a media player on the bus")
        self.assertEqual(len(player), 1, player)
        player = player[0]
        self.assertTrue(player.startswith(f"org.mpris.MediaPlayer2.{APPLICATION}."), player)
        self.assertEqual(self.mpris(player, "Get", "org.mpris.MediaPlayer2", "Identity"),
                         "(<'Tembrix'>,)")
        self.assertIn(f"'xesam:title': <'{FILM_TITLE}'>",
                      self.mpris(player, "Get", "org.mpris.MediaPlayer2.Player", "Metadata"))
        wm_class = self.display.run("xprop", "-id", str(program.wait_window(MAIN_TITLE).wid),
                                    "WM_CLASS")
        self.assertIn(f'"{APPLICATION}", "Tembrix"', wm_class)
        for method, paused in (("PlayPause", "true"), ("PlayPause", "false"), ("Pause", "true")):
            with self.subTest(method):
                told = time.monotonic()
                self.mpris(player, method)
                self.film(lambda r: r["paused"] == paused, since=told)
        # The page left, its player leaves the bus with it; a page without media shows none.
        program.add_address(self.server.url("/still.html"))
        wait_until(lambda: self.players() == [], 30, what="the player to leave with its page")
        program.close_main()
        self.assertEnds(program, 0)

    def players(self):
        names = self.gdbus("org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus.ListNames")
        return [n.strip(" '") for n in names.strip("()[],\n").split(",")
                if n.strip(" '").startswith("org.mpris.MediaPlayer2.")]

    def mpris(self, player, method, *args):
        interface = ("org.freedesktop.DBus.Properties" if method == "Get"
                     else "org.mpris.MediaPlayer2.Player")
        return self.gdbus(player, "/org/mpris/MediaPlayer2", f"{interface}.{method}", *args).strip()

    def gdbus(self, destination, path, method, *args):
        done = subprocess.run(["gdbus", "call", "--session", "-d", destination, "-o", path,
                               "-m", method, *args], env=self.session.env(),
                              capture_output=True, text=True, timeout=30)
        if done.returncode != 0:
            raise AssertionError(f"{method} failed: {done.stderr}")
        return done.stdout


class _XScreenSaverInfo(ctypes.Structure):
    _fields_ = [("window", ctypes.c_ulong), ("state", ctypes.c_int), ("kind", ctypes.c_int),
                ("til_or_since", ctypes.c_ulong), ("idle", ctypes.c_ulong),
                ("event_mask", ctypes.c_ulong)]


class XScreenSaver:
    """Whether the X server's screen saver is on, as its MIT-SCREEN-SAVER extension tells."""

    ON = 1

    def __init__(self, display_name):
        self._x = ctypes.CDLL("libX11.so.6")
        self._xss = ctypes.CDLL("libXss.so.1")
        self._x.XOpenDisplay.restype = ctypes.c_void_p
        self._x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x.XDefaultRootWindow.restype = ctypes.c_ulong
        self._x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self._x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._xss.XScreenSaverQueryInfo.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                                    ctypes.POINTER(_XScreenSaverInfo)]
        self._display = self._x.XOpenDisplay(display_name.encode())
        if not self._display:
            raise RuntimeError(f"cannot open display {display_name}")

    def active(self):
        info = _XScreenSaverInfo()
        if not self._xss.XScreenSaverQueryInfo(self._display,
                                               self._x.XDefaultRootWindow(self._display),
                                               ctypes.byref(info)):
            raise RuntimeError("the X server has no MIT-SCREEN-SAVER extension")
        return info.state == self.ON

    def close(self):
        self._x.XCloseDisplay(self._display)


if __name__ == "__main__":
    unittest.main()
