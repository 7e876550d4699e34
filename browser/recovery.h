#pragma once
// How a view gets its page going again when the page cannot. The rules, one a sentence:
// - Crash: a crashed page is loaded again once, and one that crashes again before it has loaded
//   stays down.
// - Memory ceiling: a page whose process passed the ceiling (its resident size, read from the UI
//   process as often as a leak could reach it, memory_watch.h) is loaded again in a fresh process
//   at most once a minute, and the second time stays down with a note under its own address.
// - Failed start: a page whose Media Source video failed before its first frame is loaded again
//   up to three times a minute, since the media engine's race that ends it may be lost again.
// - Hang: a page whose process has not answered for five seconds, while the page loads or within
//   a minute of its videos' last start, seek or wait, is loaded again in a fresh process, up to
//   three times before a page has loaded (hang_watchdog.cpp).

#include <webkit2/webkit2.h>

namespace tembrix::browser {

// Recovers the view's pages from crashes and from passing the memory ceiling.
void RecoverFromCrashes(WebKitWebView* view);

// A video of the view's page failed before its first frame.
void ReloadFailedStart(WebKitWebView* view);

// Watches the view for hangs for as long as it lives.
void WatchForHangs(WebKitWebView* view);

// The page's videos started, sought or waited for data: the page is watched for the next minute.
void WatchMediaActivity(WebKitWebView* view);

}  // namespace tembrix::browser
