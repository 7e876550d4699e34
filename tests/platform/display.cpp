/*
 * Polls the GLib main context so that a test can wait without blocking, and plays the user through
 * a separate X connection. The input and window requests end in a shared flush, which lets this
 * process handle the resulting events before the call returns. Tests can therefore check the
 * effect straight after a click, key press, close request, move or resize.
 */
#include "display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tembrix::testing {
namespace {

// XSync returns once the server has processed the requests. Their events reach GTK on its own
// connection, so the pumping is needed to have them handled.
void Flush() {
  XSync(TestConnection(), False);
  Pump(50ms);
}

}  // namespace

void Pump(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    // The iteration never blocks, so the deadline is noticed even when no event comes. The sleep
    // applies only when nothing was dispatched.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
}

bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the clock, so one that already holds succeeds even with a zero
  // timeout.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

void RunSoon(std::function<void()> action) {
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 10,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(action)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool WaitViewable(Window window) {
  // The extra 100 ms are spent only after success; the comma expression then yields true.
  return PumpUntil([window] { return Viewable(XidOf(window)); }) && (Pump(100ms), true);
}

void Click(int x, int y) {
  Display* x11 = TestConnection();
  // Enter from elsewhere, so that the widget below sees the pointer come in.
  XTestFakeMotionEvent(x11, -1, x + 40, y + 40, CurrentTime);
  Flush();
  XTestFakeMotionEvent(x11, -1, x, y, CurrentTime);
  Flush();
  XTestFakeButtonEvent(x11, 1, True, CurrentTime);
  XTestFakeButtonEvent(x11, 1, False, CurrentTime);
  Flush();
}

void ClickWidget(GtkWidget* widget) {
  const ScreenRect rect = OnScreen(widget);
  Click(rect.left + rect.width / 2, rect.top + rect.height / 2);
}

void PressKey(unsigned keysym, unsigned modifierKeysym) {
  Display* x11 = TestConnection();
  const KeyCode modifier = modifierKeysym ? XKeysymToKeycode(x11, modifierKeysym) : 0;
  const KeyCode key = XKeysymToKeycode(x11, keysym);
  if (modifier) XTestFakeKeyEvent(x11, modifier, True, CurrentTime);
  XTestFakeKeyEvent(x11, key, True, CurrentTime);
  XTestFakeKeyEvent(x11, key, False, CurrentTime);
  if (modifier) XTestFakeKeyEvent(x11, modifier, False, CurrentTime);
  Flush();
}

void SendDeleteRequest(unsigned long xid) {
  Display* x11 = TestConnection();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = XInternAtom(x11, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x11, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask, the server sends the event to the client that created the window.
  XSendEvent(x11, xid, False, NoEventMask, &event);
  Flush();
}

void MoveBy(unsigned long xid, int left, int top) {
  XMoveWindow(TestConnection(), xid, left, top);
  Flush();
}

void ResizeBy(unsigned long xid, int width, int height) {
  XResizeWindow(TestConnection(), xid, static_cast<unsigned>(width), static_cast<unsigned>(height));
  Flush();
}

}  // namespace tembrix::testing
