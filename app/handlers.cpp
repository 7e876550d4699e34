/*
 * Builds the table through which a handler's name leads to its function: a fixed list, where the
 * string and the function share one name, and then one entry for each preset site.
 */
#include "app/handlers.h"

#include "panel/notice_window.h"
#include "panel/tool_window.h"
#include "viewer/main_window.h"

namespace tembrix {

HandlerTable ProgramHandlers() {
  HandlerTable handlers{
      {"OnMainWindowCreated", OnMainWindowCreated},
      {"OnMainWindowSizeChanged", OnMainWindowSizeChanged},
      {"OnMainWindowPositionChanged", OnMainWindowPositionChanged},
      {"OnMainWindowWillBeDestroyed", OnMainWindowWillBeDestroyed},
      {"OnNoticeWindowCreated", OnNoticeWindowCreated},
      {"OnNoticeWindowCanBeClosed", OnNoticeWindowCanBeClosed},
      {"OnNoticeWindowPositionChanged", OnNoticeWindowPositionChanged},
      {"OnAcceptCheckBoxClicked", OnAcceptCheckBoxClicked},
      {"OnPanelCheckBoxClicked", OnPanelCheckBoxClicked},
      {"OnRefreshButtonClicked", OnRefreshButtonClicked},
      {"OnTipButtonClicked", OnTipButtonClicked},
      {"OnCloseButtonClicked", OnCloseButtonClicked},
      {"OnAddButtonClicked", OnAddButtonClicked},
      {"OnDeleteButtonClicked", OnDeleteButtonClicked},
  };
  // The entries for sites are computed: PresetHandlerName gives the key and OnPresetButtonClicked
  // makes the handler for that one site, so a site added to kPresetSites needs no line above.
  for (const PresetSite& site : kPresetSites) {
    handlers.emplace(PresetHandlerName(site), OnPresetButtonClicked(site));
  }
  return handlers;
}

}  // namespace tembrix
