#pragma once
// What a browser box's definition and the texts written to its `url` ask of the browser: the
// address that a text goes to, and the settings that the box's view is made with.

#include <string>
#include <string_view>

#include "browser/engine_policy.h"
#include "ui/definitions.h"

namespace tembrix {

// The address the engine is given for a text written to `url`: empty shows a blank page, a
// text with a scheme goes as it is, a Windows path opens the file, anything else gets "http://".
std::string BrowserAddress(std::string_view text);

// The settings for a browser box's definition. Its text size step runs from 0 ("最小") to 4
// ("最大"), step 2 being the page's own size; a step out of range reads as 2.
browser::BrowserSettings BrowserSettingsFor(const ControlDefinition& box);

}  // namespace tembrix
