#pragma once
// The screen stays on while the user watches a view: while its page plays sound (a video with
// sound; a muted preview does not count) or shows full screen, and its window is not minimised.
// It lets go at once when that ends: a pause, the video's end, a mute, the page left, the window
// minimised or closed, the page's process gone (screen_inhibition.h says how it holds).

#include <webkit2/webkit2.h>

#include <set>
#include <string>

namespace tembrix::browser {

// What keeping the screen on depends on, for one view.
class ScreenKeeper {
 public:
  // Listens to the frames of the view's pages and follows the window that holds the view.
  explicit ScreenKeeper(WebKitWebView* view);
  ScreenKeeper(const ScreenKeeper&) = delete;
  ScreenKeeper& operator=(const ScreenKeeper&) = delete;

  // A new page: the frames of the one before have gone (each said so, unless its process was
  // ended before it could).
  void pageShown();
  // The page's frames are gone, and cannot say so.
  void processEnded();
  // A closed view lets go at once, not when its last reference goes.
  void viewGone();

 private:
  static void HearFrame(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self);
  static gboolean EnteredFullScreen(WebKitWebView*, gpointer self);
  static gboolean LeftFullScreen(WebKitWebView*, gpointer self);
  static void FollowWindow(GtkWidget* view, GtkWidget*, gpointer self);
  static gboolean WindowStateChanged(GtkWidget*, GdkEventWindowState* event, gpointer self);
  void fullScreenChanged(bool fullScreen);
  void stopFollowingWindow();
  void update();

  std::set<std::string> audibleFrames_;  // the frames that play a video with sound now
  bool fullScreen_ = false;
  bool minimised_ = false;
  bool gone_ = false;
  bool keeping_ = false;
  GtkWidget* window_ = nullptr;  // the toplevel whose state is followed
  gulong windowStateHandler_ = 0;
};

}  // namespace tembrix::browser
