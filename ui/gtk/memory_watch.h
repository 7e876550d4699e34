#pragma once
// The pages' memory ceiling, kept from the UI process: once a second it reads the resident size
// of each of the program's web processes (/proc/PID/statm, microseconds each) and ends a view's
// process that has passed the ceiling, so a leaking page is stopped within about a second. The
// engine's own check walks a process's whole memory map (milliseconds), too dear to run that
// often on a quiet page; the engine keeps it for freeing its caches near the ceiling.
// Part of the browser module.

#include <webkit2/webkit2.h>

namespace tembrix::gtk {

// Starts the watch against a ceiling of limitMiB. `ended` is called on a view right after its
// web process was ended for passing the ceiling (its recovery: load the page again, or not).
void WatchWebProcessMemory(unsigned limitMiB, void (*ended)(WebKitWebView* view));

// Keeps the web processes of this view under the ceiling, from now until the view goes.
void WatchViewMemory(WebKitWebView* view);

}  // namespace tembrix::gtk
