#pragma once
// Test support: running the event loop, finding the program's windows in GTK and on the X
// server, and acting as the user through an X connection of the test's own (XTest input,
// window manager requests, reading the screen).

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>

#include "ui/definitions.h"

namespace tembrix::testing {

using namespace std::chrono_literals;

// Handles events for the given time.
void Pump(std::chrono::milliseconds time);
// Handles events until the condition holds; false when it did not within the time.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s);
// Runs the action from whichever event loop runs next, nested ones included.
void RunSoon(std::function<void()> action);

struct ScreenRect {
  int left, top, width, height;
  bool operator==(const ScreenRect&) const = default;
};

// The GTK toplevel of a loaded window, or null.
GtkWindow* ToplevelOf(Window window);
unsigned long XidOf(GtkWidget* toplevel);
unsigned long XidOf(Window window);
// The toplevel X window's rectangle as the X server has it.
ScreenRect ServerRect(unsigned long xid);
bool Viewable(unsigned long xid);
// Waits until the loaded window is on the screen.
bool WaitViewable(Window window);

// The centre of a widget on the screen.
void ScreenCentre(GtkWidget* widget, int& x, int& y);

// XTest input, as from the keyboard and mouse.
void Click(int x, int y);
void ClickWidget(GtkWidget* widget);
void PressKey(unsigned keysym, unsigned modifierKeysym = 0);
// A window manager's close request (WM_DELETE_WINDOW).
void SendDeleteRequest(unsigned long xid);
// A move or resize of the toplevel by someone else than the program, as a window manager
// does it for the user.
void MoveBy(unsigned long xid, int left, int top);
void ResizeBy(unsigned long xid, int width, int height);

// Pixels of a screen rectangle that are clearly red, read through a new X connection (so from
// any thread).
int RedPixels(ScreenRect rect);

}  // namespace tembrix::testing
