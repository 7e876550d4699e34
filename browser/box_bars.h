#pragma once
// The strips the browser box shows over its page, the find bar (find_bar.h) and the notice of a
// download (downloads.h): one look, styled as the program's controls are, above the page.

#include <gtk/gtk.h>

namespace tembrix::browser {

// A horizontal bar of the box's look, to lie over the page at the given place; hidden until
// shown.
GtkWidget* MakeBoxBar(GtkAlign horizontal, GtkAlign vertical);

}  // namespace tembrix::browser
