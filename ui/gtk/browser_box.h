#pragma once
// The browser box: the control that shows web pages. The box itself is a plain GTK container; the
// web view inside it comes from the browser module (ui/browser/module.h), which is loaded once a
// window of the program is on screen, so no window waits for the web engine. Until its view is made
// the box remembers the address it was given and loads it then; a box whose window is still hidden
// gets its view as soon as the first window is shown, so the engine gets ready while the user reads
// that window.

#include <gtkmm/bin.h>

#include <optional>
#include <string>
#include <string_view>

#include "ui/browser_policy.h"
#include "ui/definitions.h"

namespace tembrix::gtk {

// Settles the environment that the web engine's processes inherit from the program; called before
// any thread starts, as setting the environment beside another thread's reading of it is a race.
void PrepareEngineEnvironment();

class BrowserBox : public Gtk::Bin {
 public:
  explicit BrowserBox(const ControlDefinition& control);
  ~BrowserBox() override;

  // Goes to the address that BrowserAddress gives for the text.
  void navigate(std::string_view text);
  void refresh();

  // The web view, or null while it is not made yet.
  Gtk::Widget* view() { return get_child(); }

  // Makes the view now, loading the engine's module first if needed.
  void makeView();

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_grab_focus() override;

 private:
  BrowserSettings settings_;
  std::optional<std::string> pending_;  // the address to load when the view is made
};

}  // namespace tembrix::gtk
