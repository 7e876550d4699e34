#pragma once
// The browser module's one way in. The browser box's WebKit part is built as a module of its own,
// libtembrix-browser.so, which the program loads only when a browser box is about to need its
// view: linking the web engine into the program would make its first window wait for the engine's
// hundred libraries. Only the GTK backend's browser box (ui/gtk/browser_box.cpp) loads it; the
// module's one entry hands out the operations below, and no other file of the program names the
// web engine.

#include <gtk/gtk.h>

#include <optional>

#include "ui/browser_policy.h"

namespace tembrix::gtk {

struct BrowserViewModule {
  // Makes the program's one web context ahead of the first view, with its pages' memory ceiling
  // (WebProcessMemoryLimit; none when empty).
  void (*makeContext)(std::optional<unsigned> memoryLimitMiB);
  // A new WebKit view (a floating reference) on the program's one web context.
  GtkWidget* (*makeView)(const BrowserSettings& settings, const EngineChoices& engine);
  // Starts the web process on a blank page, before any address is known.
  void (*warmUp)(GtkWidget* view);
  void (*load)(GtkWidget* view, const char* address);
  void (*reload)(GtkWidget* view);
};

}  // namespace tembrix::gtk

#define TEMBRIX_BROWSER_MODULE_FILE "libtembrix-browser.so"
#define TEMBRIX_BROWSER_MODULE_ENTRY "tembrix_browser_view_module"
extern "C" const tembrix::gtk::BrowserViewModule* tembrix_browser_view_module();
