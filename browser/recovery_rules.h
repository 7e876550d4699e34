#pragma once
// The numbers behind the rules of recovery (recovery.h), apart from the engine, so that each reads
// and is tested as the rule it is: how often a page may be loaded again for one reason, when a
// page's process counts as hung, and how soon the memory watch reads the web processes again.
// Times are the monotonic clock's microseconds.

#include <glib.h>

#include <optional>
#include <string>
#include <string_view>

namespace tembrix::browser {

// At most `perMinute` reloads for one reason within a minute from the first of them, so a page
// that fails every time stays down rather than load again and again.
class ReloadBudget {
 public:
  explicit ReloadBudget(int perMinute) : perMinute_(perMinute) {}
  // Whether the page may be loaded again now; a reload asked for counts, allowed or not.
  bool take(gint64 now);

 private:
  int perMinute_;
  gint64 since_ = 0;  // the first reload of the minute
  int count_ = 0;
};

// The hang rule: while a page loads, and for a minute after its videos last started, sought or
// waited for data, its process is asked for a trivial answer every second; five seconds without
// one means it is hung, and the page is loaded again in a fresh process, up to three times before
// a page has loaded. Otherwise nothing is asked, so a quiet page costs nothing.
class HangRule {
 public:
  static constexpr gint64 kHungAfter = 5 * G_USEC_PER_SEC;
  static constexpr int kReloads = 3;
  static constexpr gint64 kMediaWatch = 60 * G_USEC_PER_SEC;

  // What the watchdog does at its tick, once a second while it watches.
  enum class Tick {
    Ask,             // ask the page now
    Wait,            // a question is unanswered, or a hung page has had all its reloads
    ReloadHungPage,  // the process is hung: end it and load the page again
    Stop,            // nothing to watch for: stop ticking
  };

  void loadStarted() { loading_ = true; }
  void loadFinished() {
    loading_ = false;
    reloads_ = 0;
  }
  void mediaActive(gint64 now) { mediaUntil_ = now + kMediaWatch; }
  void answered() { askedAt_ = 0; }
  Tick tick(gint64 now);

 private:
  bool loading_ = false;
  gint64 mediaUntil_ = 0;
  gint64 askedAt_ = 0;  // when the unanswered question was asked, or 0
  int reloads_ = 0;     // since a page last finished loading
};

// How many seconds the memory watch waits before it reads the web processes again, with the
// largest of them `largestMiB` under a ceiling of `limitMiB`: as long as a page leaking at the
// fastest could take to reach the ceiling, from one second to ten. A list of processes that must
// be made anew is read in a second.
unsigned SecondsUntilNextMemoryRead(unsigned long limitMiB, unsigned long largestMiB,
                                    bool listStale);

// A process as /proc/PID/stat describes it: "PID (NAME) STATE PPID ...", the name possibly
// holding blanks and parentheses. Nothing for a process that has ended but is not yet reaped.
struct ProcessEntry {
  int parent = 0;
  std::string name;
};
std::optional<ProcessEntry> ParseProcessStat(std::string_view stat);

}  // namespace tembrix::browser
