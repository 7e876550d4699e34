#pragma once
// The program's own scripts in pages, written as JavaScript in scripts/ and built into the module
// as a resource, so that they can be read, checked and tested as the scripts they are.

#include <webkit2/webkit2.h>

#include <string>

namespace tembrix::browser {

// The world of the program's own scripts in a page, out of the page's reach.
inline constexpr char kProgramWorld[] = "tembrix-media";

// Adds scripts/`name` to every frame of the view's pages (players sit in iframes), run as each
// document starts: in `world`, or in the page's own world when none is named.
void AddPageScript(WebKitWebView* view, const char* name, const char* world);

// The text of scripts/`name`, for a script that the view runs when it asks its page something.
std::string PageScriptSource(const char* name);

}  // namespace tembrix::browser
