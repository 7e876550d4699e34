#include "browser/recovery_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace tembrix::browser {
namespace {

constexpr gint64 kSecond = G_USEC_PER_SEC;

TEST(ReloadBudgetTest, SoManyReloadsAMinuteCountedFromTheFirst) {
  const struct {
    int perMinute;
    std::vector<gint64> at;  // seconds
    std::vector<bool> allowed;
  } cases[] = {
      // The memory ceiling: once a minute; the second within it stays down.
      {1, {0, 59, 60}, {true, false, true}},
      {1, {0, 30, 61, 62}, {true, false, true, false}},
      // Failed starts: three a minute, the minute counted from the first, not sliding.
      {3, {0, 1, 2, 3, 59}, {true, true, true, false, false}},
      {3, {0, 50, 59, 61, 62, 63, 64}, {true, true, true, true, true, true, false}},
  };
  for (const auto& c : cases) {
    ReloadBudget budget(c.perMinute);
    for (std::size_t i = 0; i < c.at.size(); ++i) {
      EXPECT_EQ(budget.take(c.at[i] * kSecond), c.allowed[i])
          << c.perMinute << " a minute, reload at " << c.at[i] << " s";
    }
  }
}

using Tick = HangRule::Tick;

TEST(HangRuleTest, AQuietPageIsNotAsked) {
  HangRule rule;
  EXPECT_EQ(rule.tick(100 * kSecond), Tick::Stop);
}

TEST(HangRuleTest, ALoadingPageUnansweredForFiveSecondsIsReloadedThreeTimesAtMost) {
  HangRule rule;
  rule.loadStarted();
  gint64 now = 100 * kSecond;
  for (int reload = 1; reload <= HangRule::kReloads + 1; ++reload) {
    ASSERT_EQ(rule.tick(now), Tick::Ask);
    for (int second = 1; second < 5; ++second) {
      EXPECT_EQ(rule.tick(now + second * kSecond), Tick::Wait) << second << " s unanswered";
    }
    now += 5 * kSecond;
    const Tick hung = rule.tick(now);
    if (reload <= HangRule::kReloads) {
      EXPECT_EQ(hung, Tick::ReloadHungPage) << "hang " << reload;
    } else {
      EXPECT_EQ(hung, Tick::Wait) << "a page that hangs every time stays down";
    }
    now += kSecond;
  }
  // A page that has loaded has its three again.
  rule.loadFinished();
  rule.loadStarted();
  ASSERT_EQ(rule.tick(now), Tick::Ask);
  EXPECT_EQ(rule.tick(now + 5 * kSecond), Tick::ReloadHungPage);
}

TEST(HangRuleTest, AnAnsweringPageIsAskedWhileItLoadsThenLeftAlone) {
  HangRule rule;
  rule.loadStarted();
  const gint64 start = 100 * kSecond;
  for (int second = 0; second < 10; ++second) {
    EXPECT_EQ(rule.tick(start + second * kSecond), Tick::Ask) << second;
    rule.answered();
  }
  rule.loadFinished();
  EXPECT_EQ(rule.tick(start + 10 * kSecond), Tick::Stop);
}

TEST(HangRuleTest, VideosKeepThePageWatchedForAMinute) {
  HangRule rule;
  const gint64 start = 100 * kSecond;
  rule.mediaActive(start);
  EXPECT_EQ(rule.tick(start + kSecond), Tick::Ask);
  rule.answered();
  EXPECT_EQ(rule.tick(start + 59 * kSecond), Tick::Ask);
  rule.answered();
  EXPECT_EQ(rule.tick(start + 60 * kSecond), Tick::Stop);
  // A hang within the minute is a hang, as while loading.
  rule.mediaActive(start + 70 * kSecond);
  ASSERT_EQ(rule.tick(start + 71 * kSecond), Tick::Ask);
  EXPECT_EQ(rule.tick(start + 76 * kSecond), Tick::ReloadHungPage);
}

TEST(MemoryRulesTest, TheNextReadComesAsSoonAsTheFastestLeakCouldPassTheCeiling) {
  const struct {
    unsigned long limit, largest;
    bool listStale;
    unsigned seconds;
  } cases[] = {
      {1024, 0, false, 4},     // 256 MiB a second would need four
      {1024, 300, false, 2},   //
      {1024, 900, false, 1},   // near the ceiling: every second
      {1024, 1024, false, 1},  //
      {8192, 0, false, 10},    // far below it: ten at the most
      {1024, 0, true, 1},      // a new process is read within a second
      {1024, 2048, false, 1},  // one past it, not yet ended
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SecondsUntilNextMemoryRead(c.limit, c.largest, c.listStale), c.seconds)
        << c.largest << " of " << c.limit << " MiB" << (c.listStale ? ", list stale" : "");
  }
}

TEST(MemoryRulesTest, ProcessStatReadFromTheLastParenthesis) {
  const struct {
    const char* stat;
    std::optional<ProcessEntry> entry;
  } cases[] = {
      {"4242 (WebKitWebProces) S 4200 4242 4200 0 -1", ProcessEntry{4200, "WebKitWebProces"}},
      {"17 (a (b) c) R 9 17", ProcessEntry{9, "a (b) c"}},
      {"17 () S 3", ProcessEntry{3, ""}},
      {"17 (gone) Z 9 17", std::nullopt},  // ended, not yet reaped
      {"17 (gone) X 9 17", std::nullopt},
      {"17 no name S 9", std::nullopt},
      {"17 ) odd ( S 9", std::nullopt},
      {"17 (cut) S", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<ProcessEntry> read = ParseProcessStat(c.stat);
    ASSERT_EQ(read.has_value(), c.entry.has_value()) << c.stat;
    if (!read) continue;
    EXPECT_EQ(read->name, c.entry->name) << c.stat;
    EXPECT_EQ(read->parent, c.entry->parent) << c.stat;
  }
}

}  // namespace
}  // namespace tembrix::browser
