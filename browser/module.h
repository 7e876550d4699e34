#pragma once
// The browser module's one way in. The web views are built as a module of their own,
// libtembrix-browser.so, which the program loads only when a browser box is about to need its
// view: linking the web engine into the program would make its first window wait for the engine's
// hundred libraries. Only the views' slots (view_slot.cpp) load it; the module's one entry hands
// out the operations below, and no file of the program outside browser/ names the web engine.

#include <gtk/gtk.h>

#include <optional>

#include "browser/engine_policy.h"

namespace tembrix::browser {

struct BrowserViewModule {
  // Makes the program's one web context ahead of the first view, with its pages' memory ceiling
  // (WebProcessMemoryLimit; none when empty).
  void (*makeContext)(std::optional<unsigned> memoryLimitMiB);
  // A new WebKit view on the program's one web context, in its frame (a floating reference): a
  // GtkBin whose one child is the view, with the box's bars over the page. The operations below
  // take the frame.
  GtkWidget* (*makeView)(const BrowserSettings& settings, const EngineChoices& engine);
  // Starts the web process on a blank page, before any address is known.
  void (*warmUp)(GtkWidget* view);
  // Calls `ready` once the view may load its first address: at once, or when what that address
  // waits for has come (view_state.h). Never once the view is destroyed.
  void (*whenReady)(GtkWidget* view, void (*ready)(void* data), void* data);
  void (*load)(GtkWidget* view, const char* address);
  void (*reload)(GtkWidget* view);
};

}  // namespace tembrix::browser

#define TEMBRIX_BROWSER_MODULE_FILE "libtembrix-browser.so"
#define TEMBRIX_BROWSER_MODULE_ENTRY "tembrix_browser_view_module"
extern "C" const tembrix::browser::BrowserViewModule* tembrix_browser_view_module();
