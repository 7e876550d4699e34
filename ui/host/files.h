#pragma once
// Writing whole files.

#include <initializer_list>
#include <string>
#include <string_view>

namespace tembrix {

// Replaces the file at the Windows path with the blocks, one after another (empty blocks are
// skipped). The new content goes to a temporary sibling that is renamed over the target, so a
// reader or another writer never sees half a file and a final symbolic link is replaced, not
// followed. True only when every byte is in place; an empty path touches nothing.
bool WriteBytesToFile(std::string_view windowsPath, std::initializer_list<std::string_view> blocks);

// The same for a host path. A file with no write permission at all counts as read-only and stays;
// the directory of drive C: is created when the first file is written there.
bool ReplaceHostFile(const std::string& hostPath, std::initializer_list<std::string_view> blocks);

}  // namespace tembrix
