#pragma once
// A real GTK window built from a window definition: title bar and frame drawn by the program
// (a header bar with only the buttons the definition allows), controls placed at their pixels,
// stacked and focused in the definition's orders, coloured and lettered as it says.
//
// Geometry is spoken as the outer rectangle (frame and title bar included) in screen pixels,
// the toplevel X window as the X server has it; this class converts to GTK's own terms
// (window_geometry.cpp).

#include <gtkmm.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ui/definitions.h"

namespace tembrix::gtk {

// The program's own title bar on a window or message box: the title and the buttons that the
// layout names (GTK's decoration layout, after the colon).
void SetUpTitleBar(Gtk::Window& window, Gtk::HeaderBar& header, const std::string& title,
                   const std::string& buttons);

class BrowserBox;

struct Rect {
  int left, top, width, height;
  bool operator==(const Rect&) const = default;
};

// What the window tells the platform; every callback runs on the event loop's thread.
struct NativeEvents {
  std::function<void(const std::string& control)> clicked;
  std::function<void()> closeRequested;
  std::function<void(Rect before)> movedOrResizedByUser;
  std::function<void()> helpRequested;
  std::function<void(bool)> fullscreenChanged;
  std::function<void(bool)> minimisedChanged;
};

class NativeWindow : public sigc::trackable {
 public:
  // Creates the window hidden, with its controls, at the given outer rectangle.
  NativeWindow(const WindowDefinition& definition, Rect outer, Gtk::Window* owner,
               NativeEvents events);
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  Gtk::Window& window() { return *window_; }
  Gtk::Widget* control(std::string_view name);
  const ControlDefinition* controlDefinition(std::string_view name) const;
  // The control of that name if it is a browser box, else nothing.
  BrowserBox* browserBox(std::string_view name);

  // The outer rectangle: what the program last placed, or where the user has taken it.
  Rect outer() const { return outer_; }
  // Moves (unless told not to) and resizes; outer() then gives the rectangle the window really
  // takes (GTK keeps a minimum size).
  void place(Rect outer, bool move = true);

  // Moves and resizes a control; a browser box keeps the whole screen while in full screen.
  void placeControl(std::string_view name, Rect rect);

  bool shown() const;
  void show();
  void hide();
  void present();
  bool minimised() const { return minimised_; }
  bool fullscreen() const { return fullscreen_; }
  void restore();
  void setEnabled(bool enabled);

  // The window's title (no control name) or a control's caption.
  std::string caption(std::string_view control);
  // Sets a caption; a transparent label is repainted on the screen before this returns.
  void setCaption(std::string_view control, const std::string& text);

 private:
  void buildFrame();
  void allowOnlyDefinedFunctions();
  void applyFocusOrder();
  void measureFrame();
  int headerHeight() const;
  Rect serverRect() const;
  void expectEcho();
  void reconcile();
  bool onConfigure(GdkEventConfigure* event);
  bool onKeyPress(GdkEventKey* event);
  bool onKeyPressUnhandled(GdkEventKey* event);
  bool onStateChanged(GdkEventWindowState* event);

  const WindowDefinition definition_;  // as it was when the load began
  NativeEvents events_;
  std::unique_ptr<Gtk::Window> window_;
  Gtk::HeaderBar* header_ = nullptr;
  Gtk::Layout* client_ = nullptr;
  std::map<std::string, Gtk::Widget*, std::less<>> controls_;
  int frame_ = 0;  // width of the frame on each side
  Rect outer_{};
  // Our own changes that the X server has yet to show; one it never shows (a window manager
  // kept the window elsewhere) is given up after a second.
  static constexpr gint64 kEchoLifetime = G_USEC_PER_SEC;
  std::deque<gint64> echoesSent_;
  // When the server first showed the window filling the work area, unmaximised (monotonic).
  static constexpr gint64 kStateWait = G_USEC_PER_SEC / 4;
  gint64 fillsAreaSince_ = 0;
  bool owned_ = false;
  bool minimised_ = false;
  bool fullscreen_ = false;
};

}  // namespace tembrix::gtk
