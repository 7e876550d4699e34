#include "viewer/settings/ini_file.h"

#include <glib.h>

#include <string>
#include <vector>

#include "ui/host/conversions.h"
#include "ui/host/files.h"

namespace tembrix {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kWindowsLineBreak = "\r\n";
// The reading buffer holds 10,240 bytes, one of which ends the text.
constexpr size_t kMaxValueBytes = 10239;

enum class Encoding { kAnsi, kUtf8 };

Encoding EncodingOf(std::string_view fileBytes) {
  return fileBytes.starts_with(kUtf8ByteOrderMark) ? Encoding::kUtf8 : Encoding::kAnsi;
}

size_t TextStart(Encoding encoding) {
  return encoding == Encoding::kUtf8 ? kUtf8ByteOrderMark.size() : 0;
}

std::string_view UpToNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

std::string ValidUtf8(std::string_view text) {
  g_autofree gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  return valid;
}

std::string Encoded(std::string_view text, Encoding encoding) {
  return encoding == Encoding::kUtf8 ? ValidUtf8(UpToNul(text)) : AnsiFromUtf8(text);
}

std::string Decoded(std::string_view bytes, Encoding encoding) {
  return encoding == Encoding::kUtf8 ? ValidUtf8(bytes) : Utf8FromAnsi(bytes);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view TrimStart(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view Trim(std::string_view text) {
  return TrimEnd(TrimStart(text));
}

bool IsLineBreak(char c) {
  return c == '\r' || c == '\n';
}

unsigned char ByteAt(std::string_view bytes, size_t at) {
  return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0;
}

// The length of the character that starts at bytes[at]; 1 for a byte that starts none.
size_t CharacterLength(std::string_view bytes, size_t at, Encoding encoding) {
  const unsigned char lead = ByteAt(bytes, at);
  if (lead < 0x80) return 1;
  if (encoding == Encoding::kUtf8) {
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
  auto isLead = [](unsigned char b) { return b >= 0x81 && b <= 0xFE; };
  auto isDigit = [](unsigned char b) { return b >= 0x30 && b <= 0x39; };
  if (!isLead(lead)) return 1;
  const unsigned char second = ByteAt(bytes, at + 1);
  if (isDigit(second)) {
    return isLead(ByteAt(bytes, at + 2)) && isDigit(ByteAt(bytes, at + 3)) ? 4 : 1;
  }
  return second >= 0x40 && second != 0x7F && second != 0xFF ? 2 : 1;
}

// Names match when they differ at most in the case of ASCII letters; a double-byte character is
// compared whole, so its second byte never counts as a letter.
bool SameName(std::string_view a, std::string_view b, Encoding encoding) {
  if (a.size() != b.size()) return false;
  for (size_t at = 0; at < a.size();) {
    const size_t length = CharacterLength(a, at, encoding);
    const bool same = length == 1 ? g_ascii_tolower(a[at]) == g_ascii_tolower(b[at])
                                  : a.substr(at, length) == b.substr(at, length);
    if (!same) return false;
    at += length;
  }
  return true;
}

// A line of the file: its text is [begin, end), its line break (LF, CR, CRLF or none) [end, next).
struct Line {
  size_t begin, end, next;
};

Line LineAt(std::string_view bytes, size_t begin) {
  size_t end = begin;
  while (end < bytes.size() && !IsLineBreak(bytes[end])) ++end;
  size_t next = end;
  if (next < bytes.size() && bytes[next++] == '\r' && next < bytes.size() && bytes[next] == '\n') {
    ++next;
  }
  return {begin, end, next};
}

std::string_view TextOf(std::string_view bytes, Line line) {
  return bytes.substr(line.begin, line.end - line.begin);
}

// The name of the section that a line opens: from "[" to the last "]" of the line.
std::optional<std::string_view> SectionName(std::string_view line, Encoding encoding) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  size_t close = std::string_view::npos;
  for (size_t at = 1; at < line.size(); at += CharacterLength(line, at, encoding)) {
    if (line[at] == ']') close = at;
  }
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

// Where the first section of a name lies, and the lines of one key in it.
struct Section {
  Line lastFilledLine;  // its last non-blank line, the header when it has no other
  std::vector<Line> keyLines;
};

std::optional<Section> FindSection(std::string_view bytes, Encoding encoding,
                                   std::string_view section, std::string_view key) {
  std::optional<Section> found;
  for (size_t at = TextStart(encoding); at < bytes.size();) {
    const Line line = LineAt(bytes, at);
    at = line.next;
    const std::string_view text = TextOf(bytes, line);
    const auto sectionName = SectionName(text, encoding);
    if (!found) {
      if (sectionName && SameName(*sectionName, section, encoding)) found = Section{line, {}};
      continue;
    }
    if (sectionName) break;
    if (!Trim(text).empty()) found->lastFilledLine = line;
    const size_t equals = text.find('=');
    if (equals != std::string_view::npos && SameName(Trim(text.substr(0, equals)), key, encoding)) {
      found->keyLines.push_back(line);
    }
  }
  return found;
}

std::string_view WithoutQuotes(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// As much of a value as the reading buffer holds; a character that does not fit whole is dropped.
std::string_view CutToBuffer(std::string_view value, Encoding encoding) {
  if (value.size() <= kMaxValueBytes) return value;
  size_t end = 0;
  for (size_t next = 0; next <= kMaxValueBytes; next += CharacterLength(value, next, encoding)) {
    end = next;
  }
  return value.substr(0, end);
}

std::string ValueRead(std::string_view value, Encoding encoding) {
  return Decoded(UpToNul(CutToBuffer(WithoutQuotes(value), encoding)), encoding);
}

std::string_view LineBreakOf(std::string_view bytes) {
  const Line first = LineAt(bytes, 0);
  return first.next > first.end ? bytes.substr(first.end, first.next - first.end)
                                : kWindowsLineBreak;
}

std::string KeyLine(std::string_view key, std::string_view value, std::string_view lineBreak) {
  std::string line(key);
  return ((line += '=') += value) += lineBreak;
}

std::string WithNewSection(std::string_view bytes, Encoding encoding, std::string_view section,
                           std::string_view key, std::string_view value) {
  const std::string_view lineBreak = LineBreakOf(bytes);
  std::string changed(bytes);
  if (changed.size() > TextStart(encoding) && !IsLineBreak(changed.back())) changed += lineBreak;
  ((changed += '[') += section) += ']';
  return (changed += lineBreak) += KeyLine(key, value, lineBreak);
}

std::string WithNewKey(std::string_view bytes, Line after, std::string_view key,
                       std::string_view value) {
  const std::string_view lineBreak = LineBreakOf(bytes);
  std::string changed(bytes.substr(0, after.next));
  if (after.next == after.end) changed += lineBreak;  // the file's last line had no line break
  return (changed += KeyLine(key, value, lineBreak)) += bytes.substr(after.next);
}

// The value is replaced within its line. The blanks after "=" stay unless the new value brings
// blanks of its own, so that writing the same value again finds it already there.
std::optional<std::string> WithValueReplaced(std::string_view bytes, Line keyLine,
                                             std::string_view value) {
  const size_t valueStart = bytes.find('=', keyLine.begin) + 1;
  const std::string_view oldText = bytes.substr(valueStart, keyLine.end - valueStart);
  std::string newText;
  if (!value.empty() && !IsBlank(value.front())) {
    newText = oldText.substr(0, oldText.size() - TrimStart(oldText).size());
  }
  newText += value;
  if (newText == oldText) return std::nullopt;
  std::string changed(bytes.substr(0, valueStart));
  return (changed += newText) += bytes.substr(keyLine.end);
}

std::optional<std::string> WithoutLines(std::string_view bytes, const std::vector<Line>& lines) {
  if (lines.empty()) return std::nullopt;
  std::string changed;
  size_t kept = 0;
  for (const Line& line : lines) {
    changed += bytes.substr(kept, line.begin - kept);
    kept = line.next;
  }
  return changed += bytes.substr(kept);
}

bool HasLineBreak(std::string_view text) {
  return UpToNul(text).find_first_of("\r\n") != std::string_view::npos;
}

// A settings file's bytes: none for a file that does not exist, nothing when something else
// stands at the path or the file cannot be read.
std::optional<std::string> SettingsFileBytes(const std::string& hostPath) {
  std::string bytes;
  if (ReadHostFile(hostPath, kMaxIniFileBytes, bytes) == FileRead::kRefused) return std::nullopt;
  return bytes;
}

// A UTF-16 file is worked on as the UTF-8 text that stands for it line by line. A line of valid
// UTF-16 stands as its UTF-8 form, which converts back to the very same bytes. A line that is no
// valid UTF-16 (a lone surrogate) stands as a placeholder, 0xFF and the line's number: no valid
// UTF-8 has that byte, and a line without "[" or "=" is neither a section nor a key, so the line
// is never read and goes back as its own bytes. A last odd byte is half a character; it stays last.
class Utf16File {
 public:
  // Nothing when the bytes do not start with a UTF-16 byte order mark.
  static std::optional<Utf16File> Of(std::string_view fileBytes) {
    if (fileBytes.starts_with(kUtf16LeByteOrderMark)) return Utf16File(fileBytes, "UTF-16LE");
    if (fileBytes.starts_with(kUtf16BeByteOrderMark)) return Utf16File(fileBytes, "UTF-16BE");
    return std::nullopt;
  }

  // The text that stands for the file: UTF-8 with its byte order mark.
  const std::string& text() const { return text_; }

  // The file's bytes for a changed text.
  std::string BytesFor(std::string_view text) const {
    std::string bytes = mark_;
    for (size_t at = kUtf8ByteOrderMark.size(); at < text.size();) {
      const Line line = LineAt(text, at);
      at = line.next;
      const std::string_view lineText = TextOf(text, line);
      if (lineText.starts_with(kPlaceholder)) {
        bytes += unconverted_[std::stoul(std::string(lineText.substr(kPlaceholder.size())))];
      } else {
        bytes += FromUtf8(lineText);
      }
      bytes += FromUtf8(text.substr(line.end, line.next - line.end));
    }
    return bytes += oddByte_;
  }

 private:
  static constexpr std::string_view kUtf16LeByteOrderMark = "\xFF\xFE";
  static constexpr std::string_view kUtf16BeByteOrderMark = "\xFE\xFF";
  static constexpr std::string_view kPlaceholder = "\xFF";

  Utf16File(std::string_view fileBytes, const char* charset)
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

  static std::optional<std::string> Converted(std::string_view bytes, const char* to,
                                              const char* from) {
    gsize length = 0;
    g_autofree gchar* converted = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), to,
                                            from, nullptr, &length, nullptr);
    if (!converted) return std::nullopt;
    return std::string(converted, length);
  }

  // The text is valid UTF-8, built from the converted lines and values made valid, and valid
  // UTF-8 always converts.
  std::string FromUtf8(std::string_view text) const {
    return Converted(text, charset_, "UTF-8").value_or("");
  }

  const char* charset_;
  std::string mark_;
  std::string text_;
  std::vector<std::string> unconverted_;
  std::string oddByte_;
};

}  // namespace

std::optional<std::string> FindIniValue(std::string_view fileBytes, std::string_view section,
                                        std::string_view key) {
  if (const auto utf16 = Utf16File::Of(fileBytes)) return FindIniValue(utf16->text(), section, key);
  const Encoding encoding = EncodingOf(fileBytes);
  const auto found = FindSection(fileBytes, encoding, Trim(Encoded(section, encoding)),
                                 Trim(Encoded(key, encoding)));
  if (!found || found->keyLines.empty()) return std::nullopt;
  const std::string_view line = TextOf(fileBytes, found->keyLines.front());
  return ValueRead(Trim(line.substr(line.find('=') + 1)), encoding);
}

std::optional<std::string> ChangeIniValue(std::string_view fileBytes, std::string_view section,
                                          std::string_view key,
                                          std::optional<std::string_view> value) {
  if (const auto utf16 = Utf16File::Of(fileBytes)) {
    const auto changed = ChangeIniValue(utf16->text(), section, key, value);
    if (!changed) return std::nullopt;
    return utf16->BytesFor(*changed);
  }
  const Encoding encoding = EncodingOf(fileBytes);
  const std::string sectionBytes = Encoded(section, encoding);
  const std::string keyBytes = Encoded(key, encoding);
  const std::string_view sectionName = Trim(sectionBytes);
  const std::string_view keyName = Trim(keyBytes);
  const auto found = FindSection(fileBytes, encoding, sectionName, keyName);
  if (!value) return found ? WithoutLines(fileBytes, found->keyLines) : std::nullopt;
  const std::string valueBytes = Encoded(*value, encoding);
  if (!found) return WithNewSection(fileBytes, encoding, sectionName, keyName, valueBytes);
  if (found->keyLines.empty()) {
    return WithNewKey(fileBytes, found->lastFilledLine, keyName, valueBytes);
  }
  return WithValueReplaced(fileBytes, found->keyLines.front(), valueBytes);
}

std::string ReadProfileString(const std::string& hostPath, std::string_view section,
                              std::string_view key, std::string_view defaultText) {
  if (const auto file = SettingsFileBytes(hostPath)) {
    if (auto value = FindIniValue(*file, section, key)) return *value;
  }
  const std::string defaultBytes = AnsiFromUtf8(defaultText);
  return ValueRead(TrimEnd(defaultBytes), Encoding::kAnsi);
}

bool WriteProfileString(const std::string& hostPath, std::string_view section, std::string_view key,
                        std::optional<std::string_view> value) {
  if (HasLineBreak(section) || HasLineBreak(key) || (value && HasLineBreak(*value))) return false;
  const auto file = SettingsFileBytes(hostPath);
  if (!file) return false;
  const auto changed = ChangeIniValue(*file, section, key, value);
  if (!changed) return true;
  // A file the store would refuse to read back is not written.
  return changed->size() <= kMaxIniFileBytes && ReplaceHostFile(hostPath, {*changed});
}

}  // namespace tembrix
