/*
 * Both queries ask the X server itself in a blocking round trip, and a failed request comes out as
 * false.
 */
#include "ui/gtk/x11_window.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

namespace tembrix::gtk {

bool ViewableOnServer(GdkWindow* window) {
  GdkDisplay* display = gdk_window_get_display(window);
  XWindowAttributes attributes{};
  // The window may already be gone from the server; untrapped, the X error would end the program.
  gdk_x11_display_error_trap_push(display);
  const Status known =
      XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(window), &attributes);
  gdk_x11_display_error_trap_pop_ignored(display);
  return known && attributes.map_state == IsViewable;
}

bool MaximisedOnServer(GdkWindow* window) {
  GdkDisplay* display = gdk_window_get_display(window);
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  const Atom state = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE");
  const Atom vertical =
      gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE_MAXIMIZED_VERT");
  const Atom horizontal =
      gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE_MAXIMIZED_HORZ");
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(display);
  // The length counts 32-bit units, so at most 64 atoms are read; a missing property still
  // succeeds, but with type None.
  const int read = XGetWindowProperty(x, GDK_WINDOW_XID(window), state, 0, 64, False, XA_ATOM,
                                      &type, &format, &count, &after, &data);
  gdk_x11_display_error_trap_pop_ignored(display);
  bool maximised = false;
  if (read == Success && data && type == XA_ATOM && format == 32) {
    // Xlib delivers format 32 items as C longs, 8 bytes each on 64-bit Linux, which matches Atom.
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      // Either axis is enough: a window maximised only vertically gives true.
      maximised = maximised || atoms[i] == vertical || atoms[i] == horizontal;
    }
  }
  if (data) XFree(data);
  return maximised;
}

}  // namespace tembrix::gtk
