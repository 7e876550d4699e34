#include "ui/gtk/browser_box.h"

#include "ui/browser_box_rules.h"
#include "ui/platform.h"

namespace tembrix::gtk {

BrowserBox::BrowserBox(const ControlDefinition& control)
    : slot_(*this, BrowserSettingsFor(control)) {}

void BrowserBox::placeView(GtkWidget* frame) {
  add(*Gtk::manage(Glib::wrap(frame)));
  get_child()->show();
}

Gtk::Widget* BrowserBox::view() {
  auto* frame = dynamic_cast<Gtk::Bin*>(get_child());
  return frame ? frame->get_child() : nullptr;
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

// The view's frame fills the box.
void BrowserBox::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  if (Gtk::Widget* frame = get_child(); frame && frame->get_visible()) {
    frame->size_allocate(allocation);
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
