#include "display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

#include <memory>

namespace tembrix::testing {
namespace {

// The test's own connection, as another client of the X server is.
Display* X() {
  static Display* display = XOpenDisplay(nullptr);
  return display;
}


void Flush() {
  XSync(X(), False);
  Pump(50ms);
}

}  // namespace

void Pump(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
}

bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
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

GtkWindow* ToplevelOf(Window window) {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = toplevels; item; item = item->next) {
    GtkWidget* widget = GTK_WIDGET(item->data);
    // A destroyed window is hidden at once and freed a little later: a shown one is preferred.
    if (gtk_style_context_has_class(gtk_widget_get_style_context(widget), StyleClass(window)) &&
        gtk_widget_get_realized(widget) && (!found || gtk_widget_get_visible(widget))) {
      found = GTK_WINDOW(widget);
    }
  }
  g_list_free(toplevels);
  return found;
}

unsigned long XidOf(GtkWidget* toplevel) {
  GdkWindow* window = toplevel ? gtk_widget_get_window(toplevel) : nullptr;
  return window ? gdk_x11_window_get_xid(window) : 0;
}

unsigned long XidOf(Window window) {
  return XidOf(GTK_WIDGET(ToplevelOf(window)));
}

ScreenRect ServerRect(unsigned long xid) {
  ::Window root = 0, child = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  XSync(X(), False);
  XGetGeometry(X(), xid, &root, &x, &y, &width, &height, &border, &depth);
  XTranslateCoordinates(X(), xid, root, 0, 0, &x, &y, &child);
  return {x, y, static_cast<int>(width), static_cast<int>(height)};
}

bool Viewable(unsigned long xid) {
  XWindowAttributes attributes{};
  return xid && XGetWindowAttributes(X(), xid, &attributes) && attributes.map_state == IsViewable;
}

bool WaitViewable(Window window) {
  return PumpUntil([window] { return Viewable(XidOf(window)); }) && (Pump(100ms), true);
}

void ScreenCentre(GtkWidget* widget, int& x, int& y) {
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  GdkWindow* window = gtk_widget_get_window(widget);
  // A widget with a window of its own is placed at its window's origin.
  if (gtk_widget_get_has_window(widget)) allocation.x = allocation.y = 0;
  gdk_window_get_root_coords(window, allocation.x + allocation.width / 2,
                             allocation.y + allocation.height / 2, &x, &y);
}

void Click(int x, int y) {
  // Enter from elsewhere, so that the widget below sees the pointer come in.
  XTestFakeMotionEvent(X(), -1, x + 40, y + 40, CurrentTime);
  Flush();
  XTestFakeMotionEvent(X(), -1, x, y, CurrentTime);
  Flush();
  XTestFakeButtonEvent(X(), 1, True, CurrentTime);
  XTestFakeButtonEvent(X(), 1, False, CurrentTime);
  Flush();
}

void ClickWidget(GtkWidget* widget) {
  int x = 0, y = 0;
  ScreenCentre(widget, x, y);
  Click(x, y);
}

void PressKey(unsigned keysym, unsigned modifierKeysym) {
  const KeyCode modifier = modifierKeysym ? XKeysymToKeycode(X(), modifierKeysym) : 0;
  const KeyCode key = XKeysymToKeycode(X(), keysym);
  if (modifier) XTestFakeKeyEvent(X(), modifier, True, CurrentTime);
  XTestFakeKeyEvent(X(), key, True, CurrentTime);
  XTestFakeKeyEvent(X(), key, False, CurrentTime);
  if (modifier) XTestFakeKeyEvent(X(), modifier, False, CurrentTime);
  Flush();
}

void SendDeleteRequest(unsigned long xid) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = XInternAtom(X(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(X(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(X(), xid, False, NoEventMask, &event);
  Flush();
}

void MoveBy(unsigned long xid, int left, int top) {
  XMoveWindow(X(), xid, left, top);
  Flush();
}

void ResizeBy(unsigned long xid, int width, int height) {
  XResizeWindow(X(), xid, width, height);
  Flush();
}

int RedPixels(ScreenRect rect) {
  std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) return -1;
  XImage* image = XGetImage(display.get(), DefaultRootWindow(display.get()), rect.left, rect.top,
                            rect.width, rect.height, AllPlanes, ZPixmap);
  if (!image) return -1;
  int red = 0;
  for (int y = 0; y < rect.height; ++y) {
    for (int x = 0; x < rect.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const unsigned r = (pixel & image->red_mask) >> 16, g = (pixel & image->green_mask) >> 8,
                     b = pixel & image->blue_mask;
      if (r > 180 && g < 90 && b < 90) ++red;
    }
  }
  XDestroyImage(image);
  return red;
}

}  // namespace tembrix::testing
