// Players on Media Source often seek over the small gap before a stream's first frame, or flush
// and seek when they change quality. The engine sometimes never finishes such a seek while it is
// still waiting for its first frame: the video stays black at "metadata only" with the data it
// needs buffered at or just after its time. Seeking again, a millisecond into that data, gets it
// going. Runs in the program's own world, in every frame (players sit in iframes).
(() => {
  const stuckSince = new WeakMap();
  // Where playing can go on: the current time when it is buffered with half a second ahead, or
  // the start of data buffered within a second ahead of it; else null.
  const playableFrom = (video) => {
    const t = video.currentTime;
    for (let i = 0; i < video.buffered.length; i++) {
      const start = video.buffered.start(i), end = video.buffered.end(i);
      if (start <= t && end - t > 0.5) return t;
      if (start > t && start - t < 1 && end - start > 0.5) return start;
    }
    return null;
  };
  // The check runs from a media event of any video (metadata, play, seek, wait) until no video
  // has looked stuck for three seconds, so a settled page costs nothing. The same events tell the
  // box to watch the page for hangs (at most every ten seconds).
  let timer = 0, suspectAt = 0, toldAt = -Infinity;
  const check = () => {
    const now = performance.now();
    for (const video of document.getElementsByTagName('video')) {
      const waiting = !video.paused && video.readyState < HTMLMediaElement.HAVE_CURRENT_DATA;
      if (waiting) suspectAt = now;
      const from = playableFrom(video);
      const stuck = waiting && from !== null;
      const seen = stuckSince.get(video);
      if (!stuck) {
        stuckSince.delete(video);
      } else if (!seen || seen.time !== video.currentTime) {
        stuckSince.set(video, {time: video.currentTime, at: now});
      } else if (now - seen.at >= 1000) {
        stuckSince.delete(video);
        video.currentTime = from + 0.001;
      }
    }
    if (now - suspectAt > 3000) {
      clearInterval(timer);
      timer = 0;
    }
  };
  const wake = () => {
    suspectAt = performance.now();
    if (!timer) timer = setInterval(check, 250);
    if (suspectAt - toldAt > 10000) {
      toldAt = suspectAt;
      webkit.messageHandlers.tembrixMedia.postMessage('active');
    }
  };
  // Media events do not bubble; listening while they go down to the video catches them all.
  for (const type of ['loadedmetadata', 'play', 'seeking', 'waiting']) {
    document.addEventListener(type, wake, true);
  }
})();
