"""Streams as video sites deliver them, made with ffmpeg from a test picture and tone.

Thirty seconds of testsrc2 and a 440 Hz tone, key frames every two seconds. H.264 High is
encoded once per size (360p, 720p) with AAC, then only repackaged: HLS with MPEG-TS segments,
HLS with fMP4 segments, DASH with both sizes and one audio set, FLV. HEVC and AV1 in fragmented
MP4 and VP9 with Opus in WebM are single files for a page's own Media Source code. One more DASH
stream offers the same video in AV1, HEVC and H.264, both sizes each, ranked as the large video
sites rank them (selectionPriority: AV1 first, H.264 last).

Everything is made once into a cache folder and kept there while the recipe stays the same.
"""

import hashlib
import itertools
import math
import os
import shutil
import subprocess
import time

SECONDS = 30
RATE = 25
KEY_FRAMES = ["-g", str(2 * RATE), "-keyint_min", str(2 * RATE), "-sc_threshold", "0"]
HEIGHTS = {"360p": (640, 360), "720p": (1280, 720)}
SOURCE = ["-f", "lavfi", "-i", f"testsrc2=size={{w}}x{{h}}:rate={RATE}:duration={SECONDS}",
          "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate=48000:duration={SECONDS}"]
AAC = ["-c:a", "aac", "-b:a", "96k", "-ac", "2"]


def _source(size):
    w, h = HEIGHTS[size]
    return [part.format(w=w, h=h) for part in SOURCE]


def _h264(size):
    return ["-c:v", "libx264", "-profile:v", "high", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
            "-b:v", "600k" if size == "360p" else "1500k", *KEY_FRAMES]


def _hevc(size):
    return ["-c:v", "libx265", "-preset", "ultrafast", "-tag:v", "hvc1", "-pix_fmt", "yuv420p",
            "-b:v", "400k" if size == "360p" else "1000k", *KEY_FRAMES,
            "-x265-params", "log-level=error"]


def _av1(size):
    return ["-c:v", "libsvtav1", "-preset", "12", "-pix_fmt", "yuv420p",
            "-b:v", "300k" if size == "360p" else "800k", "-g", str(2 * RATE)]


FRAGMENTED = ["-movflags", "frag_keyframe+empty_moov+default_base_moof"]
# The multi-codec stream's adaptation sets in the manifest's order, best ranked first.
CODEC_RANKS = {"av1": 3, "hevc": 2, "h264": 1}

ON_AIR_SECONDS = 3600


def _hls(segment_type, extension, *more):
    """HLS in segments of 2 s (segment_type: mpegts or fmp4), 360p and 720p."""
    return ["-i", "{cache}/h264-360p.mp4", "-i", "{cache}/h264-720p.mp4",
            "-map", "0:v", "-map", "0:a", "-map", "1:v", "-map", "1:a", "-c", "copy", *more,
            "-f", "hls", "-hls_time", "2", "-hls_playlist_type", "vod",
            "-hls_segment_type", segment_type, "-var_stream_map", "v:0,a:0 v:1,a:1",
            "-master_pl_name", "master.m3u8",
            "-hls_segment_filename", "{out}/%v-%03d." + extension, "{out}/%v.m3u8"]


# Each step: the file or folder it makes, and ffmpeg's arguments after the common ones.
STEPS = [
    ("h264-360p.mp4", [*_source("360p"), *_h264("360p"), *AAC, "{out}"]),
    ("h264-720p.mp4", [*_source("720p"), *_h264("720p"), *AAC, "{out}"]),
    # A progressive download as sites serve one: its index (moov) first, so that it plays while
    # it loads.
    ("h264-720p-faststart.mp4", ["-i", "{cache}/h264-720p.mp4", "-c", "copy",
                                 "-movflags", "+faststart", "{out}"]),
    ("hls-ts", _hls("mpegts", "ts")),
    # The same as a channel's recording an hour after it went on air: its times count from then.
    ("hls-on-air", _hls("mpegts", "ts", "-output_ts_offset", str(ON_AIR_SECONDS))),
    ("hls-fmp4", _hls("fmp4", "m4s", "-hls_fmp4_init_filename", "init.mp4")),
    ("dash", ["-i", "{cache}/h264-360p.mp4", "-i", "{cache}/h264-720p.mp4",
              "-map", "0:v", "-map", "1:v", "-map", "0:a", "-c", "copy",
              "-f", "dash", "-seg_duration", "2", "-use_template", "1", "-use_timeline", "0",
              "-adaptation_sets", "id=0,streams=v id=1,streams=a", "{out}/stream.mpd"]),
    *[(f"{codec}-{size}.mp4", [*_source(size), *encode(size), "-an", "{out}"])
      for codec, encode in (("hevc", _hevc), ("av1", _av1)) for size in HEIGHTS],
    ("multi-codec", [*[arg for codec in CODEC_RANKS for size in HEIGHTS
                       for arg in ("-i", f"{{cache}}/{codec}-{size}.mp4")],
                     *[arg for i in range(2 * len(CODEC_RANKS)) for arg in ("-map", f"{i}:v")],
                     "-map", "4:a", "-c", "copy",
                     "-f", "dash", "-seg_duration", "2", "-use_template", "1",
                     "-use_timeline", "0", "-adaptation_sets",
                     "id=0,streams=0,1 id=1,streams=2,3 id=2,streams=4,5 id=3,streams=a",
                     "{out}/stream.mpd"]),
    ("stream.flv", ["-i", "{cache}/h264-360p.mp4", "-c", "copy",
                    "-flvflags", "add_keyframe_index", "{out}"]),
    ("hevc.mp4", [*_source("360p"), "-c:v", "libx265", "-preset", "ultrafast", "-tag:v", "hvc1",
                  "-pix_fmt", "yuv420p", "-b:v", "500k", *KEY_FRAMES,
                  "-x265-params", "log-level=error", *AAC, *FRAGMENTED, "{out}"]),
    ("av1.mp4", [*_source("360p"), "-c:v", "libsvtav1", "-preset", "12", "-b:v", "500k",
                 "-pix_fmt", "yuv420p", "-g", str(2 * RATE), *AAC, *FRAGMENTED, "{out}"]),
    ("vp9.webm", [*_source("360p"), "-c:v", "libvpx-vp9", "-deadline", "realtime",
                  "-cpu-used", "8", "-row-mt", "1", "-b:v", "500k", *KEY_FRAMES,
                  "-c:a", "libopus", "-b:a", "96k", "{out}"]),
]

CONTENT_TYPES = {
    ".m3u8": "application/vnd.apple.mpegurl", ".ts": "video/mp2t", ".m4s": "video/iso.segment",
    ".mp4": "video/mp4", ".mpd": "application/dash+xml", ".flv": "video/x-flv",
    ".webm": "video/webm", ".js": "text/javascript", ".map": "application/json",
}


def _recipe_key():
    return hashlib.sha256(repr(STEPS).encode()).hexdigest()[:16]


def make_streams(cache):
    """Makes every stream into cache unless a complete set from this recipe is there already."""
    stamp = os.path.join(cache, "made-" + _recipe_key())
    if os.path.exists(stamp):
        return cache
    shutil.rmtree(cache, ignore_errors=True)
    os.makedirs(cache)
    for name, args in STEPS:
        out = os.path.join(cache, name)
        if "." not in name:
            os.makedirs(out)
        command = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-threads", "2",
                   *[a.format(out=out, cache=cache) for a in args]]
        made = subprocess.run(command, capture_output=True, timeout=600)
        if made.returncode != 0:
            raise RuntimeError(f"ffmpeg could not make {name}: {made.stderr.decode()[-2000:]}")
    _rank_codecs(os.path.join(cache, "multi-codec", "stream.mpd"))
    open(stamp, "w").close()
    return cache


def _rank_codecs(manifest):
    """Gives the multi-codec manifest's video adaptation sets their rank, which ffmpeg does not
    write."""
    with open(manifest) as f:
        text = f.read()
    for index, rank in enumerate(CODEC_RANKS.values()):
        tag = f'<AdaptationSet id="{index}" '
        if tag not in text:
            raise RuntimeError(f"no adaptation set {index} in {manifest}")
        text = text.replace(tag, f'{tag}selectionPriority="{rank}" ')
    with open(manifest, "w") as f:
        f.write(text)


def served_files(folder, prefix):
    """{url path: (bytes, content type)} for every file below folder, under prefix."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            content_type = CONTENT_TYPES.get(os.path.splitext(name)[1])
            if content_type is None:
                continue
            with open(path, "rb") as f:
                files[prefix + os.path.relpath(path, folder)] = (f.read(), content_type)
    return files


def live_files(folder, prefix, stream_prefix, window=6):
    """The hls-ts stream (made into folder) as a live channel that never ends, for WebServer:
    {url path: (bytes, content type) or a function that gives them}. Its media playlists slide
    by the clock over the stream's segments in a loop, a discontinuity at each loop's start, as a
    live room's do; stream_prefix is where served_files put the segments."""
    stream = os.path.join(folder, "hls-ts")
    with open(os.path.join(stream, "master.m3u8"), "rb") as f:
        files = {prefix + "master.m3u8": (f.read(), CONTENT_TYPES[".m3u8"])}
    started = time.monotonic()
    for variant in ("0", "1"):
        segments = []  # (seconds, url path) in the stream's order
        with open(os.path.join(stream, variant + ".m3u8")) as f:
            lines = f.read().splitlines()
        for line, following in zip(lines, lines[1:]):
            if line.startswith("#EXTINF:"):
                segments.append((float(line[8:].rstrip(",")), stream_prefix + following))
        files[f"{prefix}{variant}.m3u8"] = _sliding_playlist(segments, window, started)
    return files


def _sliding_playlist(segments, window, started):
    loop_seconds = sum(seconds for seconds, _ in segments)
    ends = list(itertools.accumulate(seconds for seconds, _ in segments))
    target = math.ceil(max(seconds for seconds, _ in segments))

    def published(number):
        """The seconds after the start at which segment `number` (counted over loops) is out;
        the first window's are out at once."""
        loop, index = divmod(number, len(segments))
        return loop * loop_seconds + ends[index] - ends[window - 1]

    def playlist():
        now = time.monotonic() - started
        last = window - 1
        while published(last + 1) <= now:
            last += 1
        first = last - window + 1
        # Each discontinuity that has slid out of the window is counted, as the format asks.
        lines = ["#EXTM3U", "#EXT-X-VERSION:3", f"#EXT-X-TARGETDURATION:{target}",
                 f"#EXT-X-MEDIA-SEQUENCE:{first}",
                 f"#EXT-X-DISCONTINUITY-SEQUENCE:{max(0, first - 1) // len(segments)}"]
        for number in range(first, last + 1):
            seconds, path = segments[number % len(segments)]
            if number and number % len(segments) == 0:
                lines.append("#EXT-X-DISCONTINUITY")
            lines += [f"#EXTINF:{seconds:.6f},", path]
        return ("\n".join(lines) + "\n").encode(), CONTENT_TYPES[".m3u8"]
    return playlist
