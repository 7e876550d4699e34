// A <track> without a src attribute has nothing to load, and the HTML standard has it fail to
// load at once (readyState ERROR, an error event at the track), as Chromium does, so that
// its media element does not wait for it. The engine instead leaves such a track "not loaded"
// for good, and a media element whose loading began with it hidden or showing never gets past
// HAVE_CURRENT_DATA: it never plays, and players that recover by seeking seek in place for ever.
// video.js's own HLS engine adds one before every source (its hidden segment-metadata track).
// When a media element starts loading, each such track of its own is given an empty src for one
// load, which the engine fails as the standard says; the attribute goes again at that failure,
// before the page hears of it, so the page finds its track element as it made it. Runs in the
// program's own world, in every frame.
(() => {
  const fail = (track) => {
    if (track.hasAttribute('src') || track.readyState !== HTMLTrackElement.NONE) return;
    if (track.track.mode === 'disabled') return;  // not waited for: loaded once it is turned on
    track.addEventListener('error', () => track.removeAttribute('src'), {once: true, capture: true});
    track.setAttribute('src', '');
  };
  addEventListener('loadstart', (event) => {
    if (!(event.target instanceof HTMLMediaElement)) return;
    for (const child of event.target.children) {
      if (child instanceof HTMLTrackElement) fail(child);
    }
  }, true);
})();
