#include "browser/hang_watchdog.h"

#include <utility>

#include "browser/page_scripts.h"

namespace tembrix::browser {

// Any answer, an error too, comes from a process that still runs. The question holds the view,
// and so its watchdog, until it is answered or cancelled.
void Watchdog::PageAnswered(GObject* view, GAsyncResult* result, gpointer self) {
  if (JSCValue* value =
          webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
    g_object_unref(value);
  }
  static_cast<Watchdog*>(self)->answered();
}

void Watchdog::loadStarted() {
  rule_.loadStarted();
  watch();
}

void Watchdog::mediaActive() {
  rule_.mediaActive(g_get_monotonic_time());
  watch();
}

void Watchdog::stop() {
  stopped_ = true;
  if (timer_) g_source_remove(std::exchange(timer_, 0));
  if (cancellable_) {
    g_cancellable_cancel(cancellable_);
    g_clear_object(&cancellable_);
  }
}

void Watchdog::watch() {
  if (stopped_) return;
  if (!cancellable_) cancellable_ = g_cancellable_new();
  if (!timer_) timer_ = g_timeout_add_seconds(1, Tick, this);
}

gboolean Watchdog::Tick(gpointer self) {
  auto* watchdog = static_cast<Watchdog*>(self);
  switch (watchdog->rule_.tick(g_get_monotonic_time())) {
    case HangRule::Tick::Ask:
      webkit_web_view_evaluate_javascript(watchdog->view_, "0", -1, kProgramWorld, nullptr,
                                          watchdog->cancellable_, PageAnswered, watchdog);
      return G_SOURCE_CONTINUE;
    case HangRule::Tick::ReloadHungPage:
      webkit_web_view_terminate_web_process(watchdog->view_);
      webkit_web_view_reload(watchdog->view_);
      return G_SOURCE_CONTINUE;
    case HangRule::Tick::Wait:
      return G_SOURCE_CONTINUE;
    case HangRule::Tick::Stop:
      watchdog->timer_ = 0;
      return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace tembrix::browser
