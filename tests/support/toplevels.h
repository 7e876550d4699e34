#pragma once
// The GTK toplevels of the program's loaded windows, found by the style class each carries.

#include <gtk/gtk.h>

#include "ui/definitions.h"

namespace tembrix::testing {

// The window's toplevel: the one on the screen, else a hidden one (MainWindow behind the notice,
// or a window just closed whose object lives on until the loop is idle), else null.
GtkWindow* ToplevelOf(Window window);
// Its X window, or 0.
unsigned long XidOf(Window window);

}  // namespace tembrix::testing
