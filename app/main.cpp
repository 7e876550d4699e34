// Tembrix: video web sites in an embedded browser, behind a consent notice.

#include <filesystem>

#include "app/handlers.h"
#include "host/paths.h"
#include "skin/skin.h"
#include "ui/platform.h"
#include "ui/windows.h"

using namespace tembrix;

// The program takes no arguments and ignores any it is given.
int main() {
  FixRunDirectory(std::filesystem::read_symlink("/proc/self/exe").string());
  if (!PreparePlatform(ProgramWindows(), ProgramHandlers())) {
    FatalError("无法打开显示器，窗口定义无法载入。");
  }
  AtEndOfRun(ReleaseSkinEngine);
  DeploySkinEngine();
  if (!LoadWindow(Window::MainWindow)) FatalError("无法载入启动窗口 MainWindow。");
  RunEventLoop();
  EndOfRunCleanup();
  return 0;
}
