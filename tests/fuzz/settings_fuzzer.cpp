// Feeds any bytes to the INI reader and writer as a settings file's content, and to TextToNumber
// as a text. Besides crashes, hangs and what the sanitizers find, it checks what the settings
// store promises for every file: a value written reads back, a deleted one is gone, and another
// key of the section reads as before.

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "ui/host/conversions.h"
#include "viewer/settings/ini_file.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

void CheckWriteAndDelete(std::string_view file, std::string_view section, std::string_view key) {
  using tembrix::ChangeIniValue;
  using tembrix::FindIniValue;
  const auto neighbour = FindIniValue(file, section, "other");

  const auto written = ChangeIniValue(file, section, key, "v 1");
  const std::string_view afterWrite = written ? std::string_view(*written) : file;
  Check(FindIniValue(afterWrite, section, key) == "v 1");
  Check(FindIniValue(afterWrite, section, "other") == neighbour);

  const auto deleted = ChangeIniValue(afterWrite, section, key, std::nullopt);
  Check(deleted.has_value());
  Check(!FindIniValue(*deleted, section, key).has_value());
  Check(FindIniValue(*deleted, section, "other") == neighbour);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Check(!std::isnan(tembrix::TextToNumber(input)));
  CheckWriteAndDelete(input, "s", "k");
  CheckWriteAndDelete(input, "配置", "宽度");
  return 0;
}
