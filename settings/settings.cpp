/*
 * Puts an interface of Windows paths over the INI file code: a call turns the file's path into a
 * host path and passes the names on. Reading first strips and checks the three names; writing
 * hands them over as they come.
 */
#include "settings/settings.h"

#include "host/conversions.h"
#include "host/paths.h"
#include "settings/ini_file.h"

namespace tembrix {

namespace {

// Blanks and control characters (bytes 1 to 32) before a name are not part of it.
std::string_view WithoutLeadingControls(std::string_view name) {
  // Byte 0 stays out of the range because it ends a name: a name that starts with it is kept here
  // and then counts as empty.
  auto isControl = [](unsigned char c) { return c >= 1 && c <= 32; };
  while (!name.empty() && isControl(name.front())) name.remove_prefix(1);
  return name;
}

bool IsEmptyText(std::string_view text) {
  return UpToNul(text).empty();
}

}  // namespace

std::string ReadIniValue(std::string_view file, std::string_view section, std::string_view key,
                         std::optional<std::string_view> defaultText) {
  file = WithoutLeadingControls(file);
  section = WithoutLeadingControls(section);
  key = WithoutLeadingControls(key);
  if (IsEmptyText(file) || IsEmptyText(section) || IsEmptyText(key)) return {};
  return ReadProfileString(HostPath(file), section, key, defaultText.value_or(""));
}

bool WriteIniValue(std::string_view file, std::string_view section, std::string_view key,
                   std::optional<std::string_view> value) {
  return WriteProfileString(HostPath(file), section, key, value);
}

}  // namespace tembrix
