/*
 * Decides on accelerated compositing from an explicit "on" or "off", else by searching the
 * renderer's name for known software renderers.
 */
#include "ui/compositing.h"

#include <glib.h>

#include <array>

namespace tembrix {
namespace {

bool IsSoftwareRenderer(std::string_view renderer) {
  // The length is passed because a string_view need not end in a null; folding lets "LLVMpipe"
  // match the lowercase list.
  gchar* folded = g_ascii_strdown(renderer.data(), static_cast<gssize>(renderer.size()));
  const std::string name = folded;
  g_free(folded);
  constexpr std::array<std::string_view, 4> kSoftware{"llvmpipe", "softpipe", "swrast",
                                                      "software rasterizer"};
  for (std::string_view software : kSoftware) {
    if (name.find(software) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

bool UseAcceleratedCompositing(const char* setting,
                               const std::function<std::optional<std::string>()>& glRenderer) {
  if (setting && g_ascii_strcasecmp(setting, "on") == 0) return true;
  if (setting && g_ascii_strcasecmp(setting, "off") == 0) return false;
  const std::optional<std::string> renderer = glRenderer();
  // A missing or empty name counts as no usable GPU, so the answer is false.
  return renderer && !renderer->empty() && !IsSoftwareRenderer(*renderer);
}

}  // namespace tembrix
