/*
 * Lets the UTF-8 INI code work on a UTF-16 file: the constructor turns the bytes into UTF-8 text
 * line by line, and bytesFor turns that text, edited or not, back into bytes. The byte order mark,
 * lines that do not convert and an odd last byte are set aside at construction and put back
 * unchanged, so bytesFor needs text that came from the same object.
 */
#include "settings/utf16_file.h"

#include <glib.h>

#include "settings/ini_text.h"

namespace tembrix::ini {
namespace {

constexpr std::string_view kUtf16LeByteOrderMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeByteOrderMark = "\xFE\xFF";
// FF occurs nowhere in valid UTF-8, so no converted line can be mistaken for a placeholder. Having
// no "[" or "=", a placeholder line is neither section nor key to the INI code.
constexpr std::string_view kPlaceholder = "\xFF";

std::optional<std::string> Converted(std::string_view bytes, const char* to, const char* from) {
  gsize length = 0;
  g_autofree gchar* converted = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), to, from,
                                          nullptr, &length, nullptr);
  if (!converted) return std::nullopt;
  // The explicit length matters because UTF-16 output holds zero bytes: "A" is 41 00 in
  // little-endian.
  return std::string(converted, length);
}

}  // namespace

std::optional<Utf16File> Utf16File::Of(std::string_view fileBytes) {
  if (fileBytes.starts_with(kUtf16LeByteOrderMark)) return Utf16File(fileBytes, "UTF-16LE");
  if (fileBytes.starts_with(kUtf16BeByteOrderMark)) return Utf16File(fileBytes, "UTF-16BE");
  return std::nullopt;
}

std::string Utf16File::bytesFor(std::string_view text) const {
  std::string bytes = mark_;
  for (size_t at = kUtf8ByteOrderMark.size(); at < text.size();) {
    const Line line = LineAt(text, at);
    at = line.next;
    const std::string_view lineText = TextOf(text, line);
    if (lineText.starts_with(kPlaceholder)) {
      // The number is an index into the lines set aside, so adding or deleting other lines does
      // not upset it.
      bytes += unconverted_[std::stoul(std::string(lineText.substr(kPlaceholder.size())))];
    } else {
      bytes += fromUtf8(lineText);
    }
    bytes += fromUtf8(text.substr(line.end, line.next - line.end));
  }
  return bytes += oddByte_;
}

// The text opens with a UTF-8 byte order mark so that EncodingOf reports UTF-8 for it; bytesFor
// skips that mark.
Utf16File::Utf16File(std::string_view fileBytes, const char* charset)
    : charset_(charset), mark_(fileBytes.substr(0, 2)), text_(kUtf8ByteOrderMark) {
  std::string_view units = fileBytes.substr(2);
  if (units.size() % 2 != 0) {
    oddByte_ = units.back();
    units.remove_suffix(1);
  }
  const bool littleEndian = mark_ == kUtf16LeByteOrderMark;
  auto unitAt = [&](size_t at) {
    const auto low = static_cast<unsigned char>(units[at + (littleEndian ? 0 : 1)]);
    const auto high = static_cast<unsigned char>(units[at + (littleEndian ? 1 : 0)]);
    return high << 8 | low;
  };
  for (size_t begin = 0; begin < units.size();) {
    size_t end = begin;
    while (end < units.size() && unitAt(end) != '\r' && unitAt(end) != '\n') end += 2;
    size_t next = end;
    if (next < units.size() && unitAt(next) == '\r') next += 2;
    if (next < units.size() && unitAt(next) == '\n') next += 2;
    const std::string_view lineUnits = units.substr(begin, end - begin);
    // Converting each line by itself confines an unpaired surrogate to its own line; the second
    // line that fails becomes FF followed by "1".
    if (auto converted = Converted(lineUnits, "UTF-8", charset_)) {
      text_ += *converted;
    } else {
      (text_ += kPlaceholder) += std::to_string(unconverted_.size());
      unconverted_.emplace_back(lineUnits);
    }
    // The line break's units are ASCII "\r", "\n" or "\r\n".
    for (size_t at = end; at < next; at += 2) text_ += static_cast<char>(unitAt(at));
    begin = next;
  }
}

// The text is valid UTF-8, built from the converted lines and values made valid, and valid
// UTF-8 always converts.
std::string Utf16File::fromUtf8(std::string_view text) const {
  return Converted(text, charset_, "UTF-8").value_or("");
}

}  // namespace tembrix::ini
