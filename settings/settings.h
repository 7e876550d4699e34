#pragma once
// The settings store: values in INI files at Windows paths, as the Windows profile functions
// keep them (code page 936 on disk, written as GB18030).
//
// A user may edit, copy in or replace these files. One saved as UTF-8 or UTF-16 (with its byte
// order mark) is read and stays in its encoding and line breaks. Only a regular file of at most
// kMaxIniFileBytes, or a link to one, is read: a directory, a FIFO, a device or a larger file in
// a settings file's place reads as no file, is never waited on, and is never replaced (the write
// fails, as for a read-only file).

#include <optional>
#include <string>
#include <string_view>

namespace tembrix {

// The value of key in section of file, or the default when the file, section or key is missing
// (an omitted default reads as the empty text). Leading bytes 1..32 of the three names are
// skipped; an empty name gives the empty text without touching any file.
std::string ReadIniValue(std::string_view file, std::string_view section, std::string_view key,
                         std::optional<std::string_view> defaultText = std::nullopt);

// Stores value under key in section of file, creating file and section as needed; an omitted
// value deletes the key. True when the file holds the wanted state afterwards.
bool WriteIniValue(std::string_view file, std::string_view section, std::string_view key,
                   std::optional<std::string_view> value = std::nullopt);

}  // namespace tembrix
