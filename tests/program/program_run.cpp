/*
 * Runs the real program in a child process on a temporary directory of the test's own and turns
 * what comes back into checks and lookups. SetUp makes the data, cache and run folders, Run points
 * the child's XDG variables at them and hands the script over before entering TembrixMain, and
 * TearDown removes the whole tree. The drive C: helpers work on the same tree from the test's
 * side, so a test can place files before a run and read them after it.
 */
#include "program_run.h"

#include <glib/gstdio.h>

#include <filesystem>

#include "support.h"

// The program's own entry, built for these tests under this name (see CMakeLists.txt).
int TembrixMain();

namespace tembrix::testing {
namespace {

namespace fs = std::filesystem;

// A whole run, from start to exit, may take this long before the child is ended.
constexpr auto kRunDeadline = std::chrono::seconds(60);

}  // namespace

std::string RunResult::operator[](std::string_view key) const {
  for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
    if (it->first == key) return it->second;
  }
  return "(not noted)";
}

std::vector<std::string> RunResult::All(std::string_view key) const {
  std::vector<std::string> values;
  for (const auto& [noted, value] : notes) {
    if (noted == key) values.push_back(value);
  }
  return values;
}

std::vector<std::string> RunResult::Order() const {
  std::vector<std::string> keys;
  for (const auto& note : notes) keys.push_back(note.first);
  return keys;
}

std::ostream& operator<<(std::ostream& out, const RunResult& run) {
  out << "exit code " << run.exitCode << (run.timedOut ? " (ended after the deadline)" : "")
      << "\n";
  for (const auto& [key, value] : run.notes) out << "  " << key << ": " << value << "\n";
  return out;
}

void ProgramTest::SetUp() {
  root_ = MakeTemporaryDirectory("tembrix-program-XXXXXX");
  ASSERT_FALSE(root_.empty());
  for (const char* directory : {"data", "cache", "run"}) {
    ASSERT_EQ(g_mkdir((root_ + "/" + directory).c_str(), 0700), 0) << directory;
  }
}

void ProgramTest::TearDown() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

RunResult ProgramTest::Run(std::vector<Step> steps) {
  const RunResult result{RunInChild(
      [&] {
        g_setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), TRUE);
        g_setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), TRUE);
        g_setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), TRUE);
        for (const auto& [name, value] : environment_) g_setenv(name.c_str(), value.c_str(), TRUE);
        // StartScript only sets a timer on the main loop, so it has to come before TembrixMain,
        // whose loops then play the steps.
        StartScript(std::move(steps));
        return TembrixMain();
      },
      kRunDeadline)};
  EXPECT_FALSE(result.timedOut) << result;
  // A wait that runs out leaves a note and the script goes on, so the exit code alone would not
  // show it.
  for (const char* trouble : {"script.timeout", "script.error"}) {
    EXPECT_TRUE(result.All(trouble).empty()) << result;
  }
  return result;
}

std::string ProgramTest::OnDriveC(std::string_view name) const {
  return root_ + "/data/tembrix/drive_c/" + std::string(name);
}

std::optional<std::string> ProgramTest::DriveCFile(std::string_view name) const {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(OnDriveC(name).c_str(), &contents, &length, nullptr)) {
    return std::nullopt;
  }
  std::string bytes(contents, length);
  g_free(contents);
  return bytes;
}

void ProgramTest::PutOnDriveC(std::string_view name, std::string_view bytes) const {
  const std::string path = OnDriveC(name);
  // Before the first run drive C: has no folder yet, and g_file_set_contents does not create one.
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(
      g_file_set_contents(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()), nullptr))
      << path;
}

}  // namespace tembrix::testing
