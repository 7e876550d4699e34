#pragma once
// INI files in UTF-16 with a byte order mark, as a Windows text editor saves "Unicode" text: the
// store works on them through UTF-8 text and writes them back in their own encoding, byte order
// mark and line breaks. Private to the settings store.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tembrix::ini {

// A UTF-16 file is worked on as the UTF-8 text that stands for it line by line. A line of valid
// UTF-16 stands as its UTF-8 form, which converts back to the very same bytes. A line that is no
// valid UTF-16 (a lone surrogate) stands as a placeholder, 0xFF and the line's number: no valid
// UTF-8 has that byte, and a line without "[" or "=" is neither a section nor a key, so the line
// is never read and goes back as its own bytes. A last odd byte is half a character; it stays last.
class Utf16File {
 public:
  // Nothing when the bytes do not start with a UTF-16 byte order mark.
  static std::optional<Utf16File> Of(std::string_view fileBytes);

  // The text that stands for the file: UTF-8 with its byte order mark.
  const std::string& text() const { return text_; }

  // The file's bytes for a changed text.
  std::string bytesFor(std::string_view text) const;

 private:
  Utf16File(std::string_view fileBytes, const char* charset);
  std::string fromUtf8(std::string_view text) const;

  const char* charset_;
  std::string mark_;
  std::string text_;
  std::vector<std::string> unconverted_;
  std::string oddByte_;
};

}  // namespace tembrix::ini
