#pragma once
// A window manager on the test display, for the tests of what only a window manager grants.

namespace tembrix::testing {

// A window manager on the display while this lives (the program asks it for full screen). One
// that runs already is used as it is.
class WindowManager {
 public:
  WindowManager();
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

 private:
  int pid_ = -1;
};

}  // namespace tembrix::testing
