#pragma once
// What only the X server knows of a toplevel, asked of it directly.

#include <gdk/gdk.h>

namespace tembrix::gtk {

// Whether the server shows the window: it and every window around it (a window manager's
// frame) mapped. False for a window that is gone.
bool ViewableOnServer(GdkWindow* window);

// Whether the window manager has the window maximised now (_NET_WM_STATE), which GTK learns
// only from an event that may come after the new size's.
bool MaximisedOnServer(GdkWindow* window);

}  // namespace tembrix::gtk
