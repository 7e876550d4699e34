#include "browser/box_bars.h"

namespace tembrix::browser {
namespace {

// The bars' sizes and a look of their own where no skin gives one; a skin's colours come first
// (its provider ranks above the program's).
constexpr char kBarStyle[] = R"(
.browser-bar {
  background-color: @theme_bg_color;
  border: 1px solid @borders;
  border-radius: 4px;
  box-shadow: 0 1px 4px rgba(0, 0, 0, 0.3);
  padding: 4px 6px;
  margin: 6px;
}
.browser-bar label { padding: 0 6px; }
)";

void StyleBarsOnce() {
  static bool styled = false;
  if (styled) return;
  styled = true;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kBarStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

}  // namespace

GtkWidget* MakeBoxBar(GtkAlign horizontal, GtkAlign vertical) {
  StyleBarsOnce();
  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_style_context_add_class(gtk_widget_get_style_context(bar), "browser-bar");
  gtk_widget_set_halign(bar, horizontal);
  gtk_widget_set_valign(bar, vertical);
  gtk_widget_set_no_show_all(bar, TRUE);
  return bar;
}

}  // namespace tembrix::browser
