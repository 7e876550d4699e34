#pragma once
// The settings store: values in INI files at Windows paths, as the Windows profile functions
// keep them (code page 936 on disk, written as GB18030).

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
