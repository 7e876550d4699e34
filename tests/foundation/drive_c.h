#pragma once
// Test support: a private drive C: in a temporary directory, and plain file access on the host.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tembrix::testing {

// Each test gets a fresh, empty data home (XDG_DATA_HOME), and so a drive C: of its own that does
// not exist until something is written there.
class DriveCTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The host path of a file below drive C:'s directory.
  std::string OnDriveC(std::string_view name) const;

  std::string temporaryDirectory_;

 private:
  std::optional<std::string> savedDataHome_;
};

// The whole file, or nothing when it cannot be read.
std::optional<std::string> FileContents(const std::string& path);

// Writes the file directly, creating its directory.
void PutFile(const std::string& path, std::string_view bytes);

// The bytes of a UTF-16 file holding the text: the byte order mark and the code units, in
// little-endian or big-endian order.
std::string Utf16Le(std::u16string_view text);
std::string Utf16Be(std::u16string_view text);

// The names in a directory, sorted.
std::vector<std::string> DirectoryNames(const std::string& path);

// While it lives, root gives up its power to pass over file permissions, so that read-only
// directories and unreadable files stop root as they stop any other user.
class WithoutPermissionOverride {
 public:
  WithoutPermissionOverride();
  ~WithoutPermissionOverride();
  WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
  WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

 private:
  unsigned savedEffective_ = 0;
};

}  // namespace tembrix::testing
