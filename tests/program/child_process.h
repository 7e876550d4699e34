#pragma once
// The child process protocol: the test forks, the child runs the program and sends notes back
// on a pipe, one line "key<TAB>value" each (backslash, newline and tab escaped), until it ends.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tembrix::testing {

using Notes = std::vector<std::pair<std::string, std::string>>;

// How a child ended and what it noted.
struct ChildEnd {
  int exitCode = -1;  // 128 + the signal's number when a signal ended it
  bool timedOut = false;
  Notes notes;
};

// Runs the body in a child process and gives its return value as the exit code. A child still
// running at the deadline is killed.
ChildEnd RunInChild(const std::function<int()>& body, std::chrono::seconds deadline);

// In the child: sends a note to the test.
void WriteNote(std::string_view key, std::string_view value);

}  // namespace tembrix::testing
