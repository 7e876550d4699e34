#pragma once
// Test support: the real program, started through its own entry in a child process on a drive C:
// of the test's own, driven by a script of steps that run inside its event loops, as a user's
// actions would arrive; what the steps saw comes back as notes, with the exit code.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "child_process.h"
#include "steps.h"
#include "window_manager.h"

namespace tembrix::testing {

// What a run left behind.
struct RunResult : ChildEnd {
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
  // Set in the program's environment at each run, beside the test's own folders.
  std::vector<std::pair<std::string, std::string>> environment_;
};

}  // namespace tembrix::testing
