#include "ui/gtk/browser_box.h"

#include "ui/browser_box_rules.h"
#include "ui/platform.h"

namespace tembrix::gtk {

BrowserBox::BrowserBox(const ControlDefinition& control)
    : slot_(*this, BrowserSettingsFor(control)) {}

void BrowserBox::placeView(GtkWidget* view) {
  add(*Gtk::manage(Glib::wrap(view)));
  get_child()->show();
}

void BrowserBox::cannotMakeView(const char* why) {
  FatalError(why);
}

void BrowserBox::navigate(std::string_view text) {
  slot_.load(BrowserAddress(text));
}

void BrowserBox::refresh() {
  slot_.reload();
}

// The view fills the box.
void BrowserBox::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  if (Gtk::Widget* shown = view(); shown && shown->get_visible()) {
    shown->size_allocate(allocation);
  }
}

// The focus that the window's focus order gives the box goes to the page.
void BrowserBox::on_grab_focus() {
  if (Gtk::Widget* shown = view()) {
    shown->grab_focus();
  } else {
    Gtk::Bin::on_grab_focus();
  }
}

}  // namespace tembrix::gtk
