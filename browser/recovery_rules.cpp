#include "browser/recovery_rules.h"

#include <algorithm>
#include <cstdio>

namespace tembrix::browser {
namespace {

// A process is read again once it could have reached the ceiling growing this fast, which the
// watch stops within a second of passing it: every second near the ceiling, every few seconds
// well below it. Each reading is cheap, but on a virtual machine each wake of the program costs
// about a millisecond of CPU, which a quiet page would pay every second.
constexpr unsigned long kFastestLeakMiBPerSecond = 256;
constexpr unsigned long kLongestWaitSeconds = 10;

}  // namespace

bool ReloadBudget::take(gint64 now) {
  if (count_ == 0 || now - since_ >= 60 * G_USEC_PER_SEC) {
    since_ = now;
    count_ = 0;
  }
  return count_++ < perMinute_;
}

HangRule::Tick HangRule::tick(gint64 now) {
  if (askedAt_ != 0) {
    if (now - askedAt_ < kHungAfter) return Tick::Wait;
    askedAt_ = 0;
    if (reloads_ == kReloads) return Tick::Wait;
    ++reloads_;
    return Tick::ReloadHungPage;
  }
  if (!loading_ && now >= mediaUntil_) return Tick::Stop;
  askedAt_ = now;
  return Tick::Ask;
}

unsigned SecondsUntilNextMemoryRead(unsigned long limitMiB, unsigned long largestMiB,
                                    bool listStale) {
  const unsigned long headroom = listStale || largestMiB > limitMiB ? 0 : limitMiB - largestMiB;
  return static_cast<unsigned>(
      std::clamp<unsigned long>(headroom / kFastestLeakMiBPerSecond, 1, kLongestWaitSeconds));
}

std::optional<ProcessEntry> ParseProcessStat(std::string_view stat) {
  const std::size_t open = stat.find('('), close = stat.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::nullopt;
  }
  ProcessEntry entry;
  entry.name = std::string(stat.substr(open + 1, close - open - 1));
  char state = 0;
  int parent = 0;
  const std::string fields(stat.substr(close + 1));
  if (std::sscanf(fields.c_str(), " %c %d", &state, &parent) != 2) return std::nullopt;
  if (state == 'Z' || state == 'X') return std::nullopt;  // ended, not yet reaped
  entry.parent = parent;
  return entry;
}

}  // namespace tembrix::browser
