#pragma once
// ToolWindow's handlers, the site panel: preset sites, refresh, a tip, an added address stored
// for the next start or deleted again; and the rule that docks the panel to a window.

#include "ui/controls.h"
#include "ui/definitions.h"

namespace tembrix {

// Puts ToolWindow against the right edge of the window, top edges level.
void DockToolWindow(Window dockTo);

void OnRefreshButtonClicked();
// The handler of a preset site's button: sends the browser box to that site.
Handler OnPresetButtonClicked(const PresetSite& site);
void OnTipButtonClicked();
void OnCloseButtonClicked();
void OnAddButtonClicked();
void OnDeleteButtonClicked();

}  // namespace tembrix
