/*
 * Checks how a browser box's text becomes the address to open, and how its control definition
 * becomes browser settings. Each expectation compares a returned value; no page is opened.
 */
#include "ui/browser_box_rules.h"

#include <gtest/gtest.h>

#include "host/paths.h"

namespace tembrix::testing {
namespace {

TEST(BrowserBoxRulesTest, TextsBecomeAddresses) {
  // The directory behind C: is only known at run time, so the expected file address is built from
  // it. "C:\pages\a b.html" has its drive replaced by that directory, its backslashes turned and
  // its space written as %20, while z: stands for the host's root.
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

TEST(BrowserBoxRulesTest, SettingsFollowTheBoxDefinition) {
  const struct {
    int fontSize;
    double textZoom;
  } steps[] = {{0, 0.75}, {1, 0.875}, {2, 1.0}, {3, 1.25}, {4, 1.5}, {-1, 1.0}, {5, 1.0}};
  // Sizes outside 0 to 4 zoom like size 2: both -1 and 5 give 1.0.
  for (const auto& step : steps) {
    const ControlDefinition box{.kind = ControlKind::BrowserBox, .fontSize = step.fontSize};
    EXPECT_DOUBLE_EQ(BrowserSettingsFor(box).textZoom, step.textZoom) << step.fontSize;
  }
  const ControlDefinition quiet{.kind = ControlKind::BrowserBox, .offline = true, .silent = true};
  const browser::BrowserSettings settings = BrowserSettingsFor(quiet);
  EXPECT_TRUE(settings.cacheFirst);
  EXPECT_TRUE(settings.silent);
  EXPECT_EQ(settings.defaultEncoding, "GBK");
  EXPECT_FALSE(BrowserSettingsFor({.kind = ControlKind::BrowserBox}).cacheFirst);
}

}  // namespace
}  // namespace tembrix::testing
