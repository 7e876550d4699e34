#pragma once
// A browser box's place for its web view, on the program's side of the browser module. The view
// comes from the module (module.h), which is loaded only once a window of the program is on
// screen, so no window waits for the web engine: the first window mapped after a slot was made
// starts readying the engine, in steps, while the user reads that window. The first address
// waits here, in the slot, until the view is made and ready for it (view_state.h says for what).

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "browser/engine_policy.h"

namespace tembrix::browser {

// What holds a slot: the control that puts its view on screen.
class ViewHost {
 public:
  // The view in its frame, just made (a floating reference): a GtkBin whose one child is the
  // view, with the box's bars over the page. The host takes it and shows it.
  virtual void placeView(GtkWidget* frame) = 0;
  // The view cannot be made, as `why` tells the user: the browser module cannot be loaded.
  virtual void cannotMakeView(const char* why) = 0;

 protected:
  ~ViewHost() = default;
};

class ViewSlot {
 public:
  ViewSlot(ViewHost& host, BrowserSettings settings);
  ~ViewSlot();
  ViewSlot(const ViewSlot&) = delete;
  ViewSlot& operator=(const ViewSlot&) = delete;

  // Loads the address, now or when the view is ready for it (which this starts readying, in case
  // no window has been shown).
  void load(std::string address);
  // Before the view is made there is nothing to reload: the address given is loaded when it is.
  void reload();

  // Makes the view now, loading the engine's module first if needed.
  void makeView();

 private:
  static void Ready(void* self);

  ViewHost& host_;
  BrowserSettings settings_;
  GtkWidget* view_ = nullptr;  // the view's frame, owned by the host once placed
  bool ready_ = false;         // the view may load its first address
  std::optional<std::string> firstAddress_;
};

}  // namespace tembrix::browser
