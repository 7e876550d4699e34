// A Media Source video can fail before its first frame when the media engine loses a race while
// it sets up its decoders: a stream's first data meets a decoder not yet linked, and the video
// ends with media error 4 (source not supported), which nothing inside the page undoes. This
// tells the box, which loads the page again. Runs in the program's own world, in every frame.
(() => {
  const started = new WeakSet();
  document.addEventListener('loadeddata', (event) => started.add(event.target), true);
  document.addEventListener('error', (event) => {
    const video = event.target;
    if (video instanceof HTMLVideoElement && !started.has(video) && video.src.startsWith('blob:') &&
        video.error?.code === MediaError.MEDIA_ERR_SRC_NOT_SUPPORTED) {
      webkit.messageHandlers.tembrixMedia.postMessage('failed start');
    }
  }, true);
})();
