#include "browser/screen_keeper.h"

#include <gdk/gdkx.h>

#include "browser/page_scripts.h"
#include "browser/screen_inhibition.h"

namespace tembrix::browser {
namespace {

// Each frame of a page tells its view when a video of its own starts or stops playing with sound
// (scripts/tell_audible_videos.js). The engine's "is-playing-audio" would not do: it stays true for
// a video muted while it plays, as site previews are.
constexpr char kWorld[] = "tembrix-screen";
constexpr char kMessages[] = "tembrixScreen";

int keepingViews = 0;  // every view that wants the screen on; one inhibition serves them all

unsigned long XWindowOf(GtkWidget* window) {
  GdkWindow* shown = window ? gtk_widget_get_window(window) : nullptr;
  return shown && GDK_IS_X11_WINDOW(shown) ? gdk_x11_window_get_xid(shown) : 0;
}

}  // namespace

ScreenKeeper::ScreenKeeper(WebKitWebView* view) {
  AddPageScript(view, "tell_audible_videos.js", kWorld);
  WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler_in_world(scripts, kMessages, kWorld);
  g_autofree gchar* signal = g_strconcat("script-message-received::", kMessages, nullptr);
  // The keeper lives as long as the view, longer than the view's own content manager.
  g_signal_connect(scripts, signal, G_CALLBACK(HearFrame), this);
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(EnteredFullScreen), this);
  g_signal_connect(view, "leave-fullscreen", G_CALLBACK(LeftFullScreen), this);
  g_signal_connect(view, "hierarchy-changed", G_CALLBACK(FollowWindow), this);
}

void ScreenKeeper::update() {
  const bool watched = !gone_ && !minimised_ && (!audibleFrames_.empty() || fullScreen_);
  if (watched == keeping_) return;
  keeping_ = watched;
  keepingViews += watched ? 1 : -1;
  HoldScreenOn(keepingViews > 0, XWindowOf(window_));
}

gboolean ScreenKeeper::WindowStateChanged(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  ScreenKeeper& keeper = *static_cast<ScreenKeeper*>(self);
  keeper.minimised_ = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
  keeper.update();
  return FALSE;
}

void ScreenKeeper::stopFollowingWindow() {
  if (windowStateHandler_) g_signal_handler_disconnect(window_, windowStateHandler_);
  window_ = nullptr;
  windowStateHandler_ = 0;
}

// The view is put into its box before the box is in a window, and boxes may move: the window
// whose minimising counts is whichever holds the view now.
void ScreenKeeper::FollowWindow(GtkWidget* view, GtkWidget*, gpointer self) {
  ScreenKeeper& keeper = *static_cast<ScreenKeeper*>(self);
  GtkWidget* window = gtk_widget_get_toplevel(view);
  if (!gtk_widget_is_toplevel(window)) window = nullptr;
  if (window == keeper.window_) return;
  keeper.stopFollowingWindow();
  if (window) {
    keeper.window_ = window;
    // Disconnected when the view leaves the window or goes (stopFollowingWindow), which comes
    // before the window's own end.
    keeper.windowStateHandler_ =
        g_signal_connect(window, "window-state-event", G_CALLBACK(WindowStateChanged), self);
  }
  GdkWindow* shown = window ? gtk_widget_get_window(window) : nullptr;
  keeper.minimised_ = shown && (gdk_window_get_state(shown) & GDK_WINDOW_STATE_ICONIFIED);
  keeper.update();
}

void ScreenKeeper::HearFrame(WebKitUserContentManager*, WebKitJavascriptResult* message,
                             gpointer self) {
  g_autofree gchar* said = jsc_value_to_string(webkit_javascript_result_get_js_value(message));
  const std::string text = said;
  const auto space = text.find(' ');
  if (space == std::string::npos) return;
  ScreenKeeper& keeper = *static_cast<ScreenKeeper*>(self);
  if (text.substr(space + 1) == "on") {
    keeper.audibleFrames_.insert(text.substr(0, space));
  } else {
    keeper.audibleFrames_.erase(text.substr(0, space));
  }
  keeper.update();
}

// The view goes on to full screen, or back, as it would.
gboolean ScreenKeeper::EnteredFullScreen(WebKitWebView*, gpointer self) {
  static_cast<ScreenKeeper*>(self)->fullScreenChanged(true);
  return FALSE;
}

gboolean ScreenKeeper::LeftFullScreen(WebKitWebView*, gpointer self) {
  static_cast<ScreenKeeper*>(self)->fullScreenChanged(false);
  return FALSE;
}

void ScreenKeeper::fullScreenChanged(bool fullScreen) {
  fullScreen_ = fullScreen;
  update();
}

void ScreenKeeper::processEnded() {
  audibleFrames_.clear();
  fullScreen_ = false;
  update();
}

void ScreenKeeper::pageShown() {
  audibleFrames_.clear();
  update();
}

void ScreenKeeper::viewGone() {
  gone_ = true;
  stopFollowingWindow();
  update();
}

}  // namespace tembrix::browser
