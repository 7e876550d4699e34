#pragma once
// The find bar: a strip over the top right of the page, not a dialog, with the text looked for,
// how many times the page holds it, and buttons for the previous and next match and to close.
// It finds as the user types; Enter and F3 go to the next match, with Shift to the previous one;
// Esc closes it and gives the page the focus back. The browser box's other keys work in it too.

#include <webkit2/webkit2.h>

#include <string>

namespace tembrix::browser {

class FindBar {
 public:
  // Lies over the view in `frame`, hidden.
  FindBar(WebKitWebView* view, GtkOverlay* frame);

  // Shows the bar, its text selected, with the focus.
  void open();
  // Hides the bar and the matches' highlight; the page takes the focus.
  void close();
  bool isOpen() const;
  // The next or previous match of the text; with no text yet, the bar opens for one.
  void next();
  void previous();

 private:
  static gboolean KeyPressed(GtkWidget* entry, GdkEventKey* event, gpointer self);
  static void TextChanged(GtkEditable* entry, gpointer self);
  static void Counted(WebKitFindController* finder, guint count, gpointer self);
  void search();

  WebKitWebView* view_;
  WebKitFindController* finder_;
  GtkWidget* bar_;
  GtkWidget* entry_;
  GtkWidget* count_;
};

}  // namespace tembrix::browser
