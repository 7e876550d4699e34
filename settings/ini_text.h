#pragma once
// The text of an INI file as the store works on it: its encoding (code page 936, or UTF-8 after a
// byte order mark), its characters and its lines. Private to the settings store.

#include <cstddef>
#include <string>
#include <string_view>

namespace tembrix::ini {

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

enum class Encoding { Ansi, Utf8 };

Encoding EncodingOf(std::string_view fileBytes);
// Where the text starts: after a byte order mark.
std::size_t TextStart(Encoding encoding);
// The bytes of a text (UTF-8) in the encoding, and the text of bytes in it.
std::string Encoded(std::string_view text, Encoding encoding);
std::string Decoded(std::string_view bytes, Encoding encoding);

// The length of the character that starts at bytes[at]; 1 for a byte that starts none.
std::size_t CharacterLength(std::string_view bytes, std::size_t at, Encoding encoding);

inline bool IsLineBreak(char c) {
  return c == '\r' || c == '\n';
}

// A line of the file: its text is [begin, end), its line break (LF, CR, CRLF or none) [end, next).
struct Line {
  std::size_t begin, end, next;
};

Line LineAt(std::string_view bytes, std::size_t begin);
std::string_view TextOf(std::string_view bytes, Line line);

}  // namespace tembrix::ini
