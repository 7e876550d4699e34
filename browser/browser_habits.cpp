#include "browser/browser_habits.h"

#include "browser/page_scripts.h"
#include "browser/view_state.h"

namespace tembrix::browser {
namespace {

void GoBack(WebKitWebView* view) {
  if (webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
}

void GoForward(WebKitWebView* view) {
  if (webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
}

// Backspace goes back or forward once the page says that no field for text has the focus.
void UnlessTyping(WebKitWebView* view, BrowserAction action) {
  static const std::string asked = PageScriptSource("focus_is_editable.js");
  struct Question {
    WebKitWebView* view;
    BrowserAction action;
  };
  g_object_ref(view);
  webkit_web_view_evaluate_javascript(
      view, asked.c_str(), -1, kProgramWorld, nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* question = static_cast<Question*>(data);
        JSCValue* answer =
            webkit_web_view_evaluate_javascript_finish(question->view, result, nullptr);
        // No answer (a page between documents, a crashed process): the key is left alone.
        if (answer && jsc_value_is_boolean(answer) && !jsc_value_to_boolean(answer)) {
          Act(question->view, question->action);
        }
        if (answer) g_object_unref(answer);
        g_object_unref(question->view);
        delete question;
      },
      new Question{view, action});
}

bool ActOnKey(WebKitWebView* view, const GdkEventKey* event, KeyTurn turn) {
  const BrowserAction action =
      ActionForKey(gdk_keyval_to_lower(event->keyval), ModifiersOf(event->state), turn);
  if (turn == KeyTurn::PageLeftIt && action != BrowserAction::None) {
    UnlessTyping(view, action);
    return true;
  }
  return Act(view, action);
}

// Before the page: the engine's own handler sends the key to the page. A key that the page
// leaves comes back through the same signal, to this handler again and then, past the engine's,
// to the one after it.
gboolean KeyBeforePage(GtkWidget* view, GdkEventKey* event, gpointer) {
  return ActOnKey(WEBKIT_WEB_VIEW(view), event, KeyTurn::BeforePage);
}

gboolean KeyPageLeft(GtkWidget* view, GdkEventKey* event, gpointer) {
  return ActOnKey(WEBKIT_WEB_VIEW(view), event, KeyTurn::PageLeftIt);
}

// The back and forward buttons are the box's, press and release alike, so the page never
// takes them for a click.
gboolean ButtonPressed(GtkWidget* view, GdkEventButton* event, gpointer) {
  const BrowserAction action = ActionForMouseButton(event->button);
  if (action == BrowserAction::None) return FALSE;
  if (event->type == GDK_BUTTON_PRESS) Act(WEBKIT_WEB_VIEW(view), action);
  return TRUE;
}

gboolean ButtonReleased(GtkWidget*, GdkEventButton* event, gpointer) {
  return ActionForMouseButton(event->button) != BrowserAction::None;
}

gboolean Scrolled(GtkWidget* view, GdkEventScroll* event, gpointer) {
  if (ModifiersOf(event->state) != kControl) return FALSE;
  PageZoom& zoom = ViewState::Of(WEBKIT_WEB_VIEW(view)).zoom();
  switch (event->direction) {
    case GDK_SCROLL_UP:
      zoom.in();
      return TRUE;
    case GDK_SCROLL_DOWN:
      zoom.out();
      return TRUE;
    case GDK_SCROLL_SMOOTH:
      zoom.wheel(-event->delta_y);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

unsigned ModifiersOf(guint state) {
  return ((state & GDK_SHIFT_MASK) ? kShift : 0) | ((state & GDK_CONTROL_MASK) ? kControl : 0) |
         ((state & GDK_MOD1_MASK) ? kAlt : 0);
}

void TeachBrowserHabits(WebKitWebView* view) {
  // No touchpad swipes for back and forward: with them the engine keeps a picture of the whole
  // view for every page left, 2.8 MiB a page at this box's size, up to 400 MiB.
  g_signal_connect(view, "key-press-event", G_CALLBACK(KeyBeforePage), nullptr);
  g_signal_connect_after(view, "key-press-event", G_CALLBACK(KeyPageLeft), nullptr);
  g_signal_connect(view, "button-press-event", G_CALLBACK(ButtonPressed), nullptr);
  g_signal_connect(view, "button-release-event", G_CALLBACK(ButtonReleased), nullptr);
  g_signal_connect(view, "scroll-event", G_CALLBACK(Scrolled), nullptr);
}

bool Act(WebKitWebView* view, BrowserAction action) {
  ViewState& state = ViewState::Of(view);
  switch (action) {
    case BrowserAction::None:
      return false;
    case BrowserAction::Back:
      GoBack(view);
      return true;
    case BrowserAction::Forward:
      GoForward(view);
      return true;
    case BrowserAction::Reload:
      webkit_web_view_reload(view);
      return true;
    case BrowserAction::ReloadPastCache:
      webkit_web_view_reload_bypass_cache(view);
      return true;
    case BrowserAction::ZoomIn:
      state.zoom().in();
      return true;
    case BrowserAction::ZoomOut:
      state.zoom().out();
      return true;
    case BrowserAction::ZoomReset:
      state.zoom().reset();
      return true;
    case BrowserAction::Find:
      state.findBar().open();
      return true;
    case BrowserAction::FindNext:
      state.findBar().next();
      return true;
    case BrowserAction::FindPrevious:
      state.findBar().previous();
      return true;
    case BrowserAction::CloseBar:
      if (!state.findBar().isOpen()) return false;
      state.findBar().close();
      return true;
  }
  return false;
}

void PageZoom::wheel(double notches) {
  notches_ += notches;
  while (notches_ >= 1) {
    in();
    notches_ -= 1;
  }
  while (notches_ <= -1) {
    out();
    notches_ += 1;
  }
}

void PageZoom::show(int percent) {
  percent_ = percent;
  webkit_web_view_set_zoom_level(view_, textZoom_ * percent / kUnzoomed);
}

}  // namespace tembrix::browser
