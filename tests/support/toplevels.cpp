#include "toplevels.h"

#include "screen.h"

namespace tembrix::testing {

GtkWindow* ToplevelOf(Window window) {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = toplevels; item; item = item->next) {
    GtkWidget* widget = GTK_WIDGET(item->data);
    // A destroyed toplevel is unrealized, though its object may outlive it for a while.
    if (gtk_style_context_has_class(gtk_widget_get_style_context(widget), StyleClass(window)) &&
        gtk_widget_get_realized(widget) && (!found || gtk_widget_get_visible(widget))) {
      found = GTK_WINDOW(widget);
    }
  }
  g_list_free(toplevels);
  return found;
}

unsigned long XidOf(Window window) {
  return XidOf(GTK_WIDGET(ToplevelOf(window)));
}

}  // namespace tembrix::testing
