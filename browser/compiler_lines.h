#pragma once
// What the filter compiler (filter_compiler.cpp) tells the browser module that started it: a line
// on its standard output for each thing it has stored, as soon as it is, "stored " and the
// identifier of a compiled list or the name of a file of what the engine does not compile
// (address_blocks.h, site_hiding.h). Its standard output closing means it is done, or has given
// up after saying why on standard error.

#include <optional>
#include <string>
#include <string_view>

namespace tembrix::browser {

// The line that tells of `stored`, with its line break.
std::string StoredLine(std::string_view stored);

// What a line read (without its line break) tells of as stored; nothing for any other line.
std::optional<std::string> StoredIn(std::string_view line);

}  // namespace tembrix::browser
