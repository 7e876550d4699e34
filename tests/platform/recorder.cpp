/*
 * Binds the program's windows to recorders that write one text line per event into a single shared
 * log. RecordingWindows names a handler by its line, and RecordingHandlers derives the table from
 * those same definitions, so names and recorders agree. When an event is raised, its recorder logs
 * the line, updates the set of loaded windows and then runs the reaction a test has stored under
 * that line.
 */
#include "recorder.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "ui/windows.h"

namespace tembrix::testing {
namespace {

// Line indexes this array with the numeric value of Event, so the names must stay in the enum's
// order.
constexpr const char* kEventNames[] = {"Created",     "PositionChanged", "SizeChanged",
                                       "CanBeClosed", "WillBeDestroyed", "Clicked"};

Handler Recording(Window window, std::string_view control, Event event) {
  return Handler(std::function<CloseDecision()>(
      [window, event, line = Line(window, control, event)]() -> CloseDecision {
        EventLog& log = Events();
        log.lines.push_back(line);
        if (log.echo) {
          std::printf("%s\n", line.c_str());
          std::fflush(stdout);
        }
        // The set changes before the reaction runs: a Created reaction already finds its window
        // loaded, a WillBeDestroyed reaction no longer does.
        if (event == Event::Created) log.loaded.insert(window);
        if (event == Event::WillBeDestroyed) log.loaded.erase(window);
        // A copy: the reaction may replace the reactions.
        if (auto it = log.reactions.find(line); it != log.reactions.end()) {
          const auto reaction = it->second;
          // An empty optional does not equal false, so only an explicit false keeps the window
          // open; reactions set through React give the empty one.
          if (reaction() == false) return CloseDecision::KeepOpen;
        }
        return CloseDecision::Close;
      }));
}

}  // namespace

EventLog& Events() {
  static EventLog log;
  return log;
}

std::string NameOf(Window window) {
  switch (window) {
    case Window::MainWindow:
      return "MainWindow";
    case Window::NoticeWindow:
      return "NoticeWindow";
    case Window::ToolWindow:
      return "ToolWindow";
  }
  return {};
}

std::string Line(Window window, Event event) {
  return Line(window, {}, event);
}

std::string Line(Window window, std::string_view control, Event event) {
  std::string line = NameOf(window) + ".";
  if (!control.empty()) line += std::string(control) + ".";
  return line + kEventNames[static_cast<int>(event)];
}

long CountOf(const std::string& line) {
  return std::count(Events().lines.begin(), Events().lines.end(), line);
}

std::vector<WindowDefinition> RecordingWindows() {
  std::vector<WindowDefinition> windows = ProgramWindows();
  for (WindowDefinition& window : windows) {
    window.bindings.clear();
    for (Event event : {Event::Created, Event::PositionChanged, Event::SizeChanged,
                        Event::CanBeClosed, Event::WillBeDestroyed}) {
      window.bindings.push_back({{}, event, Line(window.window, event)});
    }
    for (const ControlDefinition& control : window.controls) {
      if (control.kind != ControlKind::Button && control.kind != ControlKind::CheckBox) continue;
      // A binding keeps a view of the name, so the names live as long as the run.
      static std::set<std::string> names;
      // Set nodes never move, and inserting a known name returns the existing node, so views from
      // earlier calls stay valid when RecordingHandlers builds the definitions again.
      const std::string_view name = *names.insert(control.name).first;
      window.bindings.push_back({name, Event::Clicked, Line(window.window, name, Event::Clicked)});
    }
  }
  return windows;
}

HandlerTable RecordingHandlers() {
  HandlerTable handlers;
  for (const WindowDefinition& window : RecordingWindows()) {
    for (const Binding& binding : window.bindings) {
      handlers.emplace(binding.handler, Recording(window.window, binding.control, binding.event));
    }
  }
  return handlers;
}

}  // namespace tembrix::testing
