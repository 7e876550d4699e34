#pragma once
// The browser box: the control that shows web pages. The box itself is a plain GTK container that
// hosts a web view from the browser wing (browser/view_slot.h), which makes the view once a window
// of the program is on screen, so no window waits for the web engine.

#include <gtkmm/bin.h>

#include <string_view>

#include "browser/view_slot.h"
#include "ui/definitions.h"

namespace tembrix::gtk {

class BrowserBox : public Gtk::Bin, private browser::ViewHost {
 public:
  explicit BrowserBox(const ControlDefinition& control);

  // Goes to the address that BrowserAddress gives for the text.
  void navigate(std::string_view text);
  void refresh();

  // The web view, or null while it is not made yet. It lies in a frame of the browser wing's,
  // with the box's bars over the page (browser/view_slot.h).
  Gtk::Widget* view();

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_grab_focus() override;

 private:
  void placeView(GtkWidget* frame) override;
  void cannotMakeView(const char* why) override;

  browser::ViewSlot slot_;
};

}  // namespace tembrix::gtk
