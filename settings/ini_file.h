#pragma once
// INI files as the Windows profile functions (GetPrivateProfileString, WritePrivateProfileString)
// read and write them.
//
// Names and values are UTF-8 here and code page 936 on disk (written as GB18030); a file that
// starts with a UTF-8 byte order mark is UTF-8 and stays so. A file that starts with FF FE or
// FE FF is UTF-16 (little- or big-endian) and stays so; a line of it that is no valid UTF-16 is
// kept and never read. A line "[name]" opens a section (the name runs to the last "]" of the
// line); a line of a section with "=" in it is a key; every other line is kept as it is and never
// read. There is no comment syntax. Section and key names match without regard to the case of
// ASCII letters; blanks and tabs around names and values do not count; the first section and the
// first key of a name win. One pair of matching quotes around a value is dropped, and a value read
// is cut to 10,239 bytes on disk (of UTF-8, for a UTF-16 file), never in the middle of a
// character.
//
// Only a regular file (or a link to one) of at most kMaxIniFileBytes is a settings file. Whatever
// else stands at the path (a directory, a FIFO, a device, a larger file) is never waited on nor
// read: reading finds no value there, and a write fails and leaves it, as for a read-only file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tembrix {

// No settings file of this program comes near this size.
constexpr size_t kMaxIniFileBytes = 4 << 20;

// The value of key in section of an INI file's bytes, or nothing when the section or the key is
// missing.
std::optional<std::string> FindIniValue(std::string_view fileBytes, std::string_view section,
                                        std::string_view key);

// The file's bytes with key set to value, or with the key deleted when value is omitted; nothing
// when no byte would change. Every other byte stays: a value is replaced within its line, a new
// key goes after the last non-blank line of its section, a new section at the end of the file.
// The names and the value hold no line break.
std::optional<std::string> ChangeIniValue(std::string_view fileBytes, std::string_view section,
                                          std::string_view key,
                                          std::optional<std::string_view> value);

// The value of key in section of the file, or the default (without its trailing blanks and one
// pair of quotes, cut as a value is) when the file cannot be read or has no such section or key.
std::string ReadProfileString(const std::string& hostPath, std::string_view section,
                              std::string_view key, std::string_view defaultText);

// Sets key in section of the file to value, or deletes the key when value is omitted, replacing
// the file whole; nothing is written when nothing changes. A name or value with a line break
// would inject keys or sections into the file: it is refused (false, file untouched). True when
// the file holds the wanted state afterwards.
bool WriteProfileString(const std::string& hostPath, std::string_view section, std::string_view key,
                        std::optional<std::string_view> value);

}  // namespace tembrix
