#pragma once
// A browser box's WebKit view, on the program's one web context (web_context.h). These are the
// module's operations on a view (module.h).

#include <gtk/gtk.h>

#include "browser/engine_policy.h"

namespace tembrix::browser {

GtkWidget* MakeView(const BrowserSettings& policy, const EngineChoices& engine);
void WarmUp(GtkWidget* view);
void WhenReady(GtkWidget* view, void (*ready)(void* data), void* data);
void Load(GtkWidget* view, const char* address);
void Reload(GtkWidget* view);

}  // namespace tembrix::browser
