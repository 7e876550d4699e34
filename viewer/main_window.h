#pragma once
// MainWindow's handlers: the consent gate before anything else, then the stored size and
// address; the browser box kept fitted and the site panel kept docked; the size saved at the end.

namespace tembrix {

void OnMainWindowCreated();
void OnMainWindowSizeChanged();
void OnMainWindowPositionChanged();
void OnMainWindowWillBeDestroyed();

}  // namespace tembrix
