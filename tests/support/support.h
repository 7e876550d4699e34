#pragma once
// What several test suites need alike: temporary directories, commands, the fatal error's box.

#include <string>
#include <vector>

namespace tembrix::testing {

// A new directory from a g_dir_make_tmp pattern ("name-XXXXXX"); empty when none could be made.
std::string MakeTemporaryDirectory(const char* pattern);

// Runs a command found along PATH and gives what it wrote to standard output.
std::string CommandOutput(const std::vector<std::string>& words);

// The X window id of the fatal error's box ("运行时错误"), or empty while there is none.
std::string FatalBoxWindow();

// Presses a key in the box; focusing it first works also without a window manager.
void PressKeyInFatalBox(const std::string& window, const char* key);

}  // namespace tembrix::testing
