#pragma once
// Everything the browser keeps about one view, in one object that the view owns: what its first
// address waits for, the recoveries of its pages (recovery.h), its hang watchdog
// (hang_watchdog.h), its screen keeper (screen_keeper.h), and what it keeps as a browser: its
// zoom (browser_habits.h), its find bar (find_bar.h), the user's navigations and the notice of
// downloads (downloads.h). The view's page events come here, each handled in one place, in the
// order of its steps.
//
// A view's first address waits for what must come before it: the blank page that starts the web
// process ahead of it (a load started on top of that page can be overtaken by it, leaving the box
// blank), and the content filters, so that the first page has its ads blocked too. It waits for
// filters loaded from the store (milliseconds), not for a compile: that takes seconds, and comes
// only after the lists have changed. The address itself waits in the view's slot (view_slot.h),
// which this tells when the view is ready.

#include <webkit2/webkit2.h>

#include "browser/browser_habits.h"
#include "browser/downloads.h"
#include "browser/find_bar.h"
#include "browser/hang_watchdog.h"
#include "browser/recovery.h"
#include "browser/screen_keeper.h"

namespace tembrix::browser {

class ViewState {
 public:
  // Made once for a new view in its frame (the overlay that holds it, where its bars lie over
  // the page), which owns it from then on. `textZoom` is the box's own text size.
  static ViewState& Attach(WebKitWebView* view, GtkOverlay* frame, double textZoom);
  static ViewState& Of(WebKitWebView* view);

  // One more thing that the first address waits for, and one of them come.
  void await() { ++awaited_; }
  void arrived();
  // The blank page that starts the web process is on its way; awaited until it has loaded.
  void warmingUp();
  // Calls `ready` once nothing is awaited any more: at once, or when the last of it comes.
  // Never once the view is destroyed.
  void whenReady(void (*ready)(void* data), void* data);

  Recovery& recovery() { return recovery_; }
  Watchdog& watchdog() { return watchdog_; }
  ScreenKeeper& screen() { return screen_; }
  PageZoom& zoom() { return zoom_; }
  FindBar& findBar() { return findBar_; }
  UserNavigations& navigations() { return navigations_; }
  DownloadNotice& notice() { return notice_; }

 private:
  ViewState(WebKitWebView* view, GtkOverlay* frame, double textZoom);
  static void LoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void ProcessEnded(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                           gpointer self);
  static void Destroyed(GtkWidget* view, gpointer self);

  int awaited_ = 0;
  bool warmingUp_ = false;
  void (*ready_)(void* data) = nullptr;
  void* readyData_ = nullptr;
  Recovery recovery_;
  Watchdog watchdog_;
  ScreenKeeper screen_;
  PageZoom zoom_;
  FindBar findBar_;
  UserNavigations navigations_;
  DownloadNotice notice_;
};

// For the page scripts' messages (media.h): a video of the view's page failed before its first
// frame.
void ReloadFailedStart(WebKitWebView* view);

// For the page scripts' messages: the page's videos started, sought or waited for data, so the
// page is watched for hangs for the next minute.
void WatchMediaActivity(WebKitWebView* view);

}  // namespace tembrix::browser
