// Feeds any bytes to the INI reader and writer as a settings file's content, and to TextToNumber
// as a text. Besides crashes, hangs and what the sanitizers find, it checks what the settings
// store promises for every file, in any encoding: a value written reads back, a deleted one is
// gone, another key of the section reads as before, and a change keeps the file's byte order mark
// (UTF-8, UTF-16LE, UTF-16BE) and, in a UTF-16 file, whole code units.

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "host/conversions.h"
#include "settings/ini_file.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

// The bytes that tell a file's encoding.
std::string_view ByteOrderMark(std::string_view file) {
  for (const std::string_view mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
    if (file.starts_with(mark)) return mark;
  }
  return {};
}

void CheckKeepsTheEncoding(std::string_view before, std::string_view after) {
  const std::string_view mark = ByteOrderMark(before);
  Check(ByteOrderMark(after) == mark);
  if (mark.size() == 2) Check((after.size() - before.size()) % 2 == 0);
}

void CheckWriteAndDelete(std::string_view file, std::string_view section, std::string_view key) {
  using tembrix::ChangeIniValue;
  using tembrix::FindIniValue;
  const auto neighbour = FindIniValue(file, section, "other");

  const auto written = ChangeIniValue(file, section, key, "v 1");
  const std::string_view afterWrite = written ? std::string_view(*written) : file;
  Check(FindIniValue(afterWrite, section, key) == "v 1");
  Check(FindIniValue(afterWrite, section, "other") == neighbour);
  CheckKeepsTheEncoding(file, afterWrite);

  const auto deleted = ChangeIniValue(afterWrite, section, key, std::nullopt);
  Check(deleted.has_value());
  Check(!FindIniValue(*deleted, section, key).has_value());
  Check(FindIniValue(*deleted, section, "other") == neighbour);
  CheckKeepsTheEncoding(file, *deleted);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Check(!std::isnan(tembrix::TextToNumber(input)));
  CheckWriteAndDelete(input, "s", "k");
  CheckWriteAndDelete(input, "配置", "宽度");
  return 0;
}
