// The run: starting the toolkit with the program's look, the event loop, and the ways the run
// ends.

#include <glib-unix.h>
#include <gtkmm.h>
#include <malloc.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <clocale>
#include <cstdlib>
#include <thread>

#include "browser/engine_environment.h"
#include "host/report.h"
#include "ui/gtk/backend.h"
#include "ui/platform.h"

namespace tembrix {
namespace gtk {

// --- The end of a session ---

// The session asks the program to end as a log-off asks a Windows program: each loaded window
// with a CanBeClosed handler is asked (the notice's handler ends the program there), then the
// windows go as when the user closes MainWindow, so WillBeDestroyed saves what it saves. A
// window cannot refuse: a signal is not a question.
void EndSession() {
  ThePlatform().sessionEndPending = false;
  ThePlatform().sessionEnding = true;
  for (Window window : kAllWindows) {
    if (Loaded(window)) Raise(window, {}, Event::CanBeClosed);
  }
  for (Window window : kAllWindows) {
    if (Loaded(window)) DestroyWindow(window);
  }
  // Before the main loop runs (at the notice) nothing else would end the run.
  if (!ThePlatform().loopEntered) EndProgram(0);
}

void ActOnPendingSessionEnd() {
  if (!ThePlatform().sessionEndPending) return;
  // At once, from the loop, once the handler that was at work has returned to it.
  Glib::signal_idle().connect_once(
      [] {
        if (ThePlatform().sessionEndPending && ThePlatform().runningHandlers == 0) EndSession();
      },
      G_PRIORITY_HIGH);
}

namespace {

// SIGTERM (the session manager, systemd, kill), SIGHUP (a closed terminal) and SIGINT (Ctrl+C)
// come through the event loop, never in the middle of a handler: one at work (a message box,
// the delete animation) finishes first. A second signal while the first is being acted on ends
// the program at once, with the status a shell gives a program ended by that signal.
constexpr int kSessionEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

gboolean OnSessionEndSignal(gpointer signalNumber) {
  const int number = GPOINTER_TO_INT(signalNumber);
  if (ThePlatform().sessionEnding || ThePlatform().sessionEndPending ||
      ThePlatform().holdingEvents > 0) {
    EndProgram(128 + number);
  }
  if (ThePlatform().runningHandlers > 0) {
    ThePlatform().sessionEndPending = true;
  } else {
    EndSession();
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace
}  // namespace gtk

using namespace gtk;

// --- Starting and running ---

bool PreparePlatform(std::vector<WindowDefinition> definitions, HandlerTable handlers) {
  // One malloc arena for the whole process, before any thread allocates. The main thread does
  // nearly all the work; the few threads beside it (the web engine's, the workers that read the
  // filters) would each keep an arena of their own, about 4 MiB of the process's memory in all,
  // for allocations that never contend.
  mallopt(M_ARENA_MAX, 1);
  // The user's locale, as GTK's start would set it, before anything is reported: the engine's
  // environment may already have something to say, in the user's words.
  setlocale(LC_ALL, "");
  browser::PrepareEngineEnvironment();
  gdk_set_allowed_backends("x11");
  // The desktop knows the program by its desktop entry's name: the web engine hands it on to the
  // portals and to the media controls (MPRIS) of its pages, which would otherwise carry a name
  // made from a hash of the program's path, and show the name below to the user.
  g_set_prgname("org.tembrix.Tembrix");
  g_set_application_name("Tembrix");
  if (!gtk_init_check(nullptr, nullptr)) return false;
  // The windows' class stays the one the desktop entry names (StartupWMClass).
  gdk_set_program_class("Tembrix");
  Gtk::Main::init_gtkmm_internals();
  ThePlatform().definitions = std::move(definitions);
  ThePlatform().handlers = std::move(handlers);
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
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), metrics,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 100);
  // Every window shows the program's icon, as the desktop entry names it.
  Gtk::Window::set_default_icon_name("org.tembrix.Tembrix");
  for (int number : kSessionEndSignals) {
    g_unix_signal_add(number, OnSessionEndSignal, GINT_TO_POINTER(number));
  }
  ThePlatform().ready = true;
  return true;
}

void SleepMilliseconds(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void RunEventLoop() {
  ThePlatform().loopEntered = true;
  if (!AnyWindowLoaded()) return;
  while (!ThePlatform().quitRequested) gtk_main_iteration_do(TRUE);
}

// --- The end of the run ---

void AtEndOfRun(void (*release)()) {
  ThePlatform().releases.push_back(release);
}

void EndOfRunCleanup() {
  ++ThePlatform().holdingEvents;
  for (auto release : ThePlatform().releases) release();
  ThePlatform().releases.clear();
}

void EndProgram(int exitCode) {
  EndOfRunCleanup();
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

void FatalError(std::string_view description) {
  ++ThePlatform().holdingEvents;
  const std::string text(description);
  ReportLine("运行时错误: %s", text.c_str());
  if (ThePlatform().ready || gtk_init_check(nullptr, nullptr)) {
    Gtk::Main::init_gtkmm_internals();
    ShowMessageBox(text, MessageBoxStyle::IconError, "运行时错误");
  }
  EndProgram(-1);
}

}  // namespace tembrix
