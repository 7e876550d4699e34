#include "browser/screen_keeper.h"

#include <gdk/gdkx.h>

#include <set>
#include <string>

#include "browser/page_scripts.h"
#include "browser/screen_inhibition.h"

namespace tembrix::browser {
namespace {

// Each frame of a page tells its view when a video of its own starts or stops playing with sound
// (scripts/tell_audible_videos.js). The engine's "is-playing-audio" would not do: it stays true for
// a video muted while it plays, as site previews are.
constexpr char kWorld[] = "tembrix-screen";
constexpr char kMessages[] = "tembrixScreen";

// What keeping the screen on depends on, for one view (the view's data).
struct Watch {
  WebKitWebView* view;
  std::set<std::string> audibleFrames;  // the frames that play a video with sound now
  bool fullScreen = false;
  bool minimised = false;
  bool gone = false;
  bool keeping = false;
  GtkWidget* window = nullptr;  // the toplevel whose state is followed
  gulong windowStateHandler = 0;
};

constexpr char kWatch[] = "tembrix-screen-watch";
int keepingViews = 0;  // every view that wants the screen on; one inhibition serves them all

Watch& WatchOf(gpointer view) {
  return *static_cast<Watch*>(g_object_get_data(G_OBJECT(view), kWatch));
}

unsigned long XWindowOf(GtkWidget* window) {
  GdkWindow* shown = window ? gtk_widget_get_window(window) : nullptr;
  return shown && GDK_IS_X11_WINDOW(shown) ? gdk_x11_window_get_xid(shown) : 0;
}

void Update(Watch& watch) {
  const bool watched =
      !watch.gone && !watch.minimised && (!watch.audibleFrames.empty() || watch.fullScreen);
  if (watched == watch.keeping) return;
  watch.keeping = watched;
  keepingViews += watched ? 1 : -1;
  HoldScreenOn(keepingViews > 0, XWindowOf(watch.window));
}

gboolean WindowStateChanged(GtkWidget*, GdkEventWindowState* event, gpointer view) {
  Watch& watch = WatchOf(view);
  watch.minimised = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
  Update(watch);
  return FALSE;
}

void StopFollowingWindow(Watch& watch) {
  if (watch.windowStateHandler) g_signal_handler_disconnect(watch.window, watch.windowStateHandler);
  watch.window = nullptr;
  watch.windowStateHandler = 0;
}

// The view is put into its box before the box is in a window, and boxes may move: the window
// whose minimising counts is whichever holds the view now.
void FollowWindow(GtkWidget* view, GtkWidget*, gpointer) {
  Watch& watch = WatchOf(view);
  GtkWidget* window = gtk_widget_get_toplevel(view);
  if (!gtk_widget_is_toplevel(window)) window = nullptr;
  if (window == watch.window) return;
  StopFollowingWindow(watch);
  if (window) {
    watch.window = window;
    watch.windowStateHandler = g_signal_connect_object(
        window, "window-state-event", G_CALLBACK(WindowStateChanged), view, G_CONNECT_DEFAULT);
  }
  GdkWindow* shown = window ? gtk_widget_get_window(window) : nullptr;
  watch.minimised = shown && (gdk_window_get_state(shown) & GDK_WINDOW_STATE_ICONIFIED);
  Update(watch);
}

void HearFrame(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer view) {
  g_autofree gchar* said = jsc_value_to_string(webkit_javascript_result_get_js_value(message));
  const std::string text = said;
  const auto space = text.find(' ');
  if (space == std::string::npos) return;
  Watch& watch = WatchOf(view);
  if (text.substr(space + 1) == "on") {
    watch.audibleFrames.insert(text.substr(0, space));
  } else {
    watch.audibleFrames.erase(text.substr(0, space));
  }
  Update(watch);
}

void ListenToFrames(WebKitWebView* view) {
  AddPageScript(view, "tell_audible_videos.js", kWorld);
  WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler_in_world(scripts, kMessages, kWorld);
  g_autofree gchar* signal = g_strconcat("script-message-received::", kMessages, nullptr);
  g_signal_connect_object(scripts, signal, G_CALLBACK(HearFrame), view, G_CONNECT_DEFAULT);
}

gboolean FullScreenChanged(WebKitWebView* view, gpointer entering) {
  Watch& watch = WatchOf(view);
  watch.fullScreen = GPOINTER_TO_INT(entering);
  Update(watch);
  return FALSE;  // the view goes on to full screen, or back, as it would
}

// The page's frames are gone, and cannot say so.
void ProcessEnded(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  Watch& watch = WatchOf(view);
  watch.audibleFrames.clear();
  watch.fullScreen = false;
  Update(watch);
}

// A new page: the frames of the one before have gone (each said so, unless its process was
// ended before it could).
void PageShown(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  Watch& watch = WatchOf(view);
  watch.audibleFrames.clear();
  Update(watch);
}

// A closed view lets go at once, not when its last reference goes.
void ViewGone(GtkWidget* view, gpointer) {
  Watch& watch = WatchOf(view);
  watch.gone = true;
  StopFollowingWindow(watch);
  Update(watch);
}

}  // namespace

void KeepScreenOnWhileWatched(WebKitWebView* view) {
  g_object_set_data_full(G_OBJECT(view), kWatch, new Watch{.view = view, .audibleFrames = {}},
                         [](gpointer watch) { delete static_cast<Watch*>(watch); });
  ListenToFrames(view);
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(FullScreenChanged), GINT_TO_POINTER(1));
  g_signal_connect(view, "leave-fullscreen", G_CALLBACK(FullScreenChanged), GINT_TO_POINTER(0));
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(ProcessEnded), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(PageShown), nullptr);
  g_signal_connect(view, "hierarchy-changed", G_CALLBACK(FollowWindow), nullptr);
  g_signal_connect(view, "destroy", G_CALLBACK(ViewGone), nullptr);
}

}  // namespace tembrix::browser
