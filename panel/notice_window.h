#pragma once
// NoticeWindow's handlers: the consent gate. Accepting shows MainWindow, declining ends the
// program, the second check box opens and closes the site panel beside the notice.

namespace tembrix {

void OnNoticeWindowCreated();
void OnAcceptCheckBoxClicked();
void OnPanelCheckBoxClicked();
void OnNoticeWindowCanBeClosed();
void OnNoticeWindowPositionChanged();

}  // namespace tembrix
