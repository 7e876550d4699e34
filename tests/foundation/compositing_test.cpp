// The choice of accelerated compositing from the override and the display's GL renderer.

#include "ui/compositing.h"

#include <gtest/gtest.h>

namespace tembrix {
namespace {

// An override in any letter case wins over the renderer; otherwise a software renderer, an empty
// name or no OpenGL turns acceleration off. The Radeon row guards the matching: its name holds
// "LLVM 15.0.6" though it is hardware, so only the longer "llvmpipe" may count as software.
TEST(CompositingTest, RendererDecidesUnlessOverridden) {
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
    // The renderer comes through a callback, so the rows need no display.
    EXPECT_EQ(UseAcceleratedCompositing(c.setting, [&] { return c.renderer; }), c.accelerated)
        << (c.setting ? c.setting : "(unset)") << " / " << c.renderer.value_or("(no GL)");
  }
}

TEST(CompositingTest, RendererIsNotProbedWhenOverridden) {
  int probes = 0;
  auto probe = [&]() -> std::optional<std::string> {
    ++probes;
    return "llvmpipe";
  };
  UseAcceleratedCompositing("on", probe);
  UseAcceleratedCompositing("off", probe);
  // Checked before the next call, so that the single probe counted at the end can only come from
  // the unset setting. Both overrides must decide without asking for the renderer.
  EXPECT_EQ(probes, 0);
  UseAcceleratedCompositing(nullptr, probe);
  EXPECT_EQ(probes, 1);
}

}  // namespace
}  // namespace tembrix
