// Tells the view when a video of this frame starts or stops playing with sound, so the screen is
// kept on while the user watches (screen_keeper.cpp). Runs in every frame (players sit in iframes),
// in a world of the program's own, out of the page's reach.
(() => {
  const frame = Math.random().toString(36).slice(2);
  let told = false;
  const audible = (video) => !video.paused && !video.ended && !video.muted && video.volume > 0 &&
      (!video.audioTracks || video.audioTracks.length > 0);
  const tell = (now) => {
    if (now === told) return;
    told = now;
    webkit.messageHandlers.tembrixScreen.postMessage(frame + (now ? ' on' : ' off'));
  };
  const look = () => tell([...document.getElementsByTagName('video')].some(audible));
  // Media events do not bubble; listening while they go down to the video catches them all.
  for (const type of ['playing', 'pause', 'ended', 'volumechange', 'emptied']) {
    document.addEventListener(type, look, true);
  }
  addEventListener('pagehide', () => tell(false));
})();
