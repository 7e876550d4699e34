#include "viewer/main_window.h"

#include "host/conversions.h"
#include "panel/tool_window.h"
#include "settings/settings.h"
#include "settings/settings_files.h"
#include "ui/controls.h"
#include "ui/platform.h"

namespace tembrix {
namespace {

using enum Window;
using enum Property;

// The browser box leaves this much of the window's outer size to the frame and title bar.
constexpr double kFrameWidth = 10.0;
constexpr double kFrameHeight = 40.0;

// A stored size, with the window's current one as the default, written back to the window.
void RestoreDimension(Property dimension, std::string_view file, std::string_view key) {
  const std::string current = IntegerToText(ReadInteger(MainWindow, dimension));
  const std::string stored = ReadIniValue(file, kSizeSection, key, current);
  WriteProperty(MainWindow, dimension, TruncateToInteger(TextToNumber(stored)));
}

void SaveDimension(Property dimension, std::string_view file, std::string_view key) {
  WriteIniValue(file, kSizeSection, key, IntegerToText(ReadInteger(MainWindow, dimension)));
}

}  // namespace

void OnMainWindowCreated() {
  WriteProperty(MainWindow, Visible, false);
  LoadWindow(NoticeWindow, std::nullopt, true);  // returns once the notice is accepted
  RestoreDimension(Width, kWidthFile, kWidthKey);
  RestoreDimension(Height, kHeightFile, kHeightKey);
  WriteProperty({MainWindow, kBrowserBox}, Url,
                ReadIniValue(kAddressFile, kAddressSection, kAddressKey));
}

void OnMainWindowSizeChanged() {
  WriteProperty({MainWindow, kBrowserBox}, Width,
                TruncateToInteger(ReadInteger(MainWindow, Width) - kFrameWidth));
  WriteProperty({MainWindow, kBrowserBox}, Height,
                TruncateToInteger(ReadInteger(MainWindow, Height) - kFrameHeight));
  DockToolWindow(MainWindow);
}

void OnMainWindowPositionChanged() {
  DockToolWindow(MainWindow);
}

void OnMainWindowWillBeDestroyed() {
  SaveDimension(Width, kWidthFile, kWidthKey);
  SaveDimension(Height, kHeightFile, kHeightKey);
}

}  // namespace tembrix
