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
  for (const auto& step : steps) {
    const ControlDefinition box{.kind = ControlKind::BrowserBox, .fontSize = step.fontSize};
    EXPECT_DOUBLE_EQ(BrowserSettingsFor(box).textZoom, step.textZoom) << step.fontSize;
  }
  const ControlDefinition quiet{.kind = ControlKind::BrowserBox, .offline = true, .silent = true};
  const BrowserSettings settings = BrowserSettingsFor(quiet);
  EXPECT_TRUE(settings.cacheFirst);
  EXPECT_TRUE(settings.silent);
  EXPECT_EQ(settings.defaultEncoding, "GBK");
  EXPECT_FALSE(BrowserSettingsFor({.kind = ControlKind::BrowserBox}).cacheFirst);
}

TEST(BrowserPolicyTest, CompositingRendererDecidesUnlessOverridden) {
  const struct {
    const char* setting;
    std::optional<std::string> renderer;
    bool accelerated;
  } cases[] = {
      {nullptr, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true},
      {nullptr, "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", true},
      {nullptr, "llvmpipe (LLVM 15.0.6, 256 bits)", false},
      {nullptr, "softpipe", false},
      {nullptr, "Mesa X11 (swrast)", false},
      {nullptr, "Microsoft Basic Render Driver / Software Rasterizer", false},
      {nullptr, std::nullopt, false},  // no OpenGL at all
      {nullptr, "", false},
      {"auto", "llvmpipe (LLVM 15.0.6, 256 bits)", false},
      {"AUTO", "NVIDIA GeForce GTX 1050/PCIe/SSE2", true},
      {"something", "llvmpipe (LLVM 15.0.6, 256 bits)", false},  // unknown words mean auto
      {"on", "llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"On", std::nullopt, true},
      {"off", "NVIDIA GeForce GTX 1050/PCIe/SSE2", false},
      {"OFF", "NVIDIA GeForce GTX 1050/PCIe/SSE2", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UseAcceleratedCompositing(c.setting, [&] { return c.renderer; }), c.accelerated)
        << (c.setting ? c.setting : "(unset)") << " / " << c.renderer.value_or("(no GL)");
  }
}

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

TEST(BrowserPolicyTest, CompositingRendererIsNotProbedWhenOverridden) {
  int probes = 0;
  auto probe = [&]() -> std::optional<std::string> {
    ++probes;
    return "llvmpipe";
  };
  UseAcceleratedCompositing("on", probe);
  UseAcceleratedCompositing("off", probe);
  EXPECT_EQ(probes, 0);
  UseAcceleratedCompositing(nullptr, probe);
  EXPECT_EQ(probes, 1);
}

}  // namespace
}  // namespace tembrix::testing
