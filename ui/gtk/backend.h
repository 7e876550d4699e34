#pragma once
// What the GTK backend's files share, private to ui/gtk/: the platform's state with the loaded
// windows, and raising events to the handlers.

#include <gtkmm.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/definitions.h"
#include "ui/gtk/native_window.h"

namespace tembrix::gtk {

struct LoadedWindow {
  std::unique_ptr<NativeWindow> native;
  WindowDefinition snapshot;  // the definition as it was when the load began
  std::optional<Window> owner;
  bool modal = false;
  bool disposalPending = false;
  bool showHeld = false;  // shown, for the handlers, but not yet on the screen (ShowWindow)
  std::vector<std::pair<Window, bool>> disabledWindows;  // by this modal load, with their state
  bool enabled = true;
  bool steppedAside = false;  // hidden while its owner is minimised or in full screen
  unsigned serial = 0;
};

struct PlatformState {
  bool ready = false;
  std::vector<WindowDefinition> definitions;
  HandlerTable handlers;
  std::array<std::unique_ptr<LoadedWindow>, std::size(kAllWindows)> loaded;
  int holdingEvents = 0;           // events are not raised while above 0
  int runningHandlers = 0;         // handlers at work now; a modal load's wait counts as none
  bool sessionEndPending = false;  // asked for while a handler was at work
  bool sessionEnding = false;
  bool loopEntered = false;
  bool quitRequested = false;
  unsigned loads = 0;
  std::vector<void (*)()> releases;
};

PlatformState& ThePlatform();
WindowDefinition& Definition(Window window);
ControlDefinition* ControlIn(WindowDefinition& definition, std::string_view name);
LoadedWindow* Loaded(Window window);
bool AnyWindowLoaded();

// Runs the handler bound to the event, if any; Close when none is bound or events are held.
CloseDecision Raise(Window window, std::string_view control, Event event);
// PositionChanged and SizeChanged for what has changed since `before`; the second only if the
// first has left the window loaded.
void RaiseGeometryEvents(Window window, Rect before);

// Destroys a loaded window at once: the windows it owns first, then its WillBeDestroyed.
void DestroyWindow(Window window);

// Shows a loaded window once the handlers at work have returned, so that it appears where and
// as large as they leave it, from its first frame: MainWindow, shown by the notice's accept
// handler, gets its stored size from its own Created handler after that. A modal window that
// is being disposed of counts as at work: the handler waiting for it goes on first.
void ShowWindow(LoadedWindow& loaded);
// Puts the held windows on the screen, if the handlers are at rest.
void ShowHeldWindows();
void HideWindow(LoadedWindow& loaded);
// Whether it is shown, on the screen or held (what the handlers read as its visible).
bool Shown(const LoadedWindow& loaded);

// Ends the session that a signal asked to end, if it waits for the handlers to return.
void ActOnPendingSessionEnd();

// Handles what is waiting, as a nested loop would, but never the request to quit.
void DrainEvents();
void RequestQuit();

// The real window of a loaded window, or nothing.
Gtk::Window* PlatformWindowOf(Window window);

}  // namespace tembrix::gtk
