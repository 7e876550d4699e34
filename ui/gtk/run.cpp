// The run: starting the toolkit with the program's look, the event loop, and the ways the run
// ends.

#include <gtkmm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "ui/gtk/backend.h"
#include "ui/platform.h"

namespace tembrix {

using namespace gtk;

bool PreparePlatform(std::vector<WindowDefinition> definitions, HandlerTable handlers) {
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return false;
  Gtk::Main::init_gtkmm_internals();
  State().definitions = std::move(definitions);
  State().handlers = std::move(handlers);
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
  State().ready = true;
  return true;
}

void SleepMilliseconds(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void RunEventLoop() {
  State().loopEntered = true;
  if (!AnyWindowLoaded()) return;
  while (!State().quitRequested) gtk_main_iteration_do(TRUE);
}

void AtEndOfRun(void (*release)()) {
  State().releases.push_back(release);
}

void EndOfRunCleanup() {
  ++State().holdingEvents;
  for (auto release : State().releases) release();
  State().releases.clear();
}

void EndProgram(int exitCode) {
  EndOfRunCleanup();
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

void FatalError(std::string_view description) {
  ++State().holdingEvents;
  const std::string text(description);
  std::fprintf(stderr, "tembrix: 运行时错误: %s\n", text.c_str());
  if (State().ready || gtk_init_check(nullptr, nullptr)) {
    Gtk::Main::init_gtkmm_internals();
    ShowMessageBox(text, MessageBoxStyle::IconError, "运行时错误");
  }
  EndProgram(-1);
}

}  // namespace tembrix
