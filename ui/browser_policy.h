#pragma once
// What the browser box does with what it is given, as program policy apart from the web engine:
// the address that a text written to `url` goes to, and the engine settings that a browser box's
// definition asks for.

#include <string>
#include <string_view>

#include "ui/definitions.h"

namespace tembrix {

// The address the engine is given for a text written to `url`: empty shows a blank page, a
// text with a scheme goes as it is, a Windows path opens the file, anything else gets "http://".
std::string BrowserAddress(std::string_view text);

struct BrowserSettings {
  double textZoom;              // text only; pictures keep their size
  bool cacheFirst;              // pages from the disk cache first, as a browser that goes offline
  bool silent;                  // no dialogs, permission or login prompts of the engine's own
  std::string defaultEncoding;  // for pages that name none
};

// The settings for a browser box's definition. Its text size step runs from 0 ("最小") to 4
// ("最大"), step 2 being the page's own size; a step out of range reads as 2.
BrowserSettings BrowserSettingsFor(const ControlDefinition& box);

}  // namespace tembrix
