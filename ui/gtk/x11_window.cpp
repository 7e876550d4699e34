#include "ui/gtk/x11_window.h"

#include <gdk/gdkx.h>

namespace tembrix::gtk {

bool ViewableOnServer(GdkWindow* window) {
  GdkDisplay* display = gdk_window_get_display(window);
  XWindowAttributes attributes{};
  gdk_x11_display_error_trap_push(display);
  const Status known =
      XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(window), &attributes);
  gdk_x11_display_error_trap_pop_ignored(display);
  return known && attributes.map_state == IsViewable;
}

}  // namespace tembrix::gtk
