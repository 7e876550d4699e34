#pragma once
// The user's private temporary directory: $XDG_RUNTIME_DIR, or else a directory of the user's own
// under $TMPDIR or /tmp; one that is a link, someone else's, or open to others is not used.

#include <string>

namespace tembrix {

// The directory as a Windows path with a trailing backslash, or the empty text when there is none.
std::string GetTempDirectory();

}  // namespace tembrix
