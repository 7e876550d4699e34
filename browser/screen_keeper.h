#pragma once
// The screen stays on while the user watches a view: while its page plays sound (a video with
// sound; a muted preview does not count) or shows full screen, and its window is not minimised.
// It lets go at once when that ends: a pause, the video's end, a mute, the page left, the window
// minimised or closed, the page's process gone (screen_inhibition.h says how it holds).

#include <webkit2/webkit2.h>

namespace tembrix::browser {

// Watches the view for as long as it lives.
void KeepScreenOnWhileWatched(WebKitWebView* view);

}  // namespace tembrix::browser
