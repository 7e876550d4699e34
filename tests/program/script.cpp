#include "script.h"

#include <glib.h>

#include "child_process.h"

namespace tembrix::testing {
namespace {

// A user's pace: long enough for the X server and GTK's frame clock to settle between steps.
constexpr guint kStepPauseMs = 150;
constexpr guint kPollMs = 20;
constexpr gint64 kLongestWaitUs = 15'000'000;

struct Script {
  std::vector<Step> steps;
  std::size_t next = 0;
  gint64 started = 0;
  gint64 waitingSince = 0;
};

Script& TheScript() {
  static Script script;
  return script;
}

gboolean RunNextStep(gpointer);

void ScheduleNextStep(guint delayMs) {
  g_timeout_add(delayMs, RunNextStep, nullptr);
}

gboolean RunNextStep(gpointer) {
  Script& script = TheScript();
  if (script.next >= script.steps.size()) return G_SOURCE_REMOVE;
  const Step& step = script.steps[script.next];
  if (step.until) {
    if (script.waitingSince == 0) script.waitingSince = g_get_monotonic_time();
    const bool timedOut = g_get_monotonic_time() - script.waitingSince > kLongestWaitUs;
    if (!step.until() && !timedOut) {
      ScheduleNextStep(kPollMs);
      return G_SOURCE_REMOVE;
    }
    if (timedOut) WriteNote("script.timeout", step.what);
    script.waitingSince = 0;
    ++script.next;
    ScheduleNextStep(kStepPauseMs);
    return G_SOURCE_REMOVE;
  }
  ++script.next;
  // Due before the action runs: an action that blocks in a nested loop is answered by the next.
  ScheduleNextStep(kStepPauseMs);
  WriteNote("step",
            std::to_string((g_get_monotonic_time() - script.started) / 1000) + " ms: " + step.what);
  step.act();
  return G_SOURCE_REMOVE;
}

}  // namespace

Step Do(std::string what, std::function<void()> act) {
  return {std::move(what), std::move(act), {}};
}

Step WaitFor(std::string what, std::function<bool()> condition) {
  return {std::move(what), {}, std::move(condition)};
}

void StartScript(std::vector<Step> steps) {
  TheScript().steps = std::move(steps);
  TheScript().started = g_get_monotonic_time();
  ScheduleNextStep(kStepPauseMs);
}

}  // namespace tembrix::testing
