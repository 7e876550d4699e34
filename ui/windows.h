#pragma once
// The program's three windows as data: MainWindow, NoticeWindow and ToolWindow, in that order,
// with their controls and the names of the handlers bound to their events.

#include <vector>

#include "ui/definitions.h"

namespace tembrix {

std::vector<WindowDefinition> ProgramWindows();

}  // namespace tembrix
