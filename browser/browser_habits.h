#pragma once
// What the browser box does as browsers do, beyond showing pages: the keys of its table
// (key_bindings.h) while the focus is in it, the mouse's back and forward buttons (which never
// click what lies under the pointer) and Ctrl with the wheel to zoom. Pages keep their own keys:
// a key of the table is the box's before the page sees it, Backspace only once the page has left
// it and outside a text field.

#include <webkit2/webkit2.h>

#include "browser/key_bindings.h"
#include "browser/zoom_steps.h"

namespace tembrix::browser {

// Teaches a new view the habits.
void TeachBrowserHabits(WebKitWebView* view);

// Does what the action asks of the view; false when it asks nothing now (CloseBar without an
// open find bar), so the key goes on to the page and the window.
bool Act(WebKitWebView* view, BrowserAction action);

// The modifiers of a key or button event, as the key table tells them apart.
unsigned ModifiersOf(guint state);

// The page's zoom, in the steps of zoom_steps.h on the box's own text size.
class PageZoom {
 public:
  PageZoom(WebKitWebView* view, double textZoom) : view_(view), textZoom_(textZoom) {}
  void in() { show(ZoomedIn(percent_)); }
  void out() { show(ZoomedOut(percent_)); }
  void reset() { show(kUnzoomed); }
  // A touchpad's wheel comes in fractions of a notch: a step for each whole notch.
  void wheel(double notches);

 private:
  void show(int percent);

  WebKitWebView* view_;
  double textZoom_;
  int percent_ = kUnzoomed;
  double notches_ = 0;
};

}  // namespace tembrix::browser
