#pragma once
// A page whose web process has stopped answering is loaded again in a fresh process. The media
// engine can deadlock a page's main thread when a player seeks while the decoders for its streams
// are still being set up, often before the page has finished loading; such a page never runs
// another line, so nothing inside it can get it going. The rule of when to ask and when a page is
// hung is HangRule (recovery_rules.h); the watchdog asks the page and acts on the answer.

#include <webkit2/webkit2.h>

#include "browser/recovery_rules.h"

namespace tembrix::browser {

class Watchdog {
 public:
  explicit Watchdog(WebKitWebView* view) : view_(view) {}
  ~Watchdog() { stop(); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  void loadStarted();
  void loadFinished() { rule_.loadFinished(); }
  // The page's videos started, sought or waited for data: the page is watched for the next minute.
  void mediaActive();
  void answered() { rule_.answered(); }
  // The view is going: no more questions, and the one in flight is cancelled.
  void stop();

 private:
  static gboolean Tick(gpointer self);
  static void PageAnswered(GObject* view, GAsyncResult* result, gpointer self);
  void watch();

  WebKitWebView* view_;
  HangRule rule_;
  guint timer_ = 0;  // runs only while watching, or while a question is unanswered
  GCancellable* cancellable_ = nullptr;
  bool stopped_ = false;
};

}  // namespace tembrix::browser
