// Players pick a codec by asking MediaSource.isTypeSupported or, as dash.js and shaka-player do,
// navigator.mediaCapabilities.decodingInfo. The engine's second answer ignores the codecs that the
// program offers only with a hardware decoder, so a player would pick a codec the first answer
// refuses. Runs in the page's own world, in every frame, before the page's scripts, so that
// decodingInfo agrees.
(() => {
  if (!window.MediaCapabilities || !window.MediaSource) return;
  const decodingInfo = MediaCapabilities.prototype.decodingInfo;
  const plays = (type, contentType) => type === 'media-source'
      ? MediaSource.isTypeSupported(contentType)
      : document.createElement('video').canPlayType(contentType) !== '';
  MediaCapabilities.prototype.decodingInfo = function (configuration) {
    return decodingInfo.call(this, configuration).then((info) => {
      const tracks = [configuration.video, configuration.audio].filter(Boolean);
      const refused = configuration.type !== 'webrtc' &&
          !tracks.every((track) => plays(configuration.type, track.contentType));
      return refused ? {...info, supported: false, smooth: false, powerEfficient: false} : info;
    });
  };
})();
