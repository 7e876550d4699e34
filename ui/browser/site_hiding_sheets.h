#pragma once
// The hiding pinned to sites (filters/site_hiding.h) as the engine's user style sheets: the file
// read on a worker, which owns what it reads, and the thousands of sheets made a slice at a time
// on the main loop when it is idle, so that it never stalls for them (tens of milliseconds in all).

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace tembrix::gtk {

// Reads the file at `path` when it holds the lists `name`'s, hands `add` each slice of sheets as
// it is made, and then tells `done` whether there were any.
void MakeSiteHidingSheets(const std::string& path, const std::string& name,
                          void (*add)(const std::vector<WebKitUserStyleSheet*>& sheets),
                          void (*done)(bool any));

}  // namespace tembrix::gtk
