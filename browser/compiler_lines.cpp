/*
 * Builds and parses the compiler's progress lines around one shared prefix, so both ends agree.
 */
#include "browser/compiler_lines.h"

namespace tembrix::browser {
namespace {

constexpr std::string_view kStored = "stored ";

}  // namespace

std::string StoredLine(std::string_view stored) {
  return std::string(kStored) + std::string(stored) + "\n";
}

std::optional<std::string> StoredIn(std::string_view line) {
  // A bare "stored " names nothing, so it counts as no report.
  if (!line.starts_with(kStored) || line.size() == kStored.size()) return std::nullopt;
  return std::string(line.substr(kStored.size()));
}

}  // namespace tembrix::browser
