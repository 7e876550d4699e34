"""Ads blocked: a page built like a video site's, with an ad script, a banner, an ad box and a
pop-under that the first click opens, under a small list of its own; and Debian's EasyList."""

import os
import re
import shutil
import time
import unittest

from harness import MAIN_TITLE, ProgramTestCase, WebServer, page, wait_until

EASYLIST = ("/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/"
            "uBlock0@raymondhill.net/assets/thirdparties/easylist/easylist.txt")
COMPILED = re.compile(r"广告过滤列表已编译：(\d+) 条过滤规则，(\d+) 条无法转换而略过，"
                      r"(\d+) 组规则（本次编译 (\d+) 组）")

FIXTURE_LIST = """[Adblock Plus 2.0]
! The fixture page's ads
/ads/loader.js$script
-ad-banner.
###ad-box
/popunder.html$popup
||localhost^$third-party
127.0.0.1##.site-ad
"""

REPORT = "fetch('/report?page=video&' + new URLSearchParams(Object.assign({n: Date.now()}, r)))"
VIDEO_PAGE = page("video", f"""<h1>正片</h1>
    <script src="/ads/loader.js"></script>
    <img id="banner" src="/images/side-ad-banner.png" width="120" height="600">
    <div id="ad-box">广告</div>
    <div id="site-ad" class="site-ad">本站广告</div>
    <script>document.write(`<script src="http://localhost:${{location.port}}/tracker.js"></` +
        'script>');</script>
    <script src="/site.js"></script>
    <script>
    const report = (r) => {REPORT};
    addEventListener('load', () => report({{event: 'load', ad: !!window.adRan,
        own: !!window.ownRan, box: getComputedStyle(document.getElementById('ad-box')).display,
        banner: document.getElementById('banner').naturalWidth, tracker: !!window.trackerRan,
        siteBox: getComputedStyle(document.getElementById('site-ad')).display}}));
    document.addEventListener('click', () => report({{event: 'click',
        opened: window.open('/popunder.html') !== null}}), {{once: true}});
    setInterval(() => report({{event: 'here'}}), 250);
    </script>""")
# A page of one site with a frame of another, each with a box that the frame's site hides.
FRAMED_PAGE = page("framed", f"""<div id="site-ad" class="site-ad">本站广告</div>
    <script>
    document.write(`<iframe src="http://127.0.0.1:${{location.port}}/frame.html"></iframe>`);
    const report = (r) => {REPORT};
    addEventListener('load', () => report({{event: 'framed',
        siteBox: getComputedStyle(document.getElementById('site-ad')).display}}));
    </script>""")
FRAME_PAGE = page("frame", f"""<div id="site-ad" class="site-ad">本站广告</div><script>
    const report = (r) => {REPORT};
    addEventListener('load', () => report({{event: 'frame',
        siteBox: getComputedStyle(document.getElementById('site-ad')).display}}));
    </script>""")
BANNER = (bytes.fromhex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001"
                        "0000020144003b"), "image/gif")


class ContentFilterTest(ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = WebServer({
            "/video.html": VIDEO_PAGE,
            "/ads/loader.js": (b"window.adRan = true;", "text/javascript"),
            "/site.js": (b"window.ownRan = true;", "text/javascript"),
            "/tracker.js": (b"window.trackerRan = true;", "text/javascript"),
            "/images/side-ad-banner.png": BANNER,
            "/popunder.html": page("popunder", "<script>fetch('/report?page=popunder')</script>"),
            "/framed.html": FRAMED_PAGE,
            "/frame.html": FRAME_PAGE,
        })
        cls.addClassCleanup(cls.server.stop)

    def own_store(self):
        """A filter store of the session's own, in place of the test run's shared one (the program
        removes the filters of other lists from the store it uses); reached through a link, as the
        shared one is."""
        store = os.path.join(self.session.cache, "tembrix", "content-filters")
        if os.path.islink(store):
            os.unlink(store)
        own = os.path.join(self.session.root, "filter-store")
        os.makedirs(own, exist_ok=True)
        os.makedirs(os.path.dirname(store), exist_ok=True)
        os.symlink(own, store)
        return store

    def fixture_list(self):
        """The small list, with a filter store of the session's own."""
        self.own_store()
        path = os.path.join(self.session.root, "fixture.txt")
        with open(path, "w") as f:
            f.write(FIXTURE_LIST)
        return path

    def wait_compiled(self, program, timeout=30):
        """The filters converted and skipped, from the program's line on the lists it has
        compiled."""
        found = wait_until(lambda: COMPILED.search(program.output()), timeout,
                           what="the filter lists compiled")
        return int(found[1]), int(found[2])

    def open_video_page(self, program):
        """Opens the page and returns its load report."""
        self.since = time.monotonic()
        program.add_address(self.server.url("/video.html"))
        return self.report(lambda r: r.get("event") == "load")

    def report(self, matches):
        return self.server.wait_report(lambda r: r["_at"] >= self.since and matches(r))

    def requested(self, path):
        return self.server.requested_since(path, self.since)

    def click_the_page(self, program):
        main = program.wait_window(MAIN_TITLE)
        self.display.click(main.left + main.width // 2, main.top + main.height // 2)

    def test_ads_and_the_pop_under_are_blocked_and_the_page_stays(self):
        env = {"TEMBRIX_FILTER_LISTS": self.fixture_list()}
        # The first start compiles the list; the second loads the compiled filter.
        for start in ("first", "second"):
            with self.subTest(start):
                program = self.start(env=env)
                program.open_panel()
                program.accept()
                if start == "first":
                    self.assertEqual(self.wait_compiled(program), (6, 0))
                loaded = self.open_video_page(program)
                # Blocked by address, by type, by host (in the pages' process), hidden on every
                # site and on this one.
                self.assertEqual((loaded["ad"], loaded["banner"], loaded["tracker"]),
                                 ("false", "0", "false"), loaded)
                self.assertEqual((loaded["box"], loaded["siteBox"]), ("none", "none"), loaded)
                self.assertEqual(self.requested("/tracker.js"), [])
                self.assertEqual(loaded["own"], "true", "the page's own script was blocked")
                self.assertEqual(self.requested("/ads/loader.js"), [])
                self.assertEqual(self.requested("/images/side-ad-banner.png"), [])
                self.assertTrue(self.requested("/site.js"))

                self.click_the_page(program)
                clicked = self.report(lambda r: r.get("event") == "click")
                self.assertEqual(clicked["opened"], "false")
                # The video page goes on reporting, and the pop-under never loaded.
                self.report(lambda r: r.get("event") == "here" and r["_at"] > clicked["_at"] + 1)
                self.assertEqual(self.requested("/popunder.html"), [])
                if start == "second":
                    self.assertIsNone(COMPILED.search(program.output()), "compiled again")
                    # The tracker's host is blocked as a third party only: its own page loads,
                    # its script too, and the other site's hiding stays on that site.
                    self.since = time.monotonic()
                    program.add_address(self.server.url("/video.html").replace("127.0.0.1",
                                                                               "localhost"))
                    own = self.report(lambda r: r.get("event") == "load")
                    self.assertEqual((own["tracker"], own["siteBox"]), ("true", "block"), own)
                program.close_main()
                self.assertEnds(program, 0)

    def test_a_frame_of_another_site_is_hidden_as_that_site_says(self):
        program = self.start(env={"TEMBRIX_FILTER_LISTS": self.fixture_list()})
        program.open_panel()
        program.accept()
        self.wait_compiled(program)
        # The first site that the program meets with hiding of its own is the frame's.
        self.since = time.monotonic()
        program.add_address(self.server.url("/framed.html").replace("127.0.0.1", "localhost"))
        framed = self.report(lambda r: r.get("event") == "framed")
        frame = self.report(lambda r: r.get("event") == "frame")
        self.assertEqual((framed["siteBox"], frame["siteBox"]), ("block", "none"))
        program.close_main()
        self.assertEnds(program, 0)

    def test_the_first_page_of_the_first_start_blocks_pop_unders(self):
        # The page is opened at once, while the lists are still compiling: it waits for the first
        # list only, which blocks new windows.
        program = self.start(env={"TEMBRIX_FILTER_LISTS": self.fixture_list()})
        program.open_panel()
        program.accept()
        self.open_video_page(program)
        self.click_the_page(program)
        clicked = self.report(lambda r: r.get("event") == "click")
        self.assertEqual(clicked["opened"], "false")
        self.report(lambda r: r.get("event") == "here" and r["_at"] > clicked["_at"] + 1)
        self.assertEqual(self.requested("/popunder.html"), [])
        program.close_main()
        self.assertEnds(program, 0)

    @unittest.skipUnless(os.path.exists(EASYLIST), "webext-ublock-origin-firefox not installed")
    def test_closed_while_the_lists_compile_it_ends_at_once_and_keeps_what_is_done(self):
        store = self.own_store()

        def stored():
            return [n for n in os.listdir(store) if n.startswith("ContentRuleList-")]

        # Closed as soon as the main window shows (the lists still converting, or their first
        # list compiling), then in the middle of the compile, once its first list is stored.
        for moment in ("at once", "while compiling"):
            with self.subTest(closed=moment):
                program = self.start()
                program.accept()
                if moment == "while compiling":
                    wait_until(lambda: os.path.isdir(store) and stored(), 120,
                               what="a first list stored")
                    time.sleep(1)
                program.close_main()
                self.assertEnds(program, 0, timeout=10)
        # The next start compiles only what is not stored yet.
        done = stored()
        whole = int(done[0].rsplit("-of-", 1)[1])
        program = self.start()
        program.accept()
        if len(done) < whole:
            found = wait_until(lambda: COMPILED.search(program.output()), 240,
                               what="the filter lists compiled")
            self.assertEqual((int(found[3]), int(found[4])), (whole, whole - len(done)),
                             program.output())
        program.close_main()
        self.assertEnds(program, 0)

    def test_switched_off_nothing_is_blocked(self):
        env = {"TEMBRIX_FILTER_LISTS": self.fixture_list(), "TEMBRIX_CONTENT_FILTER": "off"}
        program = self.start(env=env)
        program.open_panel()
        program.accept()
        loaded = self.open_video_page(program)
        self.assertEqual((loaded["ad"], loaded["box"], loaded["banner"]),
                         ("true", "block", "1"), loaded)
        # A click's pop-up opens in the box, in place of the page.
        self.click_the_page(program)
        self.report(lambda r: r.get("page") == "popunder")
        program.close_main()
        self.assertEnds(program, 0)
        self.assertIsNone(COMPILED.search(program.output()))

    @unittest.skipUnless(os.path.exists(EASYLIST), "webext-ublock-origin-firefox not installed")
    def test_debian_easylist_compiles_and_blocks(self):
        # The later end-to-end tests load this store (TEMBRIX_E2E_FILTER_STORE): made here anew.
        store = os.environ.get("TEMBRIX_E2E_FILTER_STORE")
        if store:
            shutil.rmtree(store, ignore_errors=True)
            os.makedirs(store)
        with open(EASYLIST) as f:
            generic = {line.strip() for line in f}
        # A rule of EasyList's for any site, and one of its ad boxes.
        self.assertIn("/jquery.popunder.js", generic)
        self.assertIn("###ad-box", generic)
        self.server.files["/video.html"] = (
            VIDEO_PAGE[0].replace(b"/ads/loader.js", b"/js/jquery.popunder.js"), VIDEO_PAGE[1])
        self.server.files["/js/jquery.popunder.js"] = self.server.files["/ads/loader.js"]
        try:
            program = self.start()
            program.open_panel()
            program.accept()
            converted, skipped = self.wait_compiled(program, timeout=240)
            print(f"\nDebian's EasyList and EasyPrivacy: {converted} filters converted, "
                  f"{skipped} skipped", flush=True)
            self.assertGreater(converted, 100000)
            self.assertLess(skipped, converted // 50)
            loaded = self.open_video_page(program)
            self.assertEqual((loaded["ad"], loaded["box"], loaded["own"]),
                             ("false", "none", "true"), loaded)
            self.assertEqual(self.requested("/js/jquery.popunder.js"), [])
            program.close_main()
            self.assertEnds(program, 0)
        finally:
            self.server.files["/video.html"] = VIDEO_PAGE


if __name__ == "__main__":
    unittest.main()
