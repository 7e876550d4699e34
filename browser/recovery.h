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
//   three times before a page has loaded (hang_watchdog.h).

#include <webkit2/webkit2.h>

#include "browser/recovery_rules.h"

namespace tembrix::browser {

// The recoveries of one view's pages, set off by the view's events (view_state.h).
class Recovery {
 public:
  explicit Recovery(WebKitWebView* view) : view_(view) {}

  // The page's process has ended: a crash, the memory ceiling, or the program's own doing.
  void processEnded(WebKitWebProcessTerminationReason reason);
  // A page has loaded: a crash from now on is a new one.
  void pageLoaded() { reloadedAfterCrash_ = false; }
  // A video of the page failed before its first frame.
  void failedStart();

 private:
  void recoverFromMemoryLimit();

  WebKitWebView* view_;
  bool reloadedAfterCrash_ = false;  // from the reload after a crash until a page has loaded
  ReloadBudget memoryReloads_{1};    // a page that leaks that fast stays down
  ReloadBudget failedStartReloads_{3};
};

}  // namespace tembrix::browser
