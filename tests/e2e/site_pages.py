"""The site players' pages for test_site_players: each player as its documentation sets it up on
a page, what the test clicks on it, and the bullet comments the pages show.
"""

import json
import os
from dataclasses import dataclass, field

CONTENT_TYPES = {".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml"}
HERE = os.path.dirname(os.path.abspath(__file__))


@dataclass(frozen=True)
class Player:
    scripts: tuple  # below node_modules, in the order its documentation loads them
    controls: dict  # what the test clicks: name -> CSS selector
    styles: tuple = ()
    assets: tuple = ()  # below node_modules: more files the page loads (icons)
    comments: str = ""  # a bullet comment's element
    notice: str = ""  # the line where the player tells the user something
    storage: str = ""  # the key of its settings in the page's local storage
    seek_step: float = 0  # seconds that an arrow key skips; 0: the arrows do not seek
    # Controls that show only while the pointer is over another: name -> that other's name.
    shown_by: dict = field(default_factory=dict)


PLAYERS = {
    "xgplayer": Player(
        ("xgplayer/dist/index.min.js", "xgplayer-hls/dist/index.min.js",
         "xgplayer-flv/dist/index.min.js"),
        {"start": ".xgplayer-start", "play": ".xgplayer-play", "progress": ".xgplayer-progress",
         "full": ".xgplayer-fullscreen", "page_full": ".xgplayer-cssfullscreen",
         "pip": ".xgplayer-pip"},
        styles=("xgplayer/dist/index.min.css",), seek_step=10),
    "dplayer": Player(
        ("flv.js/dist/flv.min.js", "dplayer/dist/DPlayer.min.js"),
        {"play": ".dplayer-play-icon", "progress": ".dplayer-bar-wrap",
         "full": ".dplayer-full-icon", "page_full": ".dplayer-full-in-icon"},
        shown_by={"page_full": "full"},
        comments=".dplayer-danmaku-item:not(.dplayer-danmaku-item--demo)",
        notice=".dplayer-notice", storage="dplayer-volume", seek_step=5),
    "artplayer": Player(
        ("hls.js/dist/hls.min.js", "artplayer/dist/artplayer.js",
         "artplayer-plugin-danmuku/dist/artplayer-plugin-danmuku.js"),
        {"play": ".art-control-playAndPause", "progress": ".art-control-progress",
         "full": ".art-control-fullscreen", "page_full": ".art-control-fullscreenWeb",
         "pip": ".art-control-pip"},
        comments=".art-danmuku > div", notice=".art-notice", storage="artplayer_settings",
        seek_step=5),
    # video.js plays HLS with its own engine (VHS) through Media Source; its keys are its own
    # (Space, k, f, m), the arrows do not seek.
    "videojs": Player(
        ("video.js/dist/video.min.js",),
        {"start": ".vjs-big-play-button", "play": ".vjs-play-control",
         "progress": ".vjs-progress-holder", "full": ".vjs-fullscreen-control",
         "pip": ".vjs-picture-in-picture-control", "quality": ".vjs-quality-button"},
        styles=("video.js/dist/video-js.min.css",)),
    "plyr": Player(
        ("plyr/dist/plyr.min.js",),
        {"start": ".plyr__control--overlaid", "play": ".plyr__controls [data-plyr='play']",
         "progress": ".plyr__progress", "full": "[data-plyr='fullscreen']",
         "pip": "[data-plyr='pip']"},
        styles=("plyr/dist/plyr.css",), assets=("plyr/dist/plyr.svg",), storage="plyr",
        seek_step=10),
}


@dataclass(frozen=True)
class SiteCase:
    name: str
    player: str
    setup: str  # the page's script that makes the player, as the player's documentation shows
    checks: tuple = ()  # what the case shows after play and pause: the check_ methods, in order
    first_click: str = "play"  # the control that starts the video


# Bullet comments every half second of the 30 s stream, numbered so that each can be followed,
# in a dark green that the test picture does not have (not a pixel of its frames lies within 40
# of it in every channel but a dozen at most): the screen shows where they are drawn.
COMMENT_RGB = (0x10, 0x60, 0x20)
COMMENTS = [(i / 2, f"弹幕{i}号前方高能") for i in range(1, 60)]
COMMENT_COLOUR = (COMMENT_RGB[0] << 16) | (COMMENT_RGB[1] << 8) | COMMENT_RGB[2]

PLAYER_BOX = "<div id='player' style='width:960px;height:540px'></div>"
CASES = [
    SiteCase("xgplayer-hls", "xgplayer", """new Player({id: 'player', lang: 'zh-cn',
        url: '/streams/hls-ts/master.m3u8', width: 960, height: 540, plugins: [HlsPlayer]});""",
             ("seek", "page_full_screen", "keys", "full_screen", "no_pip_button"),
             first_click="start"),
    SiteCase("xgplayer-flv", "xgplayer", """new Player({id: 'player', lang: 'zh-cn',
        url: '/streams/stream.flv', width: 960, height: 540, plugins: [FlvPlayer]});""",
             ("seek",), first_click="start"),
    # DPlayer takes the web engine for Safari by its user agent and then, for AirPlay, gives the
    # video its address in a <source> child only, where flv.js (which reads video.src) does not
    # find it: the page turns AirPlay off, as a site serving FLV to Safari must. The comments are
    # opaque, as the user's opacity setting (stored as DPlayer stores it), so that the screen
    # shows their own colour.
    SiteCase("dplayer-flv", "dplayer", """localStorage.setItem('dplayer-danmaku-opacity', '1');
        new DPlayer({container: document.getElementById('player'),
        lang: 'zh-cn', video: {url: '/streams/stream.flv', type: 'flv'}, airplay: false,
        danmaku: {id: 'tembrix', api: '/danmaku/'}});""",
             ("comments", "seek", "page_full_screen", "keys", "full_screen", "setting_kept")),
    # On HLS through hls.js, as ArtPlayer's documentation plays m3u8 (the live rooms' way).
    SiteCase("artplayer", "artplayer", """new Artplayer({container: '#player', lang: 'zh-cn',
        url: '/streams/hls-fmp4/master.m3u8', type: 'm3u8', customType: {m3u8(video, url, art) {
            const hls = new Hls();
            hls.loadSource(url);
            hls.attachMedia(video);
            art.on('destroy', () => hls.destroy());
        }}, hotkey: true, setting: true, pip: true, fullscreen: true, fullscreenWeb: true,
        plugins: [artplayerPluginDanmuku({danmuku: '/danmaku.xml'})]});""",
             ("comments", "seek", "page_full_screen", "keys", "full_screen", "pip_refused",
              "setting_kept")),
    # With a quality button in its control bar, as sites add one through video.js's components:
    # each click keeps only the other height's rendition. Its keys act on the control that has
    # the focus (Space on a button is a click on it), so they come before the quality button.
    SiteCase("videojs-vhs", "videojs", """document.getElementById('player').innerHTML =
            '<video id="vjs" class="video-js" controls preload="auto" width="960" height="540">' +
            '<source src="/streams/hls-ts/master.m3u8" type="application/x-mpegURL"></video>';
        const player = videojs('vjs', {userActions: {hotkeys: true}});
        class QualityButton extends videojs.getComponent('Button') {
          buildCSSClass() { return 'vjs-quality-button ' + super.buildCSSClass(); }
          handleClick() {
            const levels = Array.from({length: player.qualityLevels().length},
                                      (_, i) => player.qualityLevels()[i]);
            const other = levels.find((level) => level.height !== player.videoHeight());
            for (const level of levels) level.enabled = level === other;
            // VHS switches at once only when a rendition is turned on.
            other.enabled = false;
            other.enabled = true;
          }
        }
        videojs.registerComponent('QualityButton', QualityButton);
        player.getChild('ControlBar').addChild('QualityButton', {controlText: '清晰度'});""",
             ("frames", "seek", "keys", "quality", "full_screen", "no_pip_button"),
             first_click="start"),
    SiteCase("plyr", "plyr", """document.getElementById('player').innerHTML =
            '<video id="plyr-video" playsinline controls>' +
            '<source src="/streams/h264-720p-faststart.mp4" type="video/mp4"></video>';
        new Plyr('#plyr-video', {iconUrl: '/site-players/plyr/dist/plyr.svg'});""",
             ("frames", "seek", "keys", "full_screen", "no_pip_button", "setting_kept"),
             first_click="start"),
]
CASE_BY_NAME = {case.name: case for case in CASES}


def case_page(case):
    player = PLAYERS[case.player]
    styles = "".join(f"<link rel='stylesheet' href='/site-players/{s}'>" for s in player.styles)
    scripts = "".join(f"<script src='/site-players/{s}'></script>" for s in player.scripts)
    watched = {"name": case.name, "controls": player.controls, "comments": player.comments,
               "notice": player.notice, "storage": player.storage}
    html = (f"<!DOCTYPE html><html><head><meta charset='utf-8'><title>{case.name}</title>{styles}"
            f"</head><body style='margin:0;background:#fff'>{PLAYER_BOX}{scripts}"
            f"<script>{case.setup}</script><script>window.SITE_CASE = {json.dumps(watched)};"
            f"</script><script src='/site_report.js'></script></body></html>")
    return (html.encode(), "text/html; charset=utf-8")


def comment_files():
    """The comments as DPlayer's API (v3) and as the XML that ArtPlayer's plugin reads."""
    api = {"code": 0, "data": [[t, 0, COMMENT_COLOUR, "tembrix", text] for t, text in COMMENTS]}
    xml = "".join(f'<d p="{t},1,25,{COMMENT_COLOUR},0,0,0,{i}">{text}</d>'
                  for i, (t, text) in enumerate(COMMENTS))
    return {"/danmaku/v3/": (json.dumps(api).encode(), "application/json"),
            "/danmaku.xml": (f"<i>{xml}</i>".encode(), "text/xml")}


def site_player_files(folder):
    files = comment_files()
    for player in PLAYERS.values():
        for name in player.scripts + player.styles + player.assets:
            with open(os.path.join(folder, "players", "node_modules", name), "rb") as f:
                files[f"/site-players/{name}"] = (f.read(), CONTENT_TYPES[os.path.splitext(name)[1]])
    with open(os.path.join(HERE, "players", "site_report.js"), "rb") as f:
        files["/site_report.js"] = (f.read(), "text/javascript")
    for case in CASES:
        files[f"/{case.name}.html"] = case_page(case)
    return files


def is_comment_colour(rgb):
    return all(abs(a - b) < 40 for a, b in zip(rgb, COMMENT_RGB))
