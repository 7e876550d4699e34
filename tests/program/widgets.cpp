/*
 * Turns a window and control name into the live GTK widget behind it. ControlWidget looks up the
 * control's definition, collects the direct children of the toplevel's content container that are
 * of the defined kind, and tells several of them apart by caption. BrowserView builds on it to
 * reach the web view inside MainWindow's browser box. Widgets are looked up afresh on each call;
 * only the definitions are kept.
 */
#include "widgets.h"

// gtkmm before Xlib, whose macros clash with its names.
#include "ui/gtk/browser_box.h"

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "toplevels.h"
#include "ui/controls.h"
#include "ui/windows.h"

namespace tembrix::testing {
namespace {

const ControlDefinition* DefinitionOf(Target target) {
  // Built once and kept for the whole run, so the pointers returned into it stay valid.
  static const std::vector<WindowDefinition> definitions = ProgramWindows();
  for (const WindowDefinition& window : definitions) {
    if (window.window != target.window) continue;
    for (const ControlDefinition& control : window.controls) {
      if (control.name == target.control) return &control;
    }
  }
  return nullptr;
}

bool IsOfKind(GtkWidget* widget, ControlKind kind) {
  switch (kind) {
    case ControlKind::BrowserBox:
      return dynamic_cast<gtk::BrowserBox*>(Glib::wrap(widget)) != nullptr;
    case ControlKind::Button:
      // GtkCheckButton derives from GtkButton, so without the second test a check box would count
      // as a button too.
      return GTK_IS_BUTTON(widget) && !GTK_IS_CHECK_BUTTON(widget);
    case ControlKind::CheckBox:
      return GTK_IS_CHECK_BUTTON(widget);
    case ControlKind::EditBox:
      return GTK_IS_ENTRY(widget);
    case ControlKind::TransparentLabel:
      return GTK_IS_LABEL(widget);
  }
  return false;
}

// The text a user reads on the control.
std::string CaptionOf(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
  if (!GTK_IS_BIN(widget)) return {};
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  return child && GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : "";
}

}  // namespace

GtkWidget* ControlWidget(Target target) {
  GtkWindow* toplevel = ToplevelOf(target.window);
  const ControlDefinition* definition = DefinitionOf(target);
  if (!toplevel || !definition) return nullptr;
  GtkWidget* client = gtk_bin_get_child(GTK_BIN(toplevel));
  if (!GTK_IS_CONTAINER(client)) return nullptr;
  std::vector<GtkWidget*> ofKind;
  GList* children = gtk_container_get_children(GTK_CONTAINER(client));
  for (GList* item = children; item; item = item->next) {
    if (IsOfKind(GTK_WIDGET(item->data), definition->kind))
      ofKind.push_back(GTK_WIDGET(item->data));
  }
  g_list_free(children);
  // A control that is alone in its kind is found whatever it says, so a changed caption does not
  // hide it.
  if (ofKind.size() == 1) return ofKind.front();
  for (GtkWidget* widget : ofKind) {
    if (CaptionOf(widget) == definition->text) return widget;
  }
  return nullptr;
}

WebKitWebView* BrowserView() {
  GtkWidget* widget = ControlWidget({Window::MainWindow, kBrowserBox});
  auto* box = widget ? dynamic_cast<gtk::BrowserBox*>(Glib::wrap(widget)) : nullptr;
  Gtk::Widget* view = box ? box->view() : nullptr;
  return view ? WEBKIT_WEB_VIEW(view->gobj()) : nullptr;
}

}  // namespace tembrix::testing
