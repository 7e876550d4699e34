/*
 * Pins how three engine settings are read from text, each by a table of settings and expected
 * results. A null pointer stands for an unset setting and gives the default.
 */
#include "browser/engine_policy.h"

#include <gtest/gtest.h>

namespace tembrix::browser {
namespace {

// Only "off", in either case shown, turns compositing off; another word such as "auto" leaves it
// on.
TEST(EnginePolicyTest, CompositingStaysOnUnlessTurnedOff) {
  const struct {
    const char* setting;
    bool accelerated;
  } cases[] = {
      {nullptr, true}, {"on", true},   {"auto", true},
      {"", true},      {"off", false}, {"OFF", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UseAcceleratedCompositing(c.setting), c.accelerated)
        << (c.setting ? c.setting : "(unset)");
  }
}

// "off" and "0" mean no limit at all, while text that is no usable number, such as "1.5G", "-5" or
// a value too large, falls back to 1024. A number that is too small is raised, so "10" gives 64.
TEST(EnginePolicyTest, WebProcessMemoryLimitFromTheSetting) {
  const struct {
    const char* setting;
    std::optional<unsigned> mebibytes;
  } cases[] = {
      {nullptr, 1024u},       {"2048", 2048u},
      {"300", 300u},          {"10", 64u},  // too little for a page
      {"off", std::nullopt},  {"OFF", std::nullopt},
      {"0", std::nullopt},    {"", 1024u},
      {"1.5G", 1024u},        {"-5", 1024u},
      {"99999999999", 1024u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WebProcessMemoryLimit(c.setting), c.mebibytes) << (c.setting ? c.setting : "(unset)");
  }
}

// "none" in either case clears the default entry, and a list of types is passed on unchanged, with
// its colons and quotes.
TEST(EnginePolicyTest, MediaRequiringHardwareFromTheSetting) {
  const struct {
    const char* setting;
    std::string types;
  } cases[] = {
      {nullptr, R"(video/*; codecs="av01*")"},
      {"none", ""},
      {"NONE", ""},
      {"", ""},
      {R"(video/*; codecs="av01*":video/mp4; codecs="hvc1*")",
       R"(video/*; codecs="av01*":video/mp4; codecs="hvc1*")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MediaRequiringHardware(c.setting), c.types) << (c.setting ? c.setting : "(unset)");
  }
}

}  // namespace
}  // namespace tembrix::browser
