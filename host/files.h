#pragma once
// Reading and writing whole files.

#include <initializer_list>
#include <string>
#include <string_view>

namespace tembrix {

// Whether a replaced file is on the disk before it takes the old one's place.
enum class Durability {
  Synced,    // flushed to the disk first (fsync): it survives a failure of the machine
  Unsynced,  // left to the system to write out: for files the program writes afresh at every
             // start, which the next start writes again should the machine fail before that
};

// Replaces the file at the Windows path with the blocks, one after another (empty blocks are
// skipped). The new content goes to a temporary sibling that is renamed over the target, so a
// reader or another writer never sees half a file and a final symbolic link is replaced, not
// followed. True only when every byte is in place; an empty path touches nothing.
bool WriteBytesToFile(std::string_view windowsPath, std::initializer_list<std::string_view> blocks,
                      Durability durability = Durability::Synced);

// The same for a host path. A file with no write permission at all counts as read-only and stays;
// the directory of drive C: is created when the first file is written there.
bool ReplaceHostFile(const std::string& hostPath, std::initializer_list<std::string_view> blocks,
                     Durability durability = Durability::Synced);

// What reading a whole file found.
enum class FileRead {
  Read,     // the bytes are the file's
  Missing,  // nothing is at the path
  Refused,  // something is there, but no readable regular file of at most the size asked for
};

// Reads the regular file at the host path whole, when it holds at most maxBytes bytes. A link is
// followed. Whatever else stands at the path (a directory, a FIFO, a device) is refused without
// being read, and nothing here ever waits for a writer, so a path that a user has pointed anywhere
// costs neither time nor memory.
FileRead ReadHostFile(const std::string& hostPath, size_t maxBytes, std::string& bytes);

}  // namespace tembrix
