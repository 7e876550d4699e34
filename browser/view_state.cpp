#include "browser/view_state.h"

#include <malloc.h>

#include <utility>

#include "browser/memory_watch.h"

namespace tembrix::browser {
namespace {

constexpr char kViewState[] = "tembrix-view-state";

// Start-up is over once the first page the user asked for has loaded: fonts, styles, the
// engine, its context and the filters are in place, and much of what getting there took is free
// again. The free pages then go back to the system rather than stay with the process for its run
// (about 3 MiB of the UI process's heap).
void TrimAfterFirstPage() {
  static bool trimmed = false;
  if (std::exchange(trimmed, true)) return;
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer) -> gboolean {
        malloc_trim(0);
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

}  // namespace

ViewState::ViewState(WebKitWebView* view, GtkOverlay* frame, double textZoom)
    : recovery_(view),
      watchdog_(view),
      screen_(view),
      zoom_(view, textZoom),
      findBar_(view, frame),
      notice_(frame) {}

ViewState& ViewState::Attach(WebKitWebView* view, GtkOverlay* frame, double textZoom) {
  auto* state = new ViewState(view, frame, textZoom);
  g_object_set_data_full(G_OBJECT(view), kViewState, state,
                         [](gpointer gone) { delete static_cast<ViewState*>(gone); });
  g_signal_connect(view, "load-changed", G_CALLBACK(LoadChanged), state);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(ProcessEnded), state);
  g_signal_connect(view, "destroy", G_CALLBACK(Destroyed), state);
  return *state;
}

ViewState& ViewState::Of(WebKitWebView* view) {
  return *static_cast<ViewState*>(g_object_get_data(G_OBJECT(view), kViewState));
}

void ViewState::arrived() {
  if (--awaited_ > 0 || !ready_) return;
  std::exchange(ready_, nullptr)(readyData_);
}

void ViewState::warmingUp() {
  await();
  warmingUp_ = true;
}

void ViewState::whenReady(void (*ready)(void* data), void* data) {
  if (awaited_ == 0) return ready(data);
  ready_ = ready;
  readyData_ = data;
}

void ViewState::LoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto& state = *static_cast<ViewState*>(self);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      state.watchdog_.loadStarted();
      break;
    case WEBKIT_LOAD_COMMITTED:
      state.screen_.pageShown();
      break;
    case WEBKIT_LOAD_FINISHED:
      state.recovery_.pageLoaded();
      state.watchdog_.loadFinished();
      // The blank page's end is the web process's start, not a page the user asked for.
      if (std::exchange(state.warmingUp_, false)) {
        state.arrived();
      } else {
        TrimAfterFirstPage();
      }
      break;
    default:
      break;
  }
  // The page may have moved to another process with any step of a load.
  ListWebProcessesAnew();
}

void ViewState::ProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                             gpointer self) {
  auto& state = *static_cast<ViewState*>(self);
  state.screen_.processEnded();
  state.recovery_.processEnded(reason);
  ListWebProcessesAnew();
}

// A view that goes stops being watched at once, not when its last reference goes.
void ViewState::Destroyed(GtkWidget*, gpointer self) {
  auto& state = *static_cast<ViewState*>(self);
  state.ready_ = nullptr;
  state.watchdog_.stop();
  state.screen_.viewGone();
}

void ReloadFailedStart(WebKitWebView* view) {
  ViewState::Of(view).recovery().failedStart();
}

void WatchMediaActivity(WebKitWebView* view) {
  ViewState::Of(view).watchdog().mediaActive();
}

}  // namespace tembrix::browser
