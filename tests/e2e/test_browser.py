"""The browser box as people know browsers, driven with X input only: going back and forward with
the keys, the mouse's side buttons and Backspace, reloading, zooming, finding in the page, and
downloads saved to the Downloads folder. Results are read from the screen and the server."""

import os
import time
import unittest

from harness import (ADDRESS_FILE, MAIN_TITLE, WIDTH_FILE, ProgramTestCase, RefusingProxy,
                     WebServer, ini_value, page, store_ini_value, wait_until)

# The browser box in MainWindow's client area.
BOX = (0, 1, 1032, 703)
# Points in the box: the page's link (a band across it) and a plain spot above it.
LINK = (500, 400)
PLAIN = (500, 120)
# Where the find bar lies (the top right) and the notice of a download (the bottom left).
FIND_BAR = (1032 - 40, 22)
NOTICE = (30, 703 - 22)

RED, BLUE, GREEN, GREY = (255, 0, 0), (0, 0, 255), (0, 160, 0), (128, 128, 128)
CSS = {RED: "#ff0000", BLUE: "#0000ff", GREEN: "#00a000", GREY: "#808080"}


def coloured_page(name, colour, link, extra=""):
    """A page of one colour with a link as a band across it, which tells the server its history's
    length once it has loaded."""
    return page(name, f"""<style>html, body {{ margin: 0; height: 100%; background: {CSS[colour]}; }}
        a {{ position: absolute; left: 0; top: 330px; width: 100%; height: 140px; }}</style>
        <a href="{link}"></a>{extra}<script>addEventListener('load', () =>
        fetch('/report?page={name}&history=' + history.length + '&n=' + Date.now()));</script>""")


# A page in three bands, each twice as tall as the box: the word looked for lies in the middle of
# the blue one and of the green one, so a match brought into view fills the box with its colour.
FIND_PAGE = page("find", f"""<style>body {{ margin: 0; }}
    div {{ height: 750px; padding-top: 750px; font-size: 30px; }}</style>
    <div style="background: {CSS[RED]}"></div><div style="background: {CSS[BLUE]}">quagga</div>
    <div style="background: {CSS[GREEN]}">quagga</div>""")

# A line of text whose width the page reports as it changes: the zoom is the box's text size. The
# text is large, so that font sizes rounded to whole pixels stay within the steps' tolerance.
ZOOM_PAGE = page("zoom", """<span id="t" style="font-size: 100px">WWWW</span><script>
    let last = 0;
    setInterval(() => {
      const width = document.getElementById('t').getBoundingClientRect().width;
      if (width !== last) fetch('/report?page=zoom&width=' + (last = width) + '&n=' + Date.now());
    }, 100);</script>""")

ZIP = b"PK\x05\x06" + bytes(18) + b"tembrix" * 5000


def link_band(i):
    """The middle of the i-th band of link_page."""
    return (500, 110 + 160 * i)


def link_page(links):
    """Grey bands, each a link (href) 100 pixels high, from the top at 60, 220, 380, ..."""
    bands = "".join(f'<a href="{href}" style="position: absolute; left: 0; width: 100%; '
                    f'top: {60 + 160 * i}px; height: 100px"></a>' for i, href in enumerate(links))
    return page("links", f"<style>html, body {{ margin: 0; height: 100%; background: "
                         f"{CSS[GREY]}; }}</style>{bands}")


# A page that goes on loading (its image never comes), with a button over all of it that asks
# for full screen; the page tells whether it got it.
SLOW_FULL_PAGE = page("slow-full", """<style>body { margin: 0 }</style>
<button id="full" style="width: 100%; height: 100vh">full screen</button><img src="/never.png">
<script>
const report = (what) => fetch('/report?page=slow-full&' + what);
report('event=shown');
document.getElementById('full').addEventListener('click', () =>
    document.documentElement.requestFullscreen().then(() => report('full=ok'),
        (error) => report('full=' + encodeURIComponent(error.message))));
</script>""")


class BrowserTest(ProgramTestCase):
    def setUp(self):
        super().setUp()
        self.server = WebServer({
            "/red.html": coloured_page("red", RED, "/blue.html"),
            "/blue.html": coloured_page(
                "blue", BLUE, "/files.html",
                '<input id="field" style="position: absolute; top: 60px; left: 60px">'),
            "/files.html": page("files", "files"),
            "/find.html": FIND_PAGE,
            "/zoom.html": ZOOM_PAGE,
            "/links.html": link_page(["/archive.zip", "/named", "/cut.zip", "/auto.html"]),
            "/archive.zip": (ZIP, "application/zip"),
            "/named": (b"escaped?", "application/octet-stream",
                       {"Content-Disposition": 'attachment; filename="../../escape.zip"'}),
            "/cut.zip": (ZIP, "application/zip",
                         {"Content-Length": str(10 * len(ZIP)), "Connection": "close"}),
            "/auto.html": page("auto", f"<style>html {{ background: {CSS[GREY]}; }}</style>"
                                       "<script>location.href = '/auto.zip';</script>"),
            "/auto.zip": (ZIP, "application/zip"),
            "/out-of-reach.html": link_page(["https://out-of-reach.example/"]),
            "/slow-full.html": SLOW_FULL_PAGE,
            "/never.png": lambda: (time.sleep(30), (b"", "image/png"))[1],
        })
        self.addCleanup(self.server.stop)

    def open_main(self, path, env=None):
        store_ini_value(self.session, ADDRESS_FILE, "y", "x", self.server.url(path))
        program = self.start(env=env or {})
        main = program.accept()
        self.main = main
        return program

    def point(self, at):
        return self.main.client_point((BOX[0] + at[0], BOX[1] + at[1], 1, 1))

    def colour(self, at=(200, 200)):
        return self.display.screenshot((*self.point(at), 1, 1)).pixel(0, 0)

    def wait_colour(self, colour, at=(200, 200), timeout=15):
        wait_until(lambda: self.colour(at) == colour, timeout,
                   what=f"the page at {at} to show {colour}, not {self.colour(at)}")

    def click(self, at, button=1):
        x, y = self.point(at)
        self.display.run("xdotool", "mousemove", str(x), str(y), "click", str(button))

    def test_back_and_forward_keep_to_the_pages_the_user_went_to(self):
        self.open_main("/red.html")
        self.wait_colour(RED)
        first = self.server.wait_report(lambda r: r.get("page") == "red")
        self.assertEqual(first["history"], "1", "the program's own pages are in the history")
        key = self.display.key
        ways = [
            ("Alt+Left and Alt+Right", lambda: key("alt+Left"), lambda: key("alt+Right")),
            ("the mouse's side buttons over a link", lambda: self.click(LINK, 8),
             lambda: self.click(LINK, 9)),
            ("Backspace and Shift+Backspace", lambda: key("BackSpace"),
             lambda: key("shift+BackSpace")),
        ]
        for way, back, forward in ways:
            with self.subTest(way):
                self.click(LINK)
                self.wait_colour(BLUE)
                back()
                self.wait_colour(RED)
                moment = time.monotonic()
                back()  # on the first page: nothing to go back to
                time.sleep(1.5)
                self.assertEqual(self.colour(), RED)
                self.assertEqual(self.server.requested_since("/red.html", moment), [])
                forward()
                self.wait_colour(BLUE)
                back()
                self.wait_colour(RED)
        self.assertEqual(self.server.requested_since("/files.html", 0), [],
                         "a side button clicked the link under the pointer")

        # In a text field Backspace is the field's.
        self.click(LINK)
        self.wait_colour(BLUE)
        self.click((70, 70))
        self.display.type("ab")
        key("BackSpace", "BackSpace", "BackSpace")
        time.sleep(1.5)
        self.assertEqual(self.colour(), BLUE, "Backspace in a text field went back")

    def test_reload_asks_the_server_again_past_the_cache_with_ctrl(self):
        self.open_main("/red.html")
        self.wait_colour(RED)
        self.click(PLAIN)
        cases = [("F5", False), ("ctrl+r", False), ("ctrl+F5", True), ("ctrl+shift+r", True)]
        for keys, past_cache in cases:
            with self.subTest(keys):
                moment = time.monotonic()
                self.display.key(keys)
                wait_until(lambda: self.server.headers_since("/red.html", moment), 10,
                           what=f"{keys} to reload the page")
                headers = self.server.headers_since("/red.html", moment)[0]
                asked = (headers.get("Cache-Control", "") + headers.get("Pragma", "")).lower()
                self.assertEqual("no-cache" in asked, past_cache, headers)
                self.wait_colour(RED)

    def test_zoom_in_the_steps_of_browsers_from_the_box_text_size(self):
        self.open_main("/zoom.html")
        first = self.server.wait_report(lambda r: r.get("page") == "zoom")
        unzoomed = float(first["width"])
        self.click(PLAIN)

        def wheel(button):
            return lambda: self.display.run("xdotool", "keydown", "ctrl", "click", button,
                                            "keyup", "ctrl")
        steps = [
            ("ctrl+plus", 110), ("ctrl+plus", 125), ("ctrl+minus", 110), ("ctrl+0", 100),
            ("ctrl+minus", 90), ("ctrl+minus", 80), ("ctrl+0", 100),
            ("ctrl+wheel up", 110), ("ctrl+wheel down", 100),
        ]
        press = {"ctrl+wheel up": wheel("4"), "ctrl+wheel down": wheel("5")}
        for keys, percent in steps:
            with self.subTest(keys, percent=percent):
                moment = time.monotonic()
                press.get(keys, lambda: self.display.key(keys))()
                wanted = unzoomed * percent / 100
                report = self.server.wait_report(
                    lambda r: r.get("page") == "zoom" and r["_at"] >= moment and
                    abs(float(r["width"]) - wanted) <= wanted * 0.04, timeout=10)
                self.assertTrue(report)

    def test_find_bar_goes_from_match_to_match_and_esc_closes_it_then_the_window(self):
        program = self.open_main("/find.html")
        self.wait_colour(RED)
        page_colour = self.colour(FIND_BAR)
        self.click(PLAIN)
        self.display.key("ctrl+f")
        wait_until(lambda: self.colour(FIND_BAR) != page_colour, 10, what="the find bar")
        self.display.type("quagga")
        self.wait_colour(BLUE)  # found as it was typed
        for keys, colour in [("Return", GREEN), ("shift+Return", BLUE), ("F3", GREEN),
                             ("shift+F3", BLUE)]:
            with self.subTest(keys):
                self.display.key(keys)
                self.wait_colour(colour)
        self.display.key("Escape")
        wait_until(lambda: self.colour(FIND_BAR) == BLUE, 10, what="the find bar to close")
        self.assertIsNotNone(program.window(MAIN_TITLE), "Esc closed the window with the bar")
        self.display.key("Escape")
        self.assertEnds(program, 0)
        self.assertEqual(ini_value(self.session.settings_file(WIDTH_FILE), "配置", "宽度"),
                         str(self.main.width))

    def downloads_folder(self):
        """The Downloads folder that the desktop names for the program; the program makes it."""
        downloads = os.path.join(self.session.root, "saved files")
        with open(os.path.join(self.session.config, "user-dirs.dirs"), "w") as f:
            f.write(f'XDG_DOWNLOAD_DIR="{downloads}"\n')
        return downloads

    def test_downloads_from_clicks_are_saved_whole_under_their_own_names(self):
        downloads = self.downloads_folder()
        self.open_main("/links.html")
        self.wait_colour(GREY)

        def saved():
            return sorted(os.listdir(downloads)) if os.path.isdir(downloads) else []
        cases = [
            ("a link to a zip", 0, "archive.zip", ZIP),
            ("the same link again", 0, "archive (1).zip", ZIP),
            ("a name that climbs out of the folder", 1, "escape.zip", b"escaped?"),
        ]
        for case, band, name, content in cases:
            with self.subTest(case):
                before = saved()
                self.click(link_band(band))
                wait_until(lambda: name in saved(), 20, what=f"{name} in {saved()}")
                self.assertEqual(saved(), sorted(before + [name]))  # and nothing half-written
                with open(os.path.join(downloads, name), "rb") as f:
                    self.assertEqual(f.read(), content)
                wait_until(lambda: self.colour(NOTICE) != GREY, 10, what="the notice")
                self.click(NOTICE)  # a click puts it away
                self.wait_colour(GREY, at=NOTICE)
        self.assertFalse(os.path.exists(os.path.join(self.session.root, "escape.zip")))

        # Nothing is left of a file cut short (once the notice tells of it), nor of one that a
        # page goes to by itself, with no click (and no notice).
        for case, band, path, told in [("a download cut short", 2, "/cut.zip", True),
                                       ("a download without a click", 3, "/auto.zip", False)]:
            with self.subTest(case):
                before = saved()
                moment = time.monotonic()
                self.click(link_band(band))
                wait_until(lambda: self.server.requested_since(path, moment), 15,
                           what=f"{path} to be asked for")
                if told:
                    wait_until(lambda: self.colour(NOTICE) != GREY, 20, what="the notice")
                    self.click(NOTICE)
                    self.wait_colour(GREY, at=NOTICE)
                else:
                    time.sleep(3)
                    self.assertEqual(self.colour(NOTICE), GREY)
                self.assertEqual(saved(), before)

    def test_a_slow_click_keeps_the_activation_that_full_screen_asks_for(self):
        # A page that loads is asked every second whether its process still runs. The question
        # must not take the activation that the press gave the page: the button held for a
        # second and a half, as a slow hand does, still gets full screen.
        self.open_main("/slow-full.html")
        self.server.wait_report(lambda r: r.get("page") == "slow-full")
        x, y = self.point((200, 200))
        self.display.run("xdotool", "mousemove", str(x), str(y), "mousedown", "1")
        time.sleep(1.5)
        self.display.run("xdotool", "mouseup", "1")
        answer = self.server.wait_report(lambda r: r.get("page") == "slow-full" and "full" in r, 10)
        self.assertEqual(answer["full"], "ok")
        self.display.key("Escape")

    def test_an_error_answer_that_the_box_cannot_show_is_no_download(self):
        # A site out of reach through the proxy: the click's answer is the proxy's empty 502.
        # There is nothing to save and nothing to tell; the page stays as the engine leaves it.
        proxy = RefusingProxy()
        self.addCleanup(proxy.server_close)
        self.addCleanup(proxy.shutdown)
        downloads = self.downloads_folder()
        self.open_main("/out-of-reach.html", env={"https_proxy": proxy.url})
        self.wait_colour(GREY)
        moment = time.monotonic()
        self.click(link_band(0))
        wait_until(lambda: proxy.tunnels_since(moment), 15, what="the tunnel to be asked for")
        time.sleep(3)
        self.assertEqual(self.colour(NOTICE), GREY)
        self.assertEqual(self.colour(), GREY)
        self.assertFalse(os.path.exists(downloads))


if __name__ == "__main__":
    unittest.main()
