"""Video in the browser box: H.264/AAC in MP4 and VP9/Opus in WebM from a local server, a
Media Source video that fails before its first frame, and one video page after another."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import (ADDRESS_FILE, WEB_PROCESS, ProgramTestCase, WebServer, descendants, page,
                     store_ini_value, wait_until)

# Four seconds of test picture and tone; each line is a gst-launch-1.0 pipeline's encoding part.
SECONDS = 4
FORMATS = {
    "h264": ("video/mp4", "openh264enc ! h264parse", "avenc_aac ! aacparse", "mp4mux faststart=true"),
    "vp9": ("video/webm", "vp9enc deadline=1 cpu-used=8", "opusenc", "webmmux"),
}

# The same in fragments, for a page's own Media Source code.
FRAGMENTED = ("openh264enc ! h264parse", "avenc_aac ! aacparse", "mp4mux fragment-duration=1000")
FRAGMENTED_TYPE = 'video/mp4; codecs="avc1.42c01e, mp4a.40.2"'


def make_clip(path, video_encoder, audio_encoder, muxer, seconds=SECONDS):
    pipeline = (
        f"videotestsrc num-buffers={seconds * 25} ! video/x-raw,width=320,height=240,"
        f"framerate=25/1 ! videoconvert ! video/x-raw,format=I420 ! {video_encoder} ! mux. "
        f"audiotestsrc num-buffers={seconds * 44100 // 1024} ! audioconvert ! audioresample ! "
        f"{audio_encoder} ! mux. {muxer} name=mux ! filesink location={path}")
    made = subprocess.run(["gst-launch-1.0", "-q", "-e", *pipeline.split()],
                          capture_output=True, timeout=120)
    if made.returncode != 0 or not os.path.getsize(path):
        raise RuntimeError(f"gst-launch-1.0 could not make {path}: {made.stderr.decode()}")


def video_page(name, clip, track=False, seek=False):
    """Plays a clip without loop and reports its state to the server four times a second. With
    track, the video has a hidden metadata track without a source before it gets the clip, as
    video.js's HLS engine makes one; the report tells what the page sees of that track: its
    readyState, whether it has a src attribute, and how many error events it had. With seek, the
    page goes back to 1 s each time it has played 2 s, twice: first while it plays, then paused
    for the seek and played again, as players do while their progress bar is dragged; the
    report counts the seeks done."""
    return page(name, f"""<video id="v" autoplay muted></video><script>
        const v = document.getElementById('v');
        let track = '', seeked = 0, seeks = {2 if seek else 0};
        v.addEventListener('seeked', () => seeked++);
        v.addEventListener('timeupdate', () => {{
          if (!seeks || v.seeking || v.currentTime <= 2) return;
          if (seeks-- === 1) {{
            v.pause();
            setTimeout(() => v.play(), 100);
          }}
          v.currentTime = 1;
        }});
        if ({'true' if track else 'false'}) {{
          const t = document.createElement('track');
          let errors = 0;
          t.kind = 'metadata';
          t.addEventListener('error', () => errors++);
          v.appendChild(t);
          t.track.mode = 'hidden';
          track = () => [t.readyState, t.hasAttribute('src'), errors].join(',');
        }}
        v.src = '{clip}';
        setInterval(() => fetch('/report?page={name}&state=' + v.readyState + '&time=' +
            v.currentTime + '&width=' + v.videoWidth + '&error=' + (v.error ? v.error.code : 0) +
            '&track=' + (track && track()) + '&seeked=' + seeked + '&n=' + Date.now()), 250);
        </script>""")


def media_source_page(name, fails):
    """Plays the fragmented clip through Media Source, reporting as video_page does, after
    appending bytes that are no video instead, as the media engine sees a stream when it loses
    the race of setting up its decoders: always, or only on the tab's first load of the page."""
    return page(name, f"""<video id="v" autoplay muted></video><script>
        const v = document.getElementById('v');
        const fails = {'true' if fails == 'always' else "!sessionStorage.getItem('loaded')"};
        sessionStorage.setItem('loaded', 'yes');
        fetch('/report?page={name}&event=load&n=' + Date.now());
        const source = new MediaSource();
        v.src = URL.createObjectURL(source);
        source.addEventListener('sourceopen', async () => {{
          const buffer = source.addSourceBuffer('{FRAGMENTED_TYPE}');
          buffer.appendBuffer(fails ? new Uint8Array(4096).fill(7)
                                    : await (await fetch('/fragments.clip')).arrayBuffer());
        }}, {{once: true}});
        setInterval(() => fetch('/report?page={name}&state=' + v.readyState + '&time=' +
            v.currentTime + '&width=' + v.videoWidth + '&error=' + (v.error ? v.error.code : 0) +
            '&n=' + Date.now()), 250);
        </script>""")


def next_video_page(last):
    """Plays the H.264 clip, reports its step once it plays, then goes on to the next step's page,
    up to the last one."""
    return page("next", f"""<video src="/h264.clip" autoplay muted loop></video><script>
        const step = Number(new URLSearchParams(location.search).get('step'));
        document.querySelector('video').addEventListener('playing', () => {{
          fetch('/report?page=next&step=' + step + '&n=' + Date.now());
          if (step < {last}) setTimeout(() => location.href = '/next.html?step=' + (step + 1), 700);
        }}, {{once: true}});
        </script>""")


def descriptors(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return 0


def thread_names(pid):
    names = set()
    for thread in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{thread}/comm") as f:
                names.add(f.read().strip())
        except OSError:
            pass  # ended while being read
    return names


VIDEO_PAGES = 14
D_BUS_PROXY = "xdg-dbus-proxy"
FAILED_START = "网页视频未能开始播放，已重新载入"


class VideoTest(ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        clips = tempfile.mkdtemp(prefix="tembrix-e2e-clips-")
        cls.addClassCleanup(shutil.rmtree, clips, ignore_errors=True)
        files = {}
        for name, (mime, video, audio, muxer) in FORMATS.items():
            clip = os.path.join(clips, name)
            make_clip(clip, video, audio, muxer)
            with open(clip, "rb") as f:
                files[f"/{name}.clip"] = (f.read(), mime)
            files[f"/{name}.html"] = video_page(name, f"/{name}.clip")
        files["/h264-track.html"] = video_page("h264-track", "/h264.clip", track=True)
        files["/h264-seek.html"] = video_page("h264-seek", "/h264.clip", seek=True)
        fragments = os.path.join(clips, "fragments")
        make_clip(fragments, *FRAGMENTED)
        with open(fragments, "rb") as f:
            files["/fragments.clip"] = (f.read(), "video/mp4")
        for fails in ("once", "always"):
            files[f"/fails-{fails}.html"] = media_source_page(f"fails-{fails}", fails)
        files["/next.html"] = next_video_page(VIDEO_PAGES)
        cls.server = WebServer(files)
        cls.addClassCleanup(cls.server.stop)

    def test_h264_aac_and_vp9_opus_play(self):
        program = self.start()
        program.open_panel()
        program.accept()
        for name in FORMATS:
            with self.subTest(name):
                program.add_address(self.server.url(f"/{name}.html"))
                self.assertPlays(name)
        program.close_main()
        self.assertEnds(program, 0)

    def test_a_video_with_a_track_without_source_plays(self):
        # The engine left such a track "not loaded", and its video waited for it at readyState 2
        # for good; the standard (and Chromium) has it fail to load at once.
        store_ini_value(self.session, ADDRESS_FILE, "y", "x", self.server.url("/h264-track.html"))
        program = self.start()
        program.accept()
        self.assertPlays("h264-track")
        now = time.monotonic()
        last = self.server.wait_report(lambda r: r.get("page") == "h264-track" and r["_at"] > now)
        self.assertEqual(last["track"], "3,false,1", "track: readyState, src attribute, errors")
        program.close_main()
        self.assertEnds(program, 0)

    def test_a_whole_downloaded_video_plays_on_after_a_seek(self):
        # Once the whole file was in, the engine left the video at readyState 2 after a seek
        # ("waiting"), waiting for a report of the file's buffering that no longer came.
        store_ini_value(self.session, ADDRESS_FILE, "y", "x", self.server.url("/h264-seek.html"))
        program = self.start()
        program.accept()
        def report(condition):
            return self.server.wait_report(lambda r: r.get("page") == "h264-seek" and
                                           condition(r))
        for seek, how in (("1", "while playing"), ("2", "paused and played again")):
            with self.subTest(how):
                seeked = report(lambda r: r["seeked"] == seek)
                later = report(lambda r: r["_at"] > seeked["_at"] + 0.5)
                self.assertGreaterEqual(int(later["state"]), 3, later)
                self.assertGreater(float(later["time"]), float(seeked["time"]), later)
                self.assertLess(float(later["time"]), 2.5, "the seek went nowhere")
        program.close_main()
        self.assertEnds(program, 0)

    def test_where_opengl_is_software_a_page_is_painted_on_the_cpu(self):
        # Only composited with OpenGL: the engine's painting threads draw without it.
        if os.path.isdir("/dev/dri") and any(name.startswith("renderD")
                                             for name in os.listdir("/dev/dri")):
            self.skipTest("this machine has a GPU render node")
        program = self.start()
        program.open_panel()
        program.accept()
        program.add_address(self.server.url("/h264.html"))
        self.assertPlays("h264")
        web = [pid for pid, name in descendants(program.pid) if name == WEB_PROCESS]
        threads = [thread_names(pid) for pid in web]
        self.assertTrue(any("SkiaCPUWorker" in names for names in threads), threads)
        self.assertFalse(any("SkiaGPUWorker" in names for names in threads), threads)
        program.close_main()
        self.assertEnds(program, 0)

    def test_a_media_source_video_that_fails_before_its_first_frame_is_loaded_again(self):
        # How often the page fails: its reloads, up to three in a minute.
        for fails, reloads in (("once", 1), ("always", 3)):
            with self.subTest(fails):
                name = f"fails-{fails}"
                store_ini_value(self.session, ADDRESS_FILE, "y", "x",
                                self.server.url(f"/{name}.html"))
                program = self.start()
                program.accept()

                def loads():
                    return [r for r in self.server.reports
                            if r.get("page") == name and r.get("event") == "load"]
                if fails == "once":
                    self.assertPlays(name)
                else:
                    wait_until(lambda: len(loads()) == 1 + reloads, 30, what="the reloads")
                    self.server.wait_report(lambda r: r.get("page") == name and
                                            r["_at"] > loads()[-1]["_at"] and r.get("error") == "4")
                    time.sleep(3)  # time enough for one more load, which must not come
                self.assertEqual(len(loads()), 1 + reloads)
                self.assertEqual(program.output().count(FAILED_START), reloads, program.output())
                program.close_main()
                self.assertEnds(program, 0)

    def test_video_pages_left_behind_leave_no_descriptors_open(self):
        # Each page with a video gets a D-Bus connection for the engine's media controls, through
        # the sandbox's D-Bus proxy; a page left must take it along.
        store_ini_value(self.session, ADDRESS_FILE, "y", "x", self.server.url("/next.html?step=1"))
        program = self.start()
        program.accept()
        counts = {}
        for step in range(1, VIDEO_PAGES + 1):
            self.server.wait_report(lambda r: r.get("page") == "next" and r["step"] == str(step))
            counts[step] = {name: sum(descriptors(pid) for pid, n in descendants(program.pid)
                                      if n == name) for name in (WEB_PROCESS, D_BUS_PROXY)}
        print(f"\ndescriptors on video pages 4, 9 and {VIDEO_PAGES}: "
              f"{counts[4]}, {counts[9]}, {counts[VIDEO_PAGES]}", flush=True)
        for name in (WEB_PROCESS, D_BUS_PROXY):
            with self.subTest(name):
                self.assertGreater(counts[4][name], 0, "process not found")
                self.assertLessEqual(counts[VIDEO_PAGES][name], counts[4][name] + 3, counts)
        program.close_main()
        self.assertEnds(program, 0)

    def assertPlays(self, name):
        """The clip can play on (readyState 3 or more) and its time advances."""
        def report(condition):
            return self.server.wait_report(lambda r: r.get("page") == name and "state" in r and
                                           condition(r))
        first = report(lambda r: int(r["state"]) >= 3 and float(r["time"]) > 0)
        later = report(lambda r: r["_at"] > first["_at"] + 0.4)
        self.assertGreater(float(later["time"]), float(first["time"]), later)
        self.assertEqual(later["error"], "0")
        self.assertEqual(later["width"], "320", "no picture decoded")


if __name__ == "__main__":
    unittest.main()
