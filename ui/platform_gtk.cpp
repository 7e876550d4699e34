// The window platform on GTK 3: the definition store, loading and destroying windows, their
// properties and events, the event loops, message boxes and the end of the program.

#include <gdk/gdk.h>
#include <glib/gstdio.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "ui/browser_box.h"
#include "ui/native_window.h"
#include "ui/paths.h"
#include "ui/platform.h"

namespace tembrix {
namespace {

using gtk::NativeWindow;
using gtk::Rect;

// Bounds each geometry write: positions may run from minus this value to plus it, sizes from 0 to
// it.
constexpr int kPositionLimit = 32627;

// State of one window between LoadWindow and Destroy. Its presence in Platform::loaded is what
// makes a window count as loaded, and it owns the native window.
struct LoadedWindow {
  std::unique_ptr<NativeWindow> native;
  // Destroy puts this back as the current definition, so property writes made while the window was
  // loaded do not survive into the next load. If Left is 100 at load and a handler writes 250, the
  // next load starts from 100 again.
  WindowDefinition snapshot;  // the definition as it was when the load began
  std::optional<Window> owner;
  bool modal = false;
  // Set by DisposeWindow. Until the queued request runs the window still works, but LoadWindow
  // replaces it instead of presenting it.
  bool disposalPending = false;
  std::vector<std::pair<Window, bool>> disabledWindows;  // by this modal load, with their state
  bool enabled = true;
  // Tells this load from a later one of the same window; a pointer could not, since a new object
  // may reuse the old address.
  unsigned serial = 0;
};

struct Platform {
  bool ready = false;
  std::vector<WindowDefinition> definitions;
  std::array<std::unique_ptr<LoadedWindow>, 3> loaded;
  // A depth, not a flag: while it is above zero Raise runs no handler, and nested holders may each
  // add and take away one.
  int holdingEvents = 0;
  // Lets Destroy ask for quitting only once RunEventLoop has begun; windows that come and go
  // during start-up do not end the program.
  bool loopEntered = false;
  bool quitRequested = false;
  unsigned loads = 0;
  std::vector<void (*)()> releases;
};

Platform& P() {
  static Platform platform;
  return platform;
}

std::size_t Index(Window window) {
  return static_cast<std::size_t>(window);
}
// The current, writable definition. Destroy overwrites it through a move, so pointers to its
// controls must not be kept across anything that can run a handler.
WindowDefinition& Definition(Window window) {
  return P().definitions[Index(window)];
}
LoadedWindow* Loaded(Window window) {
  return P().loaded[Index(window)].get();
}

ControlDefinition* ControlIn(WindowDefinition& definition, std::string_view name) {
  for (ControlDefinition& control : definition.controls) {
    if (control.name == name) return &control;
  }
  return nullptr;
}

// Runs the handler of the first matching binding that has one and returns its answer. No answer
// comes back when events are held or nothing is bound, which callers must tell apart from false.
// The handler may destroy the window, so look it up again afterwards.
std::optional<bool> Raise(Window window, std::string_view control, Event event) {
  if (P().holdingEvents > 0) return std::nullopt;
  for (const Binding& binding : Definition(window).bindings) {
    if (binding.event == event && binding.control == control && binding.handler) {
      // A copy: the handler may reload its own window, which replaces the definition.
      const Handler handler = binding.handler;
      return handler();
    }
  }
  return std::nullopt;
}

// Handles what is waiting, as a nested loop would, but never the request to quit.
void DrainEvents() {
  while (!P().quitRequested && gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

bool AnyWindowLoaded() {
  return std::any_of(P().loaded.begin(), P().loaded.end(),
                     [](const auto& loaded) { return loaded != nullptr; });
}

// The flag ends the main, modal and draining loops alike. The wake-up makes an iteration that is
// blocked waiting for events return, so that its loop tests the flag.
void RequestQuit() {
  P().quitRequested = true;
  g_main_context_wakeup(nullptr);
}

// Works from the monitor's own origin, so it also holds when the primary screen is not at 0,0. A
// 400 by 300 window on a 1920 by 1080 screen at the origin goes to 760,390.
Rect CentredOnPrimaryScreen(int width, int height) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle screen{0, 0, 0, 0};
  if (monitor) gdk_monitor_get_geometry(monitor, &screen);
  return {screen.x + (screen.width - width) / 2, screen.y + (screen.height - height) / 2, width,
          height};
}

void Destroy(Window window);

// A destroyed window goes from the screen at once, but its object lives until the loop is
// idle again: the destruction may have started inside one of the window's own signals.
void Bury(std::unique_ptr<NativeWindow> native) {
  native->hide();
  // Ownership passes to the idle source. The callback only removes the source, and the removal
  // then runs the destroy function that deletes the window.
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, native.release(),
      [](gpointer data) { delete static_cast<NativeWindow*>(data); });
}

// A close request: CanBeClosed may keep the window; else it is destroyed.
void RequestClose(Window window) {
  LoadedWindow* loaded = Loaded(window);
  if (!loaded || !loaded->enabled) return;
  // Only an explicit false keeps the window: a missing answer does not compare equal to false, so
  // a window without a CanBeClosed handler closes.
  if (Raise(window, {}, Event::CanBeClosed) == false) return;
  // The handler may already have destroyed the window itself.
  if (Loaded(window) == loaded) Destroy(window);
}

// Takes a window down in a fixed order: windows it disabled are given back, owned windows go
// first, WillBeDestroyed runs while its properties can still be read, and only then does the slot
// empty. A window that is not loaded is ignored.
void Destroy(Window window) {
  LoadedWindow* loaded = Loaded(window);
  if (!loaded) return;
  for (auto [disabled, wasEnabled] : loaded->disabledWindows) {
    if (LoadedWindow* other = Loaded(disabled)) {
      // Restores the saved state rather than plain true, for nested modal loads. If B disabled A
      // and C then disabled both, closing C enables B but leaves A disabled until B closes.
      other->enabled = wasEnabled;
      other->native->setEnabled(wasEnabled);
    }
  }
  loaded->disabledWindows.clear();
  for (Window owned : kAllWindows) {
    if (LoadedWindow* other = Loaded(owned); other && other->owner == window) Destroy(owned);
  }
  Raise(window, {}, Event::WillBeDestroyed);
  std::unique_ptr<LoadedWindow> gone = std::move(P().loaded[Index(window)]);
  Definition(window) = std::move(gone->snapshot);
  Bury(std::move(gone->native));
  if (!AnyWindowLoaded() && P().loopEntered) RequestQuit();
}

// PositionChanged and SizeChanged for what has changed since `before`; the second only if the
// first has left the window loaded.
void RaiseGeometryEvents(Window window, Rect before) {
  const LoadedWindow* loaded = Loaded(window);
  const Rect now = loaded->native->outer();
  if (now.left != before.left || now.top != before.top) Raise(window, {}, Event::PositionChanged);
  if (Loaded(window) == loaded && (now.width != before.width || now.height != before.height)) {
    Raise(window, {}, Event::SizeChanged);
  }
}

// The help file: the program's own file with its extension replaced by "hlp".
std::string HelpFile() {
  const std::string program = HostPath(GetProgramFile());
  const std::size_t slash = program.rfind('/');
  std::size_t dot = program.rfind('.');
  // A dot before the last slash belongs to a directory. "/opt/a.b/tool" therefore becomes
  // "/opt/a.b/tool.hlp", while "/opt/tool.exe" becomes "/opt/tool.hlp".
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
  // Minimising and restoring both raise the two events without comparing rectangles. The second
  // needs a fresh check because the first handler may destroy the window.
  events.minimisedChanged = [window](bool) {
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
  // Full-screen video takes the whole screen: the windows that this one owns step aside and
  // come back when it leaves full screen.
  events.fullscreenChanged = [window](bool fullscreen) {
    for (Window owned : kAllWindows) {
      LoadedWindow* other = Loaded(owned);
      if (!other || other->owner != window) continue;
      if (fullscreen) {
        other->native->hide();
      } else {
        other->native->show();
      }
    }
  };
  return events;
}

// Out-of-range values are pulled to the nearest bound, not refused: a width of -5 becomes 0, a
// left of -40000 becomes -32627.
int Clamp(Property property, int value) {
  const bool isSize = property == Property::width || property == Property::height;
  return std::clamp(value, isSize ? 0 : -kPositionLimit, kPositionLimit);
}

// One of the four geometry fields of a rectangle, a window definition or a control definition.
template <typename Placed>
int& Field(Placed& placed, Property property) {
  // Anything but the first three falls through to height, so callers test IsGeometry first.
  switch (property) {
    case Property::left:
      return placed.left;
    case Property::top:
      return placed.top;
    case Property::width:
      return placed.width;
    default:
      return placed.height;
  }
}

bool IsGeometry(Property property) {
  return property == Property::left || property == Property::top || property == Property::width ||
         property == Property::height;
}

void WriteWindowGeometry(Window window, Property property, int value) {
  // Stored even when the window is not loaded, so the write takes effect at its next load.
  Field(Definition(window), property) = value;
  LoadedWindow* loaded = Loaded(window);
  if (!loaded) return;
  // The other three fields come from the live rectangle, since the user may have moved the window
  // since the last write. The same copy is the baseline for deciding which events to raise.
  const Rect before = loaded->native->outer();
  Rect wanted = before;
  Field(wanted, property) = value;
  loaded->native->place(wanted);
  RaiseGeometryEvents(window, before);
}

// Follows the same path as a window write but raises no event. An unknown control name is ignored.
void WriteControlGeometry(Window window, std::string_view name, Property property, int value) {
  ControlDefinition* control = ControlIn(Definition(window), name);
  if (!control) return;
  Field(*control, property) = value;
  if (LoadedWindow* loaded = Loaded(window)) {
    Rect now = loaded->native->controlRect(name);
    Field(now, property) = value;
    loaded->native->placeControl(name, now);
  }
}

}  // namespace

bool PreparePlatform(std::vector<WindowDefinition> definitions) {
  // Must come before gtk_init_check, which opens the display. X11 lets a program place its own
  // top-level windows; Wayland does not.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return false;
  // Sets up the gtkmm wrappers, which the style code below uses, because GTK was started through
  // its C function and no Gtk::Main object exists.
  Gtk::Main::init_gtkmm_internals();
  P().definitions = std::move(definitions);
  // The program's own look below any skin: the Windows default GUI font.
  auto base = Gtk::CssProvider::create();
  base->load_from_data(
      "window { font-family: \"宋体\", \"Noto Sans CJK SC\", sans-serif; font-size: 12px; }"
      "button, entry { padding: 0 2px; }");
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), base,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Window metrics above any skin: a 3-pixel frame and a 22-pixel title bar, as Windows draws
  // them, so the definitions' client areas hold their controls; a 13-pixel check box with its
  // caption 4 pixels on, so check box captions fit their controls; and no window shadows, so a
  // window's outer rectangle is what the user sees.
  auto metrics = Gtk::CssProvider::create();
  metrics->load_from_data(
      "decoration { box-shadow: none; margin: 0; padding: 2px; border-width: 1px; }"
      "headerbar { min-height: 22px; padding: 0 2px; margin: 0; border-width: 0; }"
      "headerbar button.titlebutton { margin: 0; padding: 0; min-height: 18px; min-width: 20px; }"
      "headerbar .title { font-size: 12px; }"
      "checkbutton check { min-width: 11px; min-height: 11px; margin: 0 3px 0 0; }");
  // The application priority is 600, so this sits at 700: over the base style, yet under the
  // user's own style sheet at 800.
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), metrics,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 100);
  // Every window shows the program's icon, as the desktop entry names it.
  Gtk::Window::set_default_icon_name("org.tembrix.Tembrix");
  P().ready = true;
  return true;
}

// Loads a window and raises Created, PositionChanged and SizeChanged before showing it. False
// means only that the named owner is not loaded. A modal load returns after its window is gone or
// the program is quitting.
bool LoadWindow(Window window, std::optional<Window> owner, bool modal) {
  if (owner && !Loaded(*owner)) return false;
  if (LoadedWindow* loaded = Loaded(window)) {
    // A window already loaded is just brought forward; the owner and modal arguments then have no
    // effect, and the call returns at once.
    if (!loaded->disposalPending) {
      if (loaded->native->minimised()) {
        loaded->native->restore();
      } else {
        loaded->native->present();
      }
      return true;
    }
    // Finishes the pending disposal now. The request still in the queue will later find a
    // different serial and do nothing.
    Destroy(window);
  }
  DrainEvents();

  auto loaded = std::make_unique<LoadedWindow>();
  // Copied after any Destroy above, which has by then put the unmodified definition back.
  loaded->snapshot = Definition(window);
  // A modal window is never recorded as owned, so it is not destroyed along with the window named
  // as owner.
  loaded->owner = modal ? std::nullopt : owner;
  loaded->modal = modal;
  loaded->serial = ++P().loads;
  const WindowDefinition& definition = loaded->snapshot;
  // For a centred window the definition's left and top are not used.
  const Rect start =
      definition.centred
          ? CentredOnPrimaryScreen(definition.width, definition.height)
          : Rect{definition.left, definition.top, definition.width, definition.height};
  // Building the native window and draining its first events can emit signals. Holding events
  // keeps handlers from running before Created, and before the slot is filled.
  ++P().holdingEvents;
  Gtk::Window* ownerWindow = loaded->owner ? &Loaded(*loaded->owner)->native->window() : nullptr;
  loaded->native = std::make_unique<NativeWindow>(definition, start, ownerWindow, EventsOf(window));
  LoadedWindow& created = *loaded;
  P().loaded[Index(window)] = std::move(loaded);
  DrainEvents();
  --P().holdingEvents;

  // Taken before any handler runs, because a handler that destroys the window also destroys what
  // `created` refers to. For the same reason each later step asks stillLoaded first.
  const bool showWhenLoaded = created.snapshot.visible;
  const unsigned serial = created.serial;
  auto stillLoaded = [window, serial] {
    return Loaded(window) && Loaded(window)->serial == serial;
  };
  Raise(window, {}, Event::Created);
  if (stillLoaded()) Raise(window, {}, Event::PositionChanged);
  if (stillLoaded()) Raise(window, {}, Event::SizeChanged);
  if (stillLoaded() && showWhenLoaded) created.native->show();
  if (!modal) return true;
  if (stillLoaded()) {
    for (Window other : kAllWindows) {
      LoadedWindow* candidate = Loaded(other);
      // Owned windows stay enabled; only loaded windows without an owner are blocked.
      if (other == window || !candidate || candidate->owner) continue;
      created.disabledWindows.emplace_back(other, candidate->enabled);
      candidate->enabled = false;
      candidate->native->setEnabled(false);
    }
  }
  while (stillLoaded() && !P().quitRequested) gtk_main_iteration_do(TRUE);
  return true;
}

// Destruction waits for the event loop, so a handler can dispose of its own window and still
// finish. Calling it twice is harmless: the second request finds the window gone or its serial
// changed.
void DisposeWindow(Window window) {
  LoadedWindow* loaded = Loaded(window);
  if (!loaded) return;
  loaded->disposalPending = true;
  struct Request {
    Window window;
    unsigned serial;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        const auto* request = static_cast<Request*>(data);
        LoadedWindow* target = Loaded(request->window);
        if (target && target->serial == request->serial && target->disposalPending) {
          Destroy(request->window);
        }
        return G_SOURCE_REMOVE;
      },
      new Request{window, loaded->serial},
      [](gpointer data) { delete static_cast<Request*>(data); });
}

// Geometry of a loaded window or control is read from the screen, otherwise from the definition. A
// property that does not apply gives an empty Value, which holds the integer 0; ReadInteger then
// returns 0, ReadFlag false and ReadText an empty string.
Value ReadProperty(Target target, Property property) {
  LoadedWindow* loaded = Loaded(target.window);
  WindowDefinition& definition = Definition(target.window);
  if (target.control.empty()) {
    if (IsGeometry(property)) {
      if (!loaded) return Field(definition, property);
      Rect outer = loaded->native->outer();
      return Field(outer, property);
    }
    if (property == Property::visible) return loaded ? loaded->native->shown() : definition.visible;
    if (property == Property::caption) {
      return loaded ? loaded->native->caption({}) : definition.caption;
    }
    return {};
  }
  ControlDefinition* control = ControlIn(definition, target.control);
  if (!control) return {};
  if (IsGeometry(property)) {
    if (!loaded) return Field(*control, property);
    Rect placed = loaded->native->controlRect(target.control);
    return Field(placed, property);
  }
  if (property == Property::visible) return control->visible;
  if (!loaded) return {};
  switch (property) {
    case Property::caption:
      return loaded->native->caption(target.control);
    case Property::text:
      return loaded->native->text(target.control);
    case Property::checked:
      return loaded->native->checked(target.control);
    case Property::url:
      // Answered from the definition, where WriteProperty stores each address; the browser itself
      // is not asked.
      return control->text;
    default:
      return {};
  }
}

int ReadInteger(Target target, Property property) {
  const Value value = ReadProperty(target, property);
  return std::holds_alternative<int>(value) ? std::get<int>(value) : 0;
}

bool ReadFlag(Target target, Property property) {
  const Value value = ReadProperty(target, property);
  return std::holds_alternative<bool>(value) && std::get<bool>(value);
}

std::string ReadText(Target target, Property property) {
  const Value value = ReadProperty(target, property);
  return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : std::string();
}

// A value of the wrong type is dropped silently. Geometry and a window's own visibility are stored
// even when it is not loaded; captions and addresses need a loaded window.
void WriteProperty(Target target, Property property, Value value) {
  LoadedWindow* loaded = Loaded(target.window);
  if (IsGeometry(property)) {
    if (!std::holds_alternative<int>(value)) return;
    const int clamped = Clamp(property, std::get<int>(value));
    if (target.control.empty()) {
      WriteWindowGeometry(target.window, property, clamped);
    } else {
      WriteControlGeometry(target.window, target.control, property, clamped);
    }
    return;
  }
  if (property == Property::visible && target.control.empty()) {
    if (!std::holds_alternative<bool>(value)) return;
    const bool visible = std::get<bool>(value);
    Definition(target.window).visible = visible;
    if (!loaded) return;
    if (visible) {
      loaded->native->show();
    } else {
      loaded->native->hide();
    }
    return;
  }
  if (!loaded || !std::holds_alternative<std::string>(value)) return;
  const std::string& text = std::get<std::string>(value);
  if (property == Property::caption) {
    loaded->native->setCaption(target.control, text);
  } else if (property == Property::url) {
    // The cast gives null for a control of another kind, and the write is then ignored.
    if (auto* box = dynamic_cast<gtk::BrowserBox*>(loaded->native->control(target.control))) {
      ControlIn(Definition(target.window), target.control)->text = text;
      box->navigate(text);
    }
  }
}

void RefreshBrowser(Target browser) {
  if (LoadedWindow* loaded = Loaded(browser.window)) {
    if (auto* box = dynamic_cast<gtk::BrowserBox*>(loaded->native->control(browser.control))) {
      box->refresh();
    }
  }
}

// Blocks the calling thread, so no events are dispatched meanwhile. Zero and negative times return
// at once.
void SleepMilliseconds(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void RunEventLoop() {
  P().loopEntered = true;
  // With no window left, nothing would ever request quitting and the loop would block for good.
  if (!AnyWindowLoaded()) return;
  while (!P().quitRequested) gtk_main_iteration_do(TRUE);
}

void AtEndOfRun(void (*release)()) {
  P().releases.push_back(release);
}

void EndOfRunCleanup() {
  // Never lowered again: from here to the end no handler runs, even if a release function causes
  // events.
  ++P().holdingEvents;
  for (auto release : P().releases) release();
  // Makes a second call do nothing, so each release function runs once.
  P().releases.clear();
}

void EndProgram(int exitCode) {
  EndOfRunCleanup();
  // _Exit skips the usual flushing of streams, and also static destructors, so the Platform object
  // and its windows are left to the system.
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

}  // namespace tembrix

namespace tembrix {

// Lends the toolkit window, or null when it is not loaded. The pointer must not be kept, since the
// object dies soon after Destroy.
Gtk::Window* PlatformWindowOf(Window window) {
  LoadedWindow* loaded = Loaded(window);
  return loaded ? &loaded->native->window() : nullptr;
}

void FatalError(std::string_view description) {
  // The message box runs a nested event loop, in which handlers must not act on a program that has
  // already failed.
  ++P().holdingEvents;
  const std::string text(description);
  std::fprintf(stderr, "tembrix: 运行时错误: %s\n", text.c_str());
  // An error may come before PreparePlatform has succeeded, so the toolkit is started here if
  // needed. Without a display the text on standard error is the only report.
  if (P().ready || gtk_init_check(nullptr, nullptr)) {
    Gtk::Main::init_gtkmm_internals();
    ShowMessageBox(text, MessageBoxStyle::IconError, "运行时错误");
  }
  EndProgram(-1);
}

}  // namespace tembrix
