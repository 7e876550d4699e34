/*
 * Turns the text of three settings into choices for the engine, without shared state; the words
 * "off" and "none" match in any ASCII case.
 */
#include "browser/engine_policy.h"

#include <glib.h>

#include <algorithm>

namespace tembrix::browser {

bool UseAcceleratedCompositing(const char* setting) {
  return !setting || g_ascii_strcasecmp(setting, "off") != 0;
}

std::string MediaRequiringHardware(const char* setting) {
  if (!setting) return std::string(kDefaultHardwareOnlyMedia);
  if (g_ascii_strcasecmp(setting, "none") == 0) return {};
  return setting;
}

std::optional<unsigned> WebProcessMemoryLimit(const char* setting) {
  if (!setting) return kDefaultWebMemoryLimitMiB;
  if (g_ascii_strcasecmp(setting, "off") == 0) return std::nullopt;
  guint64 mebibytes = 0;
  // Below 64 MiB no page could load; the upper bound only keeps the number sane.
  if (!g_ascii_string_to_unsigned(setting, 10, 0, 1u << 22, &mebibytes, nullptr)) {
    // Signs, trailing text ("512M") and numbers above 4194304 end here, so too large a limit gives
    // 1024, not the bound.
    return kDefaultWebMemoryLimitMiB;
  }
  // Tested before the raise to 64, which would make 0 a ceiling; 10 does become 64.
  if (mebibytes == 0) return std::nullopt;
  return static_cast<unsigned>(std::max<guint64>(mebibytes, 64));
}

}  // namespace tembrix::browser
