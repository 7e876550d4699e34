#include "panel/notice_window.h"

#include "panel/tool_window.h"
#include "skin/skin.h"
#include "ui/controls.h"
#include "ui/platform.h"

namespace tembrix {

using enum Window;
using enum Property;

void OnNoticeWindowCreated() {
  ApplySkin();
}

void OnAcceptCheckBoxClicked() {
  if (!ReadFlag({NoticeWindow, kAcceptCheckBox}, Checked)) return;
  DisposeWindow(NoticeWindow);
  WriteProperty(MainWindow, Visible, true);
}

void OnPanelCheckBoxClicked() {
  if (ReadFlag({NoticeWindow, kPanelCheckBox}, Checked)) {
    LoadWindow(ToolWindow, MainWindow);
    DockToolWindow(NoticeWindow);
  } else {
    DisposeWindow(ToolWindow);
  }
}

// Declining the notice ends the program at once: nothing is saved, MainWindow is never shown.
void OnNoticeWindowCanBeClosed() {
  EndProgram(0);
}

void OnNoticeWindowPositionChanged() {
  DockToolWindow(NoticeWindow);
}

}  // namespace tembrix
