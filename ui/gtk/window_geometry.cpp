// A window's geometry: the frame that GTK draws around it, placing it by its outer rectangle, the
// X server's echoes of the program's own changes told apart from the user's, and the states that
// the definition does not offer undone.

#include "ui/gtk/native_window.h"

#include <algorithm>

#include "ui/gtk/x11_window.h"

namespace tembrix::gtk {

// The frame that GTK draws around a titled window, known once the window is realised: the
// toplevel X window is larger than GTK's own size by the frame on each side and the title bar.
void NativeWindow::measureFrame() {
  if (!header_) return;
  int width = 0, height = 0;
  window_->get_size(width, height);
  frame_ = std::max(0, (window_->get_window()->get_width() - width) / 2);
}

int NativeWindow::headerHeight() const {
  if (!header_) return 0;
  int minimum = 0, natural = 0;
  header_->get_preferred_height(minimum, natural);
  return natural;
}

void NativeWindow::place(Rect outer, bool move) {
  const int header = headerHeight();
  int minimumWidth = 1;
  if (header_) {
    int natural = 0;
    header_->get_preferred_width(minimumWidth, natural);
  }
  const int contentWidth = std::max(minimumWidth, outer.width - 2 * frame_);
  const int contentHeight = std::max(1, outer.height - 2 * frame_ - header);
  if (!window_->get_resizable()) client_->set_size_request(contentWidth, contentHeight);
  window_->resize(contentWidth, contentHeight);
  if (move) window_->move(outer.left + frame_, outer.top + frame_);
  const Rect placed{outer.left, outer.top, contentWidth + 2 * frame_,
                    contentHeight + 2 * frame_ + header};
  if (shown() && placed != outer_) expectEcho();
  outer_ = placed;
}

// Where the X server has the toplevel now. Asked, not taken from the report: reports arrive
// late, and some (a window manager's) tell of a place that the window has already left.
Rect NativeWindow::serverRect() const {
  GdkWindow* toplevel = window_->get_window()->gobj();
  Rect now{};
  gdk_window_get_origin(toplevel, &now.left, &now.top);
  gdk_window_get_geometry(toplevel, nullptr, nullptr, &now.width, &now.height);
  return now;
}

// The X server reports every change of the toplevel. While our own changes are on their way
// the server may still show an older place, so nothing is news until it shows the last of
// them; after that a place that differs is the user's move or resize.
bool NativeWindow::onConfigure(GdkEventConfigure*) {
  reconcile();
  return false;
}

void NativeWindow::reconcile() {
  if (!shown()) return;
  const Rect now = serverRect();
  if (now == outer_) {
    echoesSent_.clear();
    fillsAreaSince_ = 0;
    return;
  }
  const gint64 oldest = g_get_monotonic_time() - kEchoLifetime;
  std::erase_if(echoesSent_, [oldest](gint64 sent) { return sent < oldest; });
  if (!echoesSent_.empty()) return;
  // Until the window is viewable its place is the window manager's to settle: a reparenting
  // manager maps it into a new frame at the screen's corner and shows that frame only once it
  // has put it in place. Only then does a place that differs tell of the user. Nor is a
  // maximise that the window refuses (onStateChanged) a resize of the user's; its size may come
  // before its state, so a size that fills the work area waits a moment for the state.
  GdkWindow* toplevel = window_->get_window()->gobj();
  if (!ViewableOnServer(toplevel)) return;
  if (!definition_.maximizeBox) {
    if (MaximisedOnServer(toplevel)) return;
    Gdk::Rectangle area;
    window_->get_display()->get_monitor_at_window(window_->get_window())->get_workarea(area);
    const gint64 nowTime = g_get_monotonic_time();
    if (now == Rect{area.get_x(), area.get_y(), area.get_width(), area.get_height()}) {
      if (!fillsAreaSince_) {
        fillsAreaSince_ = nowTime;
        Glib::signal_timeout().connect_once(sigc::mem_fun(*this, &NativeWindow::reconcile),
                                            kStateWait / 1000);
      }
      if (nowTime - fillsAreaSince_ < kStateWait) return;
    }
    fillsAreaSince_ = 0;
  }
  const Rect before = outer_;
  outer_ = now;
  events_.movedOrResizedByUser(before);
}

void NativeWindow::expectEcho() {
  echoesSent_.push_back(g_get_monotonic_time());
  // Should the server never show it, the place it keeps is taken once the echo is given up.
  Glib::signal_timeout().connect_once(sigc::mem_fun(*this, &NativeWindow::reconcile),
                                      kEchoLifetime / 1000 + 100);
}

// --- Window states ---

// A window manager may not honour the functions the window allows: a maximise or minimise
// that the definition does not offer is undone as soon as it arrives. An owned window comes and
// goes with its owner instead.
bool NativeWindow::onStateChanged(GdkEventWindowState* event) {
  const GdkWindowState now = event->new_window_state;
  if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) && !definition_.maximizeBox) {
    // GTK's own handler, which runs after this one, is not told of the refused maximise: a
    // window that GTK believes maximised has no frame, and a size it asks for before it hears
    // of the restore (a busy program reads the window manager's new size first) leaves the
    // frame out, 6 pixels short.
    event->changed_mask = GdkWindowState(event->changed_mask & ~GDK_WINDOW_STATE_MAXIMIZED);
    event->new_window_state = GdkWindowState(event->new_window_state & ~GDK_WINDOW_STATE_MAXIMIZED);
    // Back to exactly the size it had. The window manager puts back its place; a move asked of
    // GTK right then lands a frame's width off.
    expectEcho();
    if (now & GDK_WINDOW_STATE_MAXIMIZED) {
      window_->unmaximize();
    } else {
      place(outer_, false);
    }
  }
  if ((now & GDK_WINDOW_STATE_ICONIFIED) && !definition_.minimizeBox && !owned_) {
    window_->deiconify();
    return false;
  }
  if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
    minimised_ = now & GDK_WINDOW_STATE_ICONIFIED;
    events_.minimisedChanged(minimised_);
  }
  if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) {
    fullscreen_ = now & GDK_WINDOW_STATE_FULLSCREEN;
    events_.fullscreenChanged(fullscreen_);
  }
  return false;
}

}  // namespace tembrix::gtk
