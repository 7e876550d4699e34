#include "browser/hang_watchdog.h"

#include <utility>

namespace tembrix::browser {
namespace {

// The question is a message to the page that nothing in the page's process handles: the page's
// main thread answers it as unhandled, which it can only do while it still runs. A script run
// in the page would do as well, but the engine runs it as if the user had acted and takes the
// page's user activation with it: a click held for a second on a player's full-screen button
// came to the page without the activation that full screen asks for.
constexpr char kQuestion[] = "tembrix-are-you-there";

}  // namespace

// Any answer, an error too, comes from a process that still runs. The question holds the view,
// and so its watchdog, until it is answered or cancelled.
void Watchdog::PageAnswered(GObject* view, GAsyncResult* result, gpointer self) {
  if (WebKitUserMessage* answer =
          webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
    g_object_unref(answer);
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
      webkit_web_view_send_message_to_page(watchdog->view_,
                                           webkit_user_message_new(kQuestion, nullptr),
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
