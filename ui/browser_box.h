#pragma once
// The browser box: the control that shows web pages. The box itself is a plain GTK container;
// the web view inside it comes from the WebKit module (ui/browser_view.h), which is loaded once
// a window of the program is on screen, so no window waits for the web engine. Until its view is made the box remembers the address it was given and loads it then;
// a box whose window is still hidden gets its view as soon as the first window is shown, so the
// engine gets ready while the user reads that window.

#include <gtkmm/bin.h>

#include <optional>
#include <string>
#include <string_view>

#include "ui/browser_view.h"
#include "ui/definitions.h"

namespace tembrix::gtk {

class BrowserBox : public Gtk::Bin {
 public:
  explicit BrowserBox(const ControlDefinition& control);
  ~BrowserBox() override;

  // Goes to the address (see BrowserAddress).
  void navigate(std::string_view address);
  void refresh();

  // The web view, or null while it is not made yet.
  Gtk::Widget* view() { return get_child(); }

  // Makes the view now; the engine's module must be loaded.
  void makeView();

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_grab_focus() override;

 private:
  BrowserViewSettings settings_;
  std::optional<std::string> pending_;  // the address to load when the view is made
};

// A new browser box for the control; the caller takes ownership (a managed widget).
BrowserBox* CreateBrowserBox(const ControlDefinition& control);

// The address the engine is given for a text written to `url`: empty shows a blank page, a text
// with a scheme goes as it is, a Windows path opens the file, anything else gets "http://".
std::string BrowserAddress(std::string_view text);

}  // namespace tembrix::gtk
