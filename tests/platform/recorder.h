#pragma once
// Test support: the program's three windows with every event bound to a recorder, so a test
// sees which events were raised, in which order, and can make a handler act.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ui/definitions.h"

namespace tembrix::testing {

// Every raised event as one line, "MainWindow.Created" or "ToolWindow.按钮_刷新.Clicked".
struct EventLog {
  std::vector<std::string> lines;
  // What a handler does, by its line; a CanBeClosed reaction may give back a result.
  std::map<std::string, std::function<std::optional<bool>()>> reactions;
  std::set<Window> loaded;  // from Created to WillBeDestroyed
  bool echo = false;        // also print each line to stdout at once
};

EventLog& Events();

std::string NameOf(Window window);
std::string Line(Window window, Event event);
std::string Line(Window window, std::string_view control, Event event);

long CountOf(const std::string& line);

// ProgramWindows() with the bindings replaced: every window event and every click is bound to
// a handler named by its line, which RecordingHandlers() records.
std::vector<WindowDefinition> RecordingWindows();
HandlerTable RecordingHandlers();

}  // namespace tembrix::testing
