/*
 * Pure rules for the browser box: what address a typed text becomes, and which view settings
 * follow from the control's definition. Out-of-range or unconvertible input falls back to a
 * default instead of failing.
 */
#include "ui/browser_box_rules.h"

#include <glib.h>

#include <array>

#include "host/paths.h"

namespace tembrix {
namespace {

constexpr std::array<double, 5> kTextZoom{0.75, 0.875, 1.0, 1.25, 1.5};
// Index of the 1.0 entry in kTextZoom, so a fontSize of -1 or 5 leaves text unscaled.
constexpr int kPageSizeStep = 2;

bool HasScheme(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    const bool fits =
        g_ascii_isalpha(c) || (i > 0 && (g_ascii_isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!fits) return false;
  }
  // "localhost:8080/x" is a host and a port, not a scheme.
  return colon + 1 >= text.size() || !g_ascii_isdigit(text[colon + 1]);
}

bool IsWindowsPath(std::string_view text) {
  return text.size() >= 3 && g_ascii_isalpha(text[0]) && text[1] == ':' &&
         (text[2] == '\\' || text[2] == '/');
}

}  // namespace

std::string BrowserAddress(std::string_view text) {
  if (text.empty()) return "about:blank";
  // Must come before the scheme test, which would take the drive letter of "C:\a.htm" for a
  // scheme.
  if (IsWindowsPath(text)) {
    g_autofree gchar* uri = g_filename_to_uri(HostPath(text).c_str(), nullptr, nullptr);
    return uri ? uri : "about:blank";
  }
  if (HasScheme(text)) return std::string(text);
  return "http://" + std::string(text);
}

browser::BrowserSettings BrowserSettingsFor(const ControlDefinition& box) {
  const bool inRange = box.fontSize >= 0 && box.fontSize < static_cast<int>(kTextZoom.size());
  return {
      .textZoom = kTextZoom[inRange ? box.fontSize : kPageSizeStep],
      .cacheFirst = box.offline,
      .silent = box.silent,
      // The program's code page, as its users' systems read such pages.
      .defaultEncoding = "GBK",
  };
}

}  // namespace tembrix
