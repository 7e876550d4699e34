#include "settings/ini_file.h"

#include <glib.h>

#include <string>
#include <vector>

#include "host/conversions.h"
#include "host/files.h"
#include "settings/ini_text.h"
#include "settings/utf16_file.h"

namespace tembrix {
namespace {

using namespace ini;

constexpr std::string_view kWindowsLineBreak = "\r\n";
// The reading buffer holds 10,240 bytes, one of which ends the text.
constexpr size_t kMaxValueBytes = 10239;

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
  if (ReadHostFile(hostPath, kMaxIniFileBytes, bytes) == FileRead::Refused) return std::nullopt;
  return bytes;
}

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
    return utf16->bytesFor(*changed);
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
  return ValueRead(TrimEnd(defaultBytes), Encoding::Ansi);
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
