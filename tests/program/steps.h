#pragma once
// The steps a test's script is made of: what the user does, what the test waits for, and what
// it notes of the program's windows, its browser box and the screen.

#include <functional>
#include <string>

#include "script.h"
#include "ui/definitions.h"
#include "ui/platform.h"

namespace tembrix::testing {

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
// Waits until the browser box goes to this address (its view's URI): an address given while the
// box still starts its web process waits for it.
Step WaitForBrowserAt(std::string_view address);

// Observations, noted under a key.
// The toplevel's outer rectangle as the X server has it, "left,top,width,height", or "hidden"
// when it is not viewable.
Step NoteGeometry(std::string key, Window window);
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

}  // namespace tembrix::testing
