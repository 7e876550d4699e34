#pragma once
// Test support: running the event loop, waiting for the program's windows on the X server, and
// acting as the user through the tests' own X connection (XTest input, window manager requests).

#include <gtk/gtk.h>

#include <chrono>
#include <functional>

#include "screen.h"
#include "toplevels.h"
#include "ui/definitions.h"

namespace tembrix::testing {

using namespace std::chrono_literals;

// Handles events for the given time.
void Pump(std::chrono::milliseconds time);
// Handles events until the condition holds; false when it did not within the time.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s);
// Runs the action from whichever event loop runs next, nested ones included.
void RunSoon(std::function<void()> action);

// Waits until the loaded window is on the screen.
bool WaitViewable(Window window);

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

}  // namespace tembrix::testing
