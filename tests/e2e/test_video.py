"""Video in the browser box: H.264/AAC in MP4 and VP9/Opus in WebM from a local server."""

import os
import shutil
import subprocess
import tempfile
import unittest

from harness import ProgramTestCase, WebServer, page

# Four seconds of test picture and tone; each line is a gst-launch-1.0 pipeline's encoding part.
SECONDS = 4
FORMATS = {
    "h264": ("video/mp4", "openh264enc ! h264parse", "avenc_aac ! aacparse", "mp4mux faststart=true"),
    "vp9": ("video/webm", "vp9enc deadline=1 cpu-used=8", "opusenc", "webmmux"),
}


def make_clip(path, video_encoder, audio_encoder, muxer):
    pipeline = (
        f"videotestsrc num-buffers={SECONDS * 25} ! video/x-raw,width=320,height=240,"
        f"framerate=25/1 ! videoconvert ! video/x-raw,format=I420 ! {video_encoder} ! mux. "
        f"audiotestsrc num-buffers={SECONDS * 44100 // 1024} ! audioconvert ! audioresample ! "
        f"{audio_encoder} ! mux. {muxer} name=mux ! filesink location={path}")
    made = subprocess.run(["gst-launch-1.0", "-q", "-e", *pipeline.split()],
                          capture_output=True, timeout=120)
    if made.returncode != 0 or not os.path.getsize(path):
        raise RuntimeError(f"gst-launch-1.0 could not make {path}: {made.stderr.decode()}")


def video_page(name, clip):
    """Plays a clip without loop and reports its state to the server four times a second."""
    return page(name, f"""<video id="v" src="{clip}" autoplay muted></video><script>
        const v = document.getElementById('v');
        setInterval(() => fetch('/report?page={name}&state=' + v.readyState + '&time=' +
            v.currentTime + '&width=' + v.videoWidth + '&error=' + (v.error ? v.error.code : 0) +
            '&n=' + Date.now()), 250);
        </script>""")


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

    def assertPlays(self, name):
        """The clip can play on (readyState 3 or more) and its time advances."""
        def report(condition):
            return self.server.wait_report(lambda r: r.get("page") == name and condition(r))
        first = report(lambda r: int(r["state"]) >= 3 and float(r["time"]) > 0)
        later = report(lambda r: r["_at"] > first["_at"] + 0.4)
        self.assertGreater(float(later["time"]), float(first["time"]), later)
        self.assertEqual(later["error"], "0")
        self.assertEqual(later["width"], "320", "no picture decoded")


if __name__ == "__main__":
    unittest.main()
