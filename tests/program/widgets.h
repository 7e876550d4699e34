#pragma once
// The widgets of the program's controls, found as a user finds them: by kind and caption, not
// by the program's own bookkeeping. For the program's thread.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "ui/definitions.h"
#include "ui/platform.h"

namespace tembrix::testing {

// The one control of its kind in the window, or among several the one with its caption; null
// when the window or the control is not there.
GtkWidget* ControlWidget(Target target);
// MainWindow's browser box, or null.
WebKitWebView* BrowserView();

}  // namespace tembrix::testing
