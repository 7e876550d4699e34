#pragma once
// Picture-in-picture. The web engine offers pages the video presentation API of Apple's browsers
// (webkitSupportsPresentationMode, webkitSetPresentationMode) but has no window to show a video
// in, and neither has the program: a player that finds the API shows a picture-in-picture button
// whose click does nothing. Pages are therefore not offered it, as in a browser without
// picture-in-picture: players hide their button, or say on a click that there is none.

#include <webkit2/webkit2.h>

namespace tembrix::gtk {

void OfferNoPictureInPicture(WebKitSettings* settings);

}  // namespace tembrix::gtk
