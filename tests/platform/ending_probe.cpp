// The ends of a run, in a process of its own since they end the process:
// platform_ending_probe last-window | end-program | fatal-error
//
// Prints every raised event as it happens, "released" when the end of the run releases what
// the program loaded, and "loop ended" when the main event loop returns.
//
// last-window: a window destroyed before the main loop is entered ends nothing; then
//   MainWindow with ToolWindow owned by it; MainWindow disposed of inside the main loop.
// end-program: EndProgram (0) from inside the main loop while MainWindow is hidden.
// fatal-error: FatalError from inside the main loop; the test closes its box.

#include <cstdio>
#include <string_view>

#include "display.h"
#include "recorder.h"
#include "ui/platform.h"

using namespace tembrix;
using namespace tembrix::testing;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string_view mode = argv[1];
  Events().echo = true;
  if (!PreparePlatform(RecordingWindows(), RecordingHandlers())) return 3;
  AtEndOfRun([] {
    std::printf("released\n");
    std::fflush(stdout);
  });

  if (mode == "last-window") {
    LoadWindow(Window::ToolWindow);
    DisposeWindow(Window::ToolWindow);
    LoadWindow(Window::MainWindow);  // takes up the disposal first
    LoadWindow(Window::ToolWindow, Window::MainWindow);
    RunSoon([] { DisposeWindow(Window::MainWindow); });
  } else if (mode == "end-program") {
    WriteProperty(Window::MainWindow, Property::Visible, false);
    LoadWindow(Window::MainWindow);
    RunSoon([] { EndProgram(0); });
  } else if (mode == "fatal-error") {
    LoadWindow(Window::MainWindow);
    RunSoon([] { FatalError("测试中的致命错误"); });
  } else {
    return 2;
  }
  RunEventLoop();
  std::printf("loop ended\n");
  EndOfRunCleanup();
  return 0;
}
