// The loaded windows: loading, disposing and destroying them, and raising their events.

#include <gdk/gdk.h>

#include <algorithm>

#include "host/paths.h"
#include "ui/gtk/backend.h"
#include "ui/platform.h"

namespace tembrix {
namespace gtk {

// --- The registry ---

PlatformState& ThePlatform() {
  static PlatformState state;
  return state;
}

namespace {

// The window's value is its index into both per-window tables, the definitions and the loaded
// windows, so one value finds either entry.
std::size_t Index(Window window) {
  return static_cast<std::size_t>(window);
}

}  // namespace

WindowDefinition& Definition(Window window) {
  return ThePlatform().definitions[Index(window)];
}

LoadedWindow* Loaded(Window window) {
  return ThePlatform().loaded[Index(window)].get();
}

Gtk::Window* PlatformWindowOf(Window window) {
  LoadedWindow* loaded = Loaded(window);
  return loaded ? &loaded->native->window() : nullptr;
}

// Returns a pointer into the definition itself, so it holds only until that definition is
// replaced, as a reload or a destruction does. Null when no control has the name.
ControlDefinition* ControlIn(WindowDefinition& definition, std::string_view name) {
  for (ControlDefinition& control : definition.controls) {
    if (control.name == name) return &control;
  }
  return nullptr;
}

// --- Events and loops ---

CloseDecision Raise(Window window, std::string_view control, Event event) {
  // Events raised during a hold are dropped, not queued. LoadWindow holds them while it builds a
  // window and raises the opening events itself afterwards.
  if (ThePlatform().holdingEvents > 0) return CloseDecision::Close;
  // The first binding that matches both event and control decides, and later ones are not tried.
  // An empty control name stands for the window itself. With no binding, or no handler under the
  // bound name, the answer is Close, so an unhandled CanBeClosed lets the window go.
  for (const Binding& binding : Definition(window).bindings) {
    if (binding.event != event || binding.control != control) continue;
    auto handler = ThePlatform().handlers.find(binding.handler);
    if (handler == ThePlatform().handlers.end()) return CloseDecision::Close;
    // A copy: the handler may reload its own window, which replaces the definition.
    const Handler run = handler->second;
    ++ThePlatform().runningHandlers;
    const CloseDecision decision = run();
    // Handlers nest when one raises another event. Only the outermost return brings the count to
    // zero, and only then is the postponed work done.
    if (--ThePlatform().runningHandlers == 0) {
      ActOnPendingSessionEnd();
      ShowHeldWindows();
    }
    return decision;
  }
  return CloseDecision::Close;
}

// The window must be loaded. Both comparisons use the rectangle read before any handler runs: from
// 10,10,300,200 to 10,10,320,200 raises only SizeChanged. The pointer is compared again because
// the first handler may have destroyed the window.
void RaiseGeometryEvents(Window window, Rect before) {
  const LoadedWindow* loaded = Loaded(window);
  const Rect now = loaded->native->outer();
  if (now.left != before.left || now.top != before.top) Raise(window, {}, Event::PositionChanged);
  if (Loaded(window) == loaded && (now.width != before.width || now.height != before.height)) {
    Raise(window, {}, Event::SizeChanged);
  }
}

namespace {

// A modal window waiting for its disposal also counts as unrest: windows shown meanwhile appear
// once it is gone.
bool HandlersAtRest() {
  if (ThePlatform().runningHandlers > 0) return false;
  return std::none_of(
      ThePlatform().loaded.begin(), ThePlatform().loaded.end(),
      [](const auto& loaded) { return loaded && loaded->modal && loaded->disposalPending; });
}

}  // namespace

void ShowHeldWindows() {
  if (!HandlersAtRest()) return;
  for (const auto& loaded : ThePlatform().loaded) {
    // The flag is cleared before the call, so a nested pass does not show the same window again.
    if (loaded && std::exchange(loaded->showHeld, false)) loaded->native->show();
  }
}

// Showing is a request: inside a handler the window waits until the outermost one returns, and a
// HideWindow before then cancels it.
void ShowWindow(LoadedWindow& loaded) {
  loaded.showHeld = true;
  ShowHeldWindows();
}

void HideWindow(LoadedWindow& loaded) {
  loaded.showHeld = false;
  loaded.native->hide();
}

// A held window already counts as shown, so a handler that has just shown one reads back true.
bool Shown(const LoadedWindow& loaded) {
  return loaded.showHeld || loaded.native->shown();
}

void DrainEvents() {
  while (!ThePlatform().quitRequested && gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

bool AnyWindowLoaded() {
  return std::any_of(ThePlatform().loaded.begin(), ThePlatform().loaded.end(),
                     [](const auto& loaded) { return loaded != nullptr; });
}

void RequestQuit() {
  ThePlatform().quitRequested = true;
  // The loop may be blocked waiting for an event; without the wakeup it would notice the flag only
  // at the next one.
  g_main_context_wakeup(nullptr);
}

namespace {

// --- Loading and destroying ---

Rect CentredOnPrimaryScreen(int width, int height) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle screen{0, 0, 0, 0};
  if (monitor) gdk_monitor_get_geometry(monitor, &screen);
  // The monitor's own offset is added, as it need not start at 0,0. On a 1920x1080 monitor at
  // 1920,0, an 800x600 window gets left 1920 + 560 = 2480 and top 240.
  return {screen.x + (screen.width - width) / 2, screen.y + (screen.height - height) / 2, width,
          height};
}

// A destroyed window goes from the screen at once, but its object lives until the loop is
// idle again: the destruction may have started inside one of the window's own signals.
void Bury(std::unique_ptr<NativeWindow> native) {
  native->hide();
  // The slot must be copyable, so the unique pointer becomes a shared one. The body is empty: the
  // window dies when the slot is released.
  Glib::signal_idle().connect_once([dead = std::shared_ptr<NativeWindow>(std::move(native))] {},
                                   G_PRIORITY_HIGH_IDLE);
}

// A close request: CanBeClosed may keep the window; else it is destroyed.
void RequestClose(Window window) {
  LoadedWindow* loaded = Loaded(window);
  if (!loaded || !loaded->enabled) return;
  if (Raise(window, {}, Event::CanBeClosed) == CloseDecision::KeepOpen) return;
  // The handler may have destroyed or reloaded the window itself.
  if (Loaded(window) == loaded) DestroyWindow(window);
}

}  // namespace

void DestroyWindow(Window window) {
  LoadedWindow* loaded = Loaded(window);
  if (!loaded) return;
  // Gives each window back the state it had before this modal one, which under nested modal
  // windows may still be disabled.
  for (auto [disabled, wasEnabled] : loaded->disabledWindows) {
    if (LoadedWindow* other = Loaded(disabled)) {
      other->enabled = wasEnabled;
      other->native->setEnabled(wasEnabled);
    }
  }
  loaded->disabledWindows.clear();
  for (Window owned : kAllWindows) {
    if (LoadedWindow* other = Loaded(owned); other && other->owner == window) {
      DestroyWindow(owned);
    }
  }
  // Raised while the window is still registered, so its handler can still reach it; the owned
  // windows are already gone.
  Raise(window, {}, Event::WillBeDestroyed);
  std::unique_ptr<LoadedWindow> gone = std::move(ThePlatform().loaded[Index(window)]);
  // Changes made to the definition while the window was loaded are undone, so the next load starts
  // from the original values.
  Definition(window) = std::move(gone->snapshot);
  Bury(std::move(gone->native));
  if (!AnyWindowLoaded() && ThePlatform().loopEntered) RequestQuit();
}

namespace {

// While a window is minimised or in full screen (video takes the whole screen) the windows
// that it owns are off the screen, as owned windows are on Windows; they come back with it.
void StepOwnedWindowsAside(Window owner) {
  const NativeWindow& native = *Loaded(owner)->native;
  const bool aside = native.minimised() || native.fullscreen();
  for (Window owned : kAllWindows) {
    LoadedWindow* other = Loaded(owned);
    if (!other || other->owner != owner) continue;
    if (aside && other->native->shown()) {
      other->native->hide();
      // Marks only windows hidden here, so one the program had hidden itself stays hidden when the
      // owner returns.
      other->steppedAside = true;
    } else if (!aside && other->steppedAside) {
      other->native->show();
      other->steppedAside = false;
    }
  }
}

// The help file: the program's own file with its extension replaced by "hlp".
std::string HelpFile() {
  const std::string program = HostPath(GetProgramFile());
  const std::size_t slash = program.rfind('/');
  std::size_t dot = program.rfind('.');
  // A dot before the last slash belongs to a directory: "/opt/app.d/tool" becomes
  // "/opt/app.d/tool.hlp".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    dot = program.size();
  }
  return program.substr(0, dot) + ".hlp";
}

// What the user does to a loaded window reaches the handlers as events.
gtk::NativeEvents EventsOf(Window window) {
  gtk::NativeEvents events;
  events.clicked = [window](const std::string& control) { Raise(window, control, Event::Clicked); };
  events.closeRequested = [window] { RequestClose(window); };
  events.movedOrResizedByUser = [window](Rect before) { RaiseGeometryEvents(window, before); };
  events.minimisedChanged = [window](bool) {
    StepOwnedWindowsAside(window);
    Raise(window, {}, Event::PositionChanged);
    if (Loaded(window)) Raise(window, {}, Event::SizeChanged);
  };
  events.helpRequested = [] {
    const std::string help = HelpFile();
    if (!g_file_test(help.c_str(), G_FILE_TEST_IS_REGULAR)) return;
    gchar* uri = g_filename_to_uri(help.c_str(), nullptr, nullptr);
    if (uri) g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
    g_free(uri);
  };
  events.fullscreenChanged = [window](bool) {
    for (const ControlDefinition& control : Definition(window).controls) {
      if (control.kind == ControlKind::BrowserBox) {
        Loaded(window)->native->placeControl(
            control.name, {control.left, control.top, control.width, control.height});
      }
    }
    StepOwnedWindowsAside(window);
  };
  return events;
}

}  // namespace
}  // namespace gtk

using namespace gtk;

bool LoadWindow(Window window, std::optional<Window> owner, bool modal) {
  if (owner && !Loaded(*owner)) return false;
  // A window already loaded only comes forward; the call's owner and modal arguments are ignored,
  // and it returns without waiting. One due for disposal is destroyed now and loaded afresh.
  if (LoadedWindow* loaded = Loaded(window)) {
    if (!loaded->disposalPending) {
      if (loaded->native->minimised()) {
        loaded->native->restore();
      } else {
        loaded->native->present();
      }
      return true;
    }
    DestroyWindow(window);
  }
  DrainEvents();

  auto loaded = std::make_unique<LoadedWindow>();
  loaded->snapshot = Definition(window);
  loaded->owner = modal ? std::nullopt : owner;
  loaded->modal = modal;
  loaded->serial = ++ThePlatform().loads;
  const WindowDefinition& definition = loaded->snapshot;
  const Rect start =
      definition.centred
          ? CentredOnPrimaryScreen(definition.width, definition.height)
          : Rect{definition.left, definition.top, definition.width, definition.height};
  ++ThePlatform().holdingEvents;
  Gtk::Window* ownerWindow = loaded->owner ? &Loaded(*loaded->owner)->native->window() : nullptr;
  loaded->native = std::make_unique<NativeWindow>(definition, start, ownerWindow, EventsOf(window));
  // Stays valid after the move below, which transfers the pointer and not the object.
  LoadedWindow& created = *loaded;
  ThePlatform().loaded[Index(window)] = std::move(loaded);
  DrainEvents();
  --ThePlatform().holdingEvents;

  const bool showWhenLoaded = created.snapshot.visible;
  const unsigned serial = created.serial;
  // A handler may destroy the window and load it again; the serial tells that new load from this
  // one, whose reference would be dead.
  auto stillLoaded = [window, serial] {
    return Loaded(window) && Loaded(window)->serial == serial;
  };
  Raise(window, {}, Event::Created);
  if (stillLoaded()) Raise(window, {}, Event::PositionChanged);
  if (stillLoaded()) Raise(window, {}, Event::SizeChanged);
  if (stillLoaded() && showWhenLoaded) ShowWindow(created);
  if (!modal) return true;
  if (stillLoaded()) {
    for (Window other : kAllWindows) {
      LoadedWindow* candidate = Loaded(other);
      if (other == window || !candidate || candidate->owner) continue;
      created.disabledWindows.emplace_back(other, candidate->enabled);
      candidate->enabled = false;
      candidate->native->setEnabled(false);
    }
  }
  // The modal wait is the program at rest, though the handler that loaded the window waits in it.
  const int waitingHandlers = std::exchange(ThePlatform().runningHandlers, 0);
  ShowHeldWindows();
  while (stillLoaded() && !ThePlatform().quitRequested) gtk_main_iteration_do(TRUE);
  // Puts back the count that the enclosing Raise calls will decrement as they return.
  ThePlatform().runningHandlers = waitingHandlers;
  return true;
}

void DisposeWindow(Window window) {
  LoadedWindow* loaded = Loaded(window);
  if (!loaded) return;
  loaded->disposalPending = true;
  // Destruction waits for the idle loop, so a handler may dispose of its own window. The serial
  // keeps a late callback from destroying a newer load.
  Glib::signal_idle().connect_once([window, serial = loaded->serial] {
    LoadedWindow* target = Loaded(window);
    if (target && target->serial == serial && target->disposalPending) DestroyWindow(window);
  });
}

}  // namespace tembrix
