// The test page's side of a player case: starts the named player on the stream, as a video site
// does, and reports the video element's state to the test's server five times a second. The
// answer to a report may carry a command: "seek SECONDS" or "switch" (to the other rendition).
// Space toggles pause, as on the sites; the button at the top left asks for full screen.
//
// The page is given window.PLAYER_CASE = {name, player, source, mime, ranked}: ranked lists the
// codecs of a stream that offers several, best first; the page reports which of them the browser
// says it plays, and which one the player chose.

const testCase = window.PLAYER_CASE;
// The bullet-comment sites' players make a video element of their own in place of the page's.
let video = document.getElementById('video');
const state = {seeked: 0, spaces: 0, fullClicks: 0, error: '', autoplay: 'pending', supported: '',
               comments: 0};
const offers = testCase.ranked.map(
    (codec) => MediaSource.isTypeSupported(`video/mp4; codecs="${codec}"`)).join(',');

addEventListener('keydown', (event) => {
  if (event.code !== 'Space') return;
  event.preventDefault();
  state.spaces++;
  if (video.paused) video.play(); else video.pause();
});
document.getElementById('full').addEventListener('click', () => {
  state.fullClicks++;
  document.getElementById('stage').requestFullscreen()
      .catch((error) => state.error = `full screen ${error.name}: ${error.message}`);
});

// Each player starts on testCase.source and gives, where the stream has renditions, heights()
// and switchTo(height), and video where it made the video element itself.
const players = {
  hls() {
    const hls = startHls(video);
    return hlsLevels(() => hls, video);
  },
  dashjs() {
    const player = dashjs.MediaPlayer().create();
    player.updateSettings({streaming: {abr: {autoSwitchBitrate: {video: false}}}});
    player.on(dashjs.MediaPlayer.events.ERROR, (e) => state.error = 'dash.js ' + JSON.stringify(e.error));
    player.initialize(video, testCase.source, false);
    const videoRepresentations = () => player.getRepresentationsByType('video');
    return {
      heights: () => videoRepresentations().map((r) => r.height),
      switchTo: (height) => player.setRepresentationForTypeById(
          'video', videoRepresentations().find((r) => r.height === height).id, true),
      codec: () => player.getCurrentTrackFor('video')?.codec ?? '',
    };
  },
  shaka() {
    shaka.polyfill.installAll();
    const player = new shaka.Player();
    // Segment prefetch off: shaka-player 5.2 wedges on a switch that clears the buffer with it on.
    // The clear ends with a seek, which aborts the fetch of the new stream's init segment in
    // flight; that aborted fetch stays in the prefetch map, and every later try reuses it and
    // fails at once, so nothing is appended again and the video waits at readyState 1 with
    // nothing buffered.
    player.configure({abr: {enabled: false}, streaming: {segmentPrefetchLimit: 0}});
    player.addEventListener('error', (e) => state.error = 'shaka ' + e.detail.code);
    player.attach(video).then(() => player.load(testCase.source))
        .catch((e) => state.error = 'shaka load ' + e.code);
    return {
      heights: () => player.getVariantTracks().map((t) => t.height),
      // Clearing the buffer, as the player's own controls do when a user picks a quality.
      switchTo: (height) => player.selectVariantTrack(
          player.getVariantTracks().find((t) => t.height === height), true),
    };
  },
  mpegts() {
    const player = mpegts.createPlayer({type: 'flv', url: new URL(testCase.source, location).href});
    player.on(mpegts.Events.ERROR, (type, detail) => state.error = 'mpegts ' + type + ' ' + detail);
    player.attachMediaElement(video);
    player.load();
    return {};
  },
  // A site's own Media Source code: the whole file appended at once.
  mse() {
    state.supported = String(MediaSource.isTypeSupported(testCase.mime));
    if (state.supported !== 'true') return {};
    const source = new MediaSource();
    video.src = URL.createObjectURL(source);
    source.addEventListener('sourceopen', async () => {
      const buffer = source.addSourceBuffer(testCase.mime);
      const data = await (await fetch(testCase.source)).arrayBuffer();
      buffer.addEventListener('updateend', () => source.endOfStream(), {once: true});
      buffer.appendBuffer(data);
    }, {once: true});
    return {};
  },
  // A live room on the bullet-comment sites: DPlayer or ArtPlayer on hls.js, the room's chat
  // flying over the video as comments.
  dplayer() {
    video.remove();
    let hls;
    const player = new DPlayer({
      container: document.getElementById('stage'), live: true, autoplay: true,
      video: {url: testCase.source, type: 'liveHls',
              customType: {liveHls: (element) => hls = startHls(element)}},
      danmaku: {id: testCase.name},
      apiBackend: {read: (options) => options.success([]), send: (options) => options.success()},
    });
    sendComments((text) => player.danmaku.draw({text, color: '#ffffff', type: 'right'}));
    return hlsLevels(() => hls, player.video);
  },
  artplayer() {
    video.remove();
    let hls;
    const player = new Artplayer({
      container: '#stage', url: testCase.source, type: 'm3u8', isLive: true, autoplay: true,
      customType: {m3u8: (element) => hls = startHls(element)},
      plugins: [artplayerPluginDanmuku({danmuku: [], speed: 8, emitter: false})],
    });
    sendComments((text) => player.plugins.artplayerPluginDanmuku.emit({text, color: '#ffffff'}));
    return hlsLevels(() => hls, player.video);
  },
};

function startHls(element) {
  const hls = new Hls();
  hls.on(Hls.Events.ERROR, (_, data) => data.fatal &&
         (state.error = `hls ${data.details} ${data.reason ?? ''}`.trim()));
  hls.loadSource(testCase.source);
  hls.attachMedia(element);
  return hls;
}

// A live room's chat: twelve comments a second.
function sendComments(send) {
  const words = ['前方高能', '哈哈哈哈哈哈', '2333333', '这也太好看了吧', '打卡', '弹幕护体',
                 '第一次看，好评', '名场面来了', '泪目', 'awsl', '下次一定', '空降成功'];
  setInterval(() => {
    send(words[state.comments % words.length] + (state.comments % 7 ? '' : '！！！'));
    state.comments++;
  }, 1000 / 12);
}

// The player's video and its renditions; current() gives the player's hls.js.
function hlsLevels(current, element) {
  return {
    video: element,
    heights: () => current()?.levels.map((level) => level.height) ?? [],
    switchTo: (height) => current().currentLevel =
        current().levels.findIndex((l) => l.height === height),
  };
}

const player = players[testCase.player]();
video = player.video ?? video;
video.addEventListener('seeked', () => state.seeked++);
video.addEventListener('error', () => state.error = 'media error ' + video.error.code);

// Sites start with sound once the player has given the video its source, and fall back to
// muted when the browser refuses.
video.addEventListener('loadedmetadata', () => {
  video.play().then(() => state.autoplay = 'sound', (error) => {
    state.autoplay = error.name;
    video.muted = true;
    video.play();
  });
}, {once: true});

function run(command) {
  const [verb, argument] = command.split(' ');
  if (verb === 'seek') video.currentTime = Number(argument);
  if (verb === 'switch') {
    player.switchTo(player.heights().find((height) => height !== video.videoHeight));
  }
}

setInterval(() => {
  const quality = video.getVideoPlaybackQuality();
  const fields = {
    page: testCase.name, time: video.currentTime, ready: video.readyState, paused: video.paused,
    muted: video.muted, height: video.videoHeight, decoded: quality.totalVideoFrames,
    dropped: quality.droppedVideoFrames, seeked: state.seeked, spaces: state.spaces,
    full: !!document.fullscreenElement, fullClicks: state.fullClicks, error: state.error,
    autoplay: state.autoplay, comments: state.comments,
    supported: state.supported, offers, codec: player.codec ? player.codec() : testCase.mime,
    buffered: Array.from({length: video.buffered.length},
                         (_, i) => video.buffered.start(i) + '-' + video.buffered.end(i)).join(' '),
    heights: player.heights ? player.heights().join(',') : '',
  };
  fetch('/report?' + new URLSearchParams(fields)).then((answer) => answer.text())
      .then((command) => command && run(command));
}, 200);
