#pragma once
// What a video site's player needs of a view: media and Media Source, sound at once, the codecs
// offered as the browser policy says, and the program's scripts that keep players going.

#include <webkit2/webkit2.h>

#include "browser/engine_policy.h"

namespace tembrix::browser {

// The policies every view is made with: the user opens a video site to watch it, so its pages may
// start playing with sound at once.
WebKitWebsitePolicies* MediaPlaybackPolicies();

// Sets up the view's media: the engine's media settings and codec offer, the program's scripts in
// its pages, and what those scripts tell the view.
void ConfigureMediaPlayback(WebKitWebView* view, const EngineChoices& engine);

}  // namespace tembrix::browser
