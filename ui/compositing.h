#pragma once
// Whether web pages are drawn with accelerated compositing. On a real GPU it is WebKit's
// default; where OpenGL is only Mesa's software renderer, or missing, compositing costs the web
// process memory and CPU that drawing without it does not, so it is turned off there.
//
// TEMBRIX_COMPOSITING overrides the choice: "on" keeps WebKit's default, "off" turns it off,
// "auto" (or unset, or anything else) decides by the renderer.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tembrix {

// `setting` is TEMBRIX_COMPOSITING's value (null when unset); `glRenderer` names the display's
// OpenGL renderer (GL_RENDERER), nothing when there is no OpenGL. It is asked only when the
// setting leaves the choice to the renderer, since finding it out makes a GL context.
bool UseAcceleratedCompositing(const char* setting,
                               const std::function<std::optional<std::string>()>& glRenderer);

}  // namespace tembrix
