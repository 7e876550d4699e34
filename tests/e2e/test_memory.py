"""A page that leaks memory: its web process is ended at the memory ceiling and the page loaded
again in a fresh one, at most once a minute; after that it stays down until 刷新."""

import time
import unittest

from harness import (ADDRESS_FILE, TOOL_REFRESH, WEB_PROCESS, ProgramTestCase, WebServer,
                     descendants, memory_mib, page, store_ini_value, wait_until)

LIMIT_MIB = 1024
# The program reads its web processes' resident size every second: a page that leaks this fast
# gets at most that far past the ceiling before its process ends.
LEAK_MIB_PER_SECOND = 200
ALLOWED_OVER_MIB = 256
LEAK_PAGE = page("leak", f"""<h1>leak</h1><script>
    fetch('/report?page=leak&event=load&n=' + Date.now());
    const hoard = [];
    setInterval(() => {{
      const chunk = new Float64Array({LEAK_MIB_PER_SECOND} * 1024 * 1024 / 8 / 8);
      chunk.fill(Math.random());
      hoard.push(chunk);
    }}, 125);
    </script>""")
RELOADED = "网页超出内存上限，已在新进程中重新载入（第 1 次）"
GIVEN_UP = "网页一分钟内再次超出内存上限，不再重新载入"


class MemoryCeilingTest(ProgramTestCase):
    def test_a_leaking_page_is_loaded_again_once_then_left_until_refreshed(self):
        server = WebServer({"/leak.html": LEAK_PAGE})
        self.addCleanup(server.stop)
        store_ini_value(self.session, ADDRESS_FILE, "y", "x", server.url("/leak.html"))
        program = self.start(env={"TEMBRIX_MEMORY_LIMIT": str(LIMIT_MIB)})
        program.open_panel()
        program.accept()

        def loads():
            return [r for r in server.reports if r.get("page") == "leak"]

        most = 0
        deadline = time.monotonic() + 90
        while GIVEN_UP not in program.output() and time.monotonic() < deadline:
            for pid, name in descendants(program.pid):
                if name == WEB_PROCESS:
                    # Its resident size, as the program reads it.
                    most = max(most, memory_mib([pid], "Rss:"))
            time.sleep(0.05)
        output = program.output()
        self.assertIn(GIVEN_UP, output, f"the page never passed the ceiling twice: {output}")
        self.assertIn(RELOADED, output)
        self.assertEqual(len(loads()), 2, "loaded once, then again once")
        print(f"\nmost memory of a web process: {most:.0f} MiB (ceiling {LIMIT_MIB} MiB)",
              flush=True)
        self.assertLessEqual(most, LIMIT_MIB + ALLOWED_OVER_MIB)
        # The second time within a minute, the page stays down, until the user asks for it.
        time.sleep(3)
        self.assertEqual(len(loads()), 2, "loaded a third time")
        panel = program.wait_panel()
        self.display.click(*panel.client_point(TOOL_REFRESH, titled=False))
        wait_until(lambda: len(loads()) == 3, 10, what="刷新 to load the page again")
        program.close_main()
        self.assertEnds(program, 0)


if __name__ == "__main__":
    unittest.main()
