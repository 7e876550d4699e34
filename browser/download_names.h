#pragma once
// The names downloads are saved under. A name comes from outside (the server's
// Content-Disposition, the link, the address), so it is made safe before it names a file: it can
// name nothing but a plain file in the Downloads folder itself.

#include <string>
#include <string_view>

namespace tembrix::browser {

// The name for a download from the name suggested for it: its last part alone, after any "/" or
// "\" (so no folder of the sender's choosing), valid UTF-8, without control characters, leading
// dots (no hidden file, no "..") or blanks and trailing dots or blanks, and short enough for a
// file system's 255 bytes with a number added; kUnnamedDownload when nothing is left.
inline constexpr char kUnnamedDownload[] = "下载";
std::string SafeDownloadName(std::string_view suggested);

// The name tried the n-th time when the ones before are taken: the name itself for 0, then
// "name (n).ext" with the number before the extension, as browsers number them.
std::string NumberedName(std::string_view name, int n);

}  // namespace tembrix::browser
