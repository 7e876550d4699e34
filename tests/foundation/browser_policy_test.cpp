/*
 * Checks the decisions behind a browser box: typed text becomes an address, a control definition
 * becomes browser settings, and the settings for compositing, web process memory and hardware-only
 * media are read from text. The tests walk tables of inputs and expected results, and a failing
 * row names its input. A null setting means an unset one, which may give another result than an
 * empty text does.
 */
#include "ui/browser_policy.h"

#include <gtest/gtest.h>

#include "ui/host/paths.h"

namespace tembrix::testing {
namespace {

TEST(BrowserPolicyTest, TextsBecomeAddresses) {
  const std::string driveC = DriveCDirectory();
  const struct {
    std::string text, address;
  } cases[] = {
      {"", "about:blank"},
      {"about:blank", "about:blank"},
      {"https://v.qq.com/", "https://v.qq.com/"},
      {"example.com", "http://example.com"},
      {"localhost:8080/x", "http://localhost:8080/x"},
      {"127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"C:\\pages\\a b.html", "file://" + driveC + "/pages/a%20b.html"},
      {"z:/tmp/x.html", "file:///tmp/x.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(BrowserAddress(c.text), c.address) << c.text;
}

TEST(BrowserPolicyTest, SettingsFollowTheBoxDefinition) {
  const struct {
    int fontSize;
    double textZoom;
  } steps[] = {{0, 0.75}, {1, 0.875}, {2, 1.0}, {3, 1.25}, {4, 1.5}, {-1, 1.0}, {5, 1.0}};
  // Sizes outside 0 to 4 get the middle step's zoom rather than the nearest end's: 5 gives 1.0,
  // not 1.5.
  for (const auto& step : steps) {
    const ControlDefinition box{.kind = ControlKind::BrowserBox, .fontSize = step.fontSize};
    EXPECT_DOUBLE_EQ(BrowserSettingsFor(box).textZoom, step.textZoom) << step.fontSize;
  }
  const ControlDefinition quiet{.kind = ControlKind::BrowserBox, .offline = true, .silent = true};
  const BrowserSettings settings = BrowserSettingsFor(quiet);
  EXPECT_TRUE(settings.cacheFirst);
  EXPECT_TRUE(settings.silent);
  EXPECT_EQ(settings.defaultEncoding, "GBK");
  // Without the offline flag the cache is not preferred, so the flag alone made the difference
  // above.
  EXPECT_FALSE(BrowserSettingsFor({.kind = ControlKind::BrowserBox}).cacheFirst);
}

TEST(BrowserPolicyTest, CompositingStaysOnUnlessTurnedOff) {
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

// The number counts mebibytes, and one that is too small is raised, as 10 is to 64. "off" and "0"
// give no limit at all, while text that is not wholly a number in range, such as "1.5G" or
// "99999999999", falls back to 1024.
TEST(BrowserPolicyTest, WebProcessMemoryLimitFromTheSetting) {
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

// Here an empty setting clears the list just as "none" does; only an unset one brings the default.
// Other text passes through unchanged, colons between its entries included.
TEST(BrowserPolicyTest, MediaRequiringHardwareFromTheSetting) {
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
}  // namespace tembrix::testing
