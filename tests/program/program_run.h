#pragma once
// Test support: the real program, started through its own entry in a child process on a drive C:
// of the test's own, driven by a script of steps that run inside its event loops, as a user's
// actions would arrive; what the steps saw comes back as notes, with the exit code.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/definitions.h"
#include "ui/platform.h"

namespace tembrix::testing {

// One moment of the script. It runs on the program's thread from whichever event loop runs at
// that time: the notice's modal loop, a message box's, or the main loop. An action step is
// taken a short pause after the step before it, and the step after it is due a pause later even
// if the action blocks (so a step can answer a message box that the one before opened). A
// waiting step holds the script until its condition holds.
struct Step {
  std::string what;
  std::function<void()> act;
  std::function<bool()> until;
};

Step Do(std::string what, std::function<void()> act);
Step WaitFor(std::string what, std::function<bool()> condition);

// What the user does.
// The control's own click, as a mouse click raises it; notes click.returned when its handler
// has returned.
Step Click(Target control);
Step ClickWithMouse(Target control);  // real X pointer input on the control's middle
Step TypeInto(Target editBox, std::string text);
Step Close(Window window);                                // a close request, as from the close box
Step PressKeys(Window window, std::string keys);          // real X key input, xdotool's key names
Step MoveByUser(Window window, int left, int top);        // moved by another X client
Step ResizeByUser(Window window, int width, int height);  // resized by another X client

// Waits until the window is on the screen, or off it.
Step WaitForShown(Window window);
Step WaitForHidden(Window window);
// Waits until the notice is gone and MainWindow is on the screen, run by the main loop.
Step WaitForMainWindow();
// Waits until the browser box has finished loading its page.
Step WaitForPageLoaded();

// Observations, noted under a key.
Step NoteGeometry(std::string key, Window window);  // "left,top,width,height" or "hidden"
Step NoteBrowser(std::string key);  // key.uri, key.title, key.size (allocation), key.property
Step NoteStatusLabel(std::string key);
// The open message box: key.title, key.text, key.type, key.buttons, key.modal, key.owner; then
// the user answers it with the Enter key.
Step AnswerMessageBox(std::string key);
// Watches the panel's status label on the screen, from another X connection, until told to
// stop: notes how far to the right its red text reaches (-1 for none) at each change, with the
// number of samples (10 ms apart) that saw it, as "extent x samples" separated by commas.
Step StartWatchingStatusLabel();
Step StopWatchingStatusLabel(std::string key);
// Saves the screen as <name>.png in the folder that TEMBRIX_TEST_SCREENSHOTS names, if any: for
// a person to look at, not for the test.
Step Screenshot(std::string name);
// Whether the skin engine library is loaded into the program.
Step NoteSkinEngineLoaded(std::string key);
Step Note(std::string key, std::function<std::string()> value);

// The toplevel's outer rectangle as the X server has it, or "hidden" when it is not viewable.
std::string XGeometry(Window window);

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

// What a run left behind.
struct RunResult {
  int exitCode = -1;
  bool timedOut = false;
  std::vector<std::pair<std::string, std::string>> notes;

  // The last note under the key, or "(not noted)".
  std::string operator[](std::string_view key) const;
  std::vector<std::string> All(std::string_view key) const;
  // The keys in the order they were noted.
  std::vector<std::string> Order() const;
};

std::ostream& operator<<(std::ostream& out, const RunResult& run);

// Each test has its own temporary data home (and so drive C:), cache and runtime directory;
// runs of one test share them, as two starts of the program share a user's files.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the program in a child process and plays the steps; the last step should end it.
  RunResult Run(std::vector<Step> steps);

  // The host path of a file on drive C:, its bytes (nothing when missing), and a way to put it.
  std::string OnDriveC(std::string_view name) const;
  std::optional<std::string> DriveCFile(std::string_view name) const;
  void PutOnDriveC(std::string_view name, std::string_view bytes) const;

  std::string root_;
};

}  // namespace tembrix::testing
