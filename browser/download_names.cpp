#include "browser/download_names.h"

#include <glib.h>

namespace tembrix::browser {
namespace {

// Room for " (999)" and a temporary name's additions within a file name's 255 bytes.
constexpr size_t kLongestName = 200;
// An extension longer than this is part of the name, not a type.
constexpr size_t kLongestExtension = 16;

bool IsBlankOrDot(char c) {
  return c == '.' || c == ' ' || c == '\t';
}

// Cuts UTF-8 text to at most `bytes` bytes, on a character's boundary.
std::string CutToBytes(std::string text, size_t bytes) {
  if (text.size() <= bytes) return text;
  const char* end = g_utf8_find_prev_char(text.c_str(), text.c_str() + bytes + 1);
  text.resize(end ? end - text.c_str() : 0);
  return text;
}

// Where the extension starts ("a.tar.gz": at ".gz"), or the name's end when it has none.
size_t ExtensionStart(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kLongestExtension) {
    return name.size();
  }
  return dot;
}

}  // namespace

std::string SafeDownloadName(std::string_view suggested) {
  const size_t cut = suggested.find_last_of("/\\");
  if (cut != std::string_view::npos) suggested.remove_prefix(cut + 1);
  g_autofree gchar* valid = g_utf8_make_valid(suggested.data(), suggested.size());
  std::string name;
  for (const char* c = valid; *c; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    name += (byte < 0x20 || byte == 0x7f) ? '_' : *c;
  }
  const size_t first = name.find_first_not_of(". \t");
  name.erase(0, first == std::string::npos ? name.size() : first);
  while (!name.empty() && IsBlankOrDot(name.back())) name.pop_back();
  if (name.empty()) return kUnnamedDownload;
  if (name.size() > kLongestName) {
    const size_t extension = ExtensionStart(name);
    const std::string tail = name.substr(extension);
    name = CutToBytes(name.substr(0, extension), kLongestName - tail.size()) + tail;
  }
  return name;
}

std::string NumberedName(std::string_view name, int n) {
  if (n == 0) return std::string(name);
  const size_t extension = ExtensionStart(name);
  return std::string(name.substr(0, extension)) + " (" + std::to_string(n) + ")" +
         std::string(name.substr(extension));
}

}  // namespace tembrix::browser
