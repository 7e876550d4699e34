#pragma once
// Ads, pop-unders and trackers blocked in every view with the filter lists that Debian's
// ad-blocker packages carry (EasyList, EasyPrivacy), or the copy installed with the program. The
// lists become the web engine's content filters once: compiled into the program's cache under an
// identifier made from their content, so a start with unchanged lists only loads them.
// TEMBRIX_CONTENT_FILTER=off leaves pages unfiltered; TEMBRIX_FILTER_LISTS names other lists.

#include <webkit2/webkit2.h>

namespace tembrix::gtk {

// Finds the lists and readies their filters off the main thread.
void PrepareContentFilters();

// Gives the view the filters, at once when they are ready or there are none, else once they are;
// then calls `ready`.
void FilterView(WebKitWebView* view, void (*ready)(WebKitWebView* view));

}  // namespace tembrix::gtk
