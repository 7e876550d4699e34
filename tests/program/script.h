#pragma once
// The script a test plays in the program's child process: steps that run inside the program's
// event loops, as a user's actions would arrive.

#include <functional>
#include <string>
#include <vector>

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

// In the child, before the program starts: plays the steps once its loop runs. Each action is
// noted as "step"; a wait that lasts too long is noted as "script.timeout" and passed.
void StartScript(std::vector<Step> steps);

}  // namespace tembrix::testing
