/*
 * Gives the INI code its view of raw file bytes. The byte order mark picks the encoding, which the
 * conversions and the character scan then take as a parameter. Lines are offsets into the caller's
 * bytes, so an edit can splice around them without re-encoding the rest.
 */
#include "settings/ini_text.h"

#include <glib.h>

#include "host/conversions.h"

namespace tembrix::ini {
namespace {

std::string ValidUtf8(std::string_view text) {
  g_autofree gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  return valid;
}

unsigned char ByteAt(std::string_view bytes, size_t at) {
  // Past the end reads as 0, which is neither a continuation byte nor a valid second byte, so a
  // character cut off by the end of the text counts as length 1.
  return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0;
}

}  // namespace

Encoding EncodingOf(std::string_view fileBytes) {
  return fileBytes.starts_with(kUtf8ByteOrderMark) ? Encoding::Utf8 : Encoding::Ansi;
}

size_t TextStart(Encoding encoding) {
  return encoding == Encoding::Utf8 ? kUtf8ByteOrderMark.size() : 0;
}

std::string Encoded(std::string_view text, Encoding encoding) {
  return encoding == Encoding::Utf8 ? ValidUtf8(UpToNul(text)) : AnsiFromUtf8(text);
}

std::string Decoded(std::string_view bytes, Encoding encoding) {
  return encoding == Encoding::Utf8 ? ValidUtf8(bytes) : Utf8FromAnsi(bytes);
}

size_t CharacterLength(std::string_view bytes, size_t at, Encoding encoding) {
  const unsigned char lead = ByteAt(bytes, at);
  if (lead < 0x80) return 1;
  if (encoding == Encoding::Utf8) {
    const size_t length = lead >= 0xF5   ? 1
                          : lead >= 0xF0 ? 4
                          : lead >= 0xE0 ? 3
                          : lead >= 0xC2 ? 2
                                         : 1;
    for (size_t i = 1; i < length; ++i) {
      if ((ByteAt(bytes, at + i) & 0xC0) != 0x80) return 1;
    }
    return length;
  }
  auto isDigit = [](unsigned char b) { return b >= 0x30 && b <= 0x39; };
  if (!IsAnsiLeadByte(lead)) return 1;
  const unsigned char second = ByteAt(bytes, at + 1);
  if (isDigit(second)) {
    // A digit as second byte occurs only in four-byte GB18030 characters: 81 30 81 30 gives 4, but
    // 81 30 41 gives 1.
    return IsAnsiLeadByte(ByteAt(bytes, at + 2)) && isDigit(ByteAt(bytes, at + 3)) ? 4 : 1;
  }
  return second >= 0x40 && second != 0x7F && second != 0xFF ? 2 : 1;
}

Line LineAt(std::string_view bytes, size_t begin) {
  size_t end = begin;
  while (end < bytes.size() && !IsLineBreak(bytes[end])) ++end;
  size_t next = end;
  // CR and LF together are one break: "a\r\nb" from 0 gives {0, 1, 3}. Only at the end of the
  // bytes can next equal end, so a loop continuing from next advances.
  if (next < bytes.size() && bytes[next++] == '\r' && next < bytes.size() && bytes[next] == '\n') {
    ++next;
  }
  return {begin, end, next};
}

std::string_view TextOf(std::string_view bytes, Line line) {
  return bytes.substr(line.begin, line.end - line.begin);
}

}  // namespace tembrix::ini
