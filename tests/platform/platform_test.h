#pragma once
// Test support: one window platform for the whole test process, started on the recording
// windows with the user's directories in a temporary place; each test starts with an empty
// event log and must leave no window loaded.

#include <gtest/gtest.h>

#include "display.h"
#include "recorder.h"
#include "ui/platform.h"

namespace tembrix::testing {

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Disposes of what a test left loaded and checks that it went.
  void TearDown() override;

  // Loads and waits until the window is on the screen.
  void LoadShown(Window window, std::optional<Window> owner = std::nullopt);
  // Disposes and waits until it has been destroyed.
  void Dispose(Window window);
  bool IsLoaded(Window window) const { return Events().loaded.contains(window); }
  void React(const std::string& line, std::function<void()> reaction) {
    Events().reactions[line] = [reaction] { return reaction(), std::optional<bool>(); };
  }
  // What a CanBeClosed handler gives back.
  void Answer(const std::string& line, std::optional<bool> result) {
    Events().reactions[line] = [result] { return result; };
  }
  std::vector<std::string>& Log() { return Events().lines; }

  // The window's outer rectangle as ReadProperty gives it.
  static ScreenRect Geometry(Window window);
  // The widget of a loaded window's control, found by its place in the client area.
  static GtkWidget* ControlWidget(Window window, std::string_view control);
  static void ClickControl(Window window, std::string_view control);
};

}  // namespace tembrix::testing
