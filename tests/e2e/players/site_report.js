// The test page's side of a site player case: the player is set up by the page as its own
// documentation says; this script only watches. Five times a second it reports to the test's
// server the video element's state, where the player's controls and bullet comments are on the
// page (so that the test can click and look there, as a user would), what the player keeps in
// its local storage, and whether the page is offered picture-in-picture.
//
// The page is given window.SITE_CASE = {name, player, controls: {name: selector}, comments,
// notice, storage}: comments selects the bullet comments' elements, notice the player's message
// line, storage names the player's local storage key.

const siteCase = window.SITE_CASE;
const counts = {seeked: 0};
// What the last press of a mouse button reached, so that a click that changed nothing tells
// where it went.
let pressed = '';
document.addEventListener('pointerdown', (event) => {
  const target = event.target.closest('[class]') || event.target;
  pressed = `${target.tagName.toLowerCase()}.${target.getAttribute('class') || ''} at ` +
      `${Math.round(event.clientX)},${Math.round(event.clientY)}`;
}, true);

// The rectangle of the first shown element that matches, in the page's pixels: [x, y, w, h].
function shownRect(selector) {
  for (const element of document.querySelectorAll(selector)) {
    const r = element.getBoundingClientRect();
    if (r.width > 0 && r.height > 0 && getComputedStyle(element).visibility !== 'hidden') {
      return [r.x, r.y, r.width, r.height].map(Math.round);
    }
  }
  return null;
}

function comments(video) {
  if (!siteCase.comments) return [];
  const stage = video.getBoundingClientRect();
  // Players keep the elements of comments that have flown by, hidden, to use them again.
  const shown = Array.from(document.querySelectorAll(siteCase.comments))
      .filter((element) => getComputedStyle(element).visibility !== 'hidden');
  return shown.map((element) => {
    const r = element.getBoundingClientRect();
    return {text: element.textContent, x: Math.round(r.x), y: Math.round(r.y),
            w: Math.round(r.width), h: Math.round(r.height)};
  }).filter((c) => c.w > 0 && c.x < stage.right && c.x + c.w > stage.left);
}

let watched = null;
setInterval(() => {
  // Players may replace their video element (a quality switch): follow the one in the page.
  const video = document.querySelector('video');
  if (!video) return;
  if (video !== watched) {
    watched = video;
    video.addEventListener('seeked', () => counts.seeked++);
  }
  const controls = Object.fromEntries(
      Object.entries(siteCase.controls).map(([name, selector]) => [name, shownRect(selector)]));
  const notice = siteCase.notice && document.querySelector(siteCase.notice);
  const fields = {
    page: siteCase.name, time: video.currentTime, ready: video.readyState, paused: video.paused,
    volume: video.volume.toFixed(2), muted: video.muted, seeked: counts.seeked,
    height: video.videoHeight, decoded: video.getVideoPlaybackQuality().totalVideoFrames,
    dropped: video.getVideoPlaybackQuality().droppedVideoFrames,
    error: video.error ? 'media error ' + video.error.code : '',
    full: !!document.fullscreenElement, view: [innerWidth, innerHeight].join(','),
    video: JSON.stringify(shownRect('video')), controls: JSON.stringify(controls),
    comments: JSON.stringify(comments(video)),
    stored: (siteCase.storage && localStorage.getItem(siteCase.storage)) || '',
    notice: notice ? notice.textContent.trim() : '', pressed,
    // The standard picture-in-picture API and the presentation modes of Apple's browsers.
    pipEnabled: String(document.pictureInPictureEnabled),
    presentationModes: String('webkitSupportsPresentationMode' in video),
  };
  fetch('/report?' + new URLSearchParams(fields));
}, 200);
