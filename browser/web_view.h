#pragma once
// A browser box's WebKit view, on the program's one web context (web_context.h), in its frame:
// an overlay whose one child is the view, with the box's bars over the page. These are the
// module's operations on a view (module.h); each takes the frame.

#include <gtk/gtk.h>

#include "browser/engine_policy.h"

namespace tembrix::browser {

GtkWidget* MakeView(const BrowserSettings& policy, const EngineChoices& engine);
void WarmUp(GtkWidget* frame);
void WhenReady(GtkWidget* frame, void (*ready)(void* data), void* data);
void Load(GtkWidget* frame, const char* address);
void Reload(GtkWidget* frame);

}  // namespace tembrix::browser
