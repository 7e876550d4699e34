// How a run ends: the main loop's end when the last window goes, EndProgram and FatalError,
// each in a probe process of its own.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "display.h"
#include "support.h"

namespace tembrix::testing {
namespace {

// The defaults describe a probe that could not be started: RunProbe returns them unchanged, and
// the tests stop at `ended`.
struct ProbeRun {
  bool ended = false;
  int exitCode = -1;
  std::string output, errors;
  bool fatalBoxClosed = false;
};

// Closes the fatal error's box with Esc, once it is on the screen.
bool CloseFatalBox() {
  // An empty name means the box is not up yet; RunProbe then tries again on its next round.
  const std::string box = FatalBoxWindow();
  if (box.empty()) return false;
  PressKeyInFatalBox(box, "Escape");
  return true;
}

ProbeRun RunProbe(const char* mode) {
  const char* argv[] = {PROBE_FILE, mode, nullptr};
  GSubprocess* child = g_subprocess_newv(
      argv, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
      nullptr);
  ProbeRun run;
  if (!child) return run;
  gchar* output = nullptr;
  gchar* errors = nullptr;
  bool communicated = false;
  // The callback has no captures, as GLib takes a plain function pointer, so it reaches RunProbe's
  // locals through this struct.
  struct Call {
    gchar **output, **errors;
    bool* done;
  } call{&output, &errors, &communicated};
  g_subprocess_communicate_utf8_async(
      child, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* finished = static_cast<Call*>(data);
        g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, finished->output,
                                             finished->errors, nullptr);
        *finished->done = true;
      },
      &call);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // The pipes are read by the main context, so the callback can only run while this loop pumps.
  while (!communicated && std::chrono::steady_clock::now() < deadline) {
    if (std::string_view(mode) == "fatal-error" && !run.fatalBoxClosed) {
      run.fatalBoxClosed = CloseFatalBox();
    }
    Pump(100ms);
  }
  if (!communicated) {
    g_subprocess_force_exit(child);
    // Killing the probe closes its pipes, which completes the pending read. The callback writes
    // into this frame, so it is waited for here before returning.
    PumpUntil([&] { return communicated; });
  }
  g_subprocess_wait(child, nullptr, nullptr);
  run.ended = communicated;
  // An exit status exists only after a normal exit; a probe ended by a signal gives -1.
  run.exitCode = g_subprocess_get_if_exited(child) ? g_subprocess_get_exit_status(child) : -1;
  run.output = output ? output : "";
  run.errors = errors ? errors : "";
  g_free(output);
  g_free(errors);
  g_object_unref(child);
  return run;
}

TEST(EndingTest, TheMainLoopEndsWhenTheLastWindowGoes) {
  const ProbeRun run = RunProbe("last-window");
  ASSERT_TRUE(run.ended) << "the main loop did not end";
  EXPECT_EQ(run.exitCode, 0);
  // The first ToolWindow is gone before MainWindow is created, yet the loop still runs afterwards.
  // Disposing of MainWindow then destroys its owned ToolWindow first, and the release follows the
  // loop's return.
  EXPECT_EQ(run.output,
            "ToolWindow.Created\nToolWindow.PositionChanged\nToolWindow.SizeChanged\n"
            "ToolWindow.WillBeDestroyed\n"
            "MainWindow.Created\nMainWindow.PositionChanged\nMainWindow.SizeChanged\n"
            "ToolWindow.Created\nToolWindow.PositionChanged\nToolWindow.SizeChanged\n"
            "ToolWindow.WillBeDestroyed\nMainWindow.WillBeDestroyed\n"
            "loop ended\nreleased\n")
      << run.errors;
}

TEST(EndingTest, EndProgramRaisesNothingAndReleases) {
  const ProbeRun run = RunProbe("end-program");
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, 0);
  // There is no WillBeDestroyed, and no "loop ended" either, since the process exits inside
  // EndProgram and RunEventLoop never returns.
  EXPECT_EQ(run.output,
            "MainWindow.Created\nMainWindow.PositionChanged\nMainWindow.SizeChanged\nreleased\n")
      << run.errors;
}

TEST(EndingTest, FatalErrorShowsItsBoxThenEndsWith255) {
  const ProbeRun run = RunProbe("fatal-error");
  ASSERT_TRUE(run.ended);
  EXPECT_TRUE(run.fatalBoxClosed) << "no box titled 运行时错误";
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.output,
            "MainWindow.Created\nMainWindow.PositionChanged\nMainWindow.SizeChanged\nreleased\n")
      << run.errors;
  // The message must also reach standard error, not just the box.
  EXPECT_NE(run.errors.find("测试中的致命错误"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace tembrix::testing
