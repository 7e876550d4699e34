/*
 * Gives each test a drive C: of its own by pointing XDG_DATA_HOME into a new temporary directory,
 * and puts the environment back afterwards. The free functions read and write host files without
 * the code under test, so that they can prepare and check its work independently. A scope guard
 * takes away root's file privileges for tests that expect a refusal.
 */
#include "drive_c.h"

#include <glib.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/paths.h"
#include "support.h"

namespace tembrix::testing {

namespace fs = std::filesystem;

void DriveCTest::SetUp() {
  // An unset variable is kept apart from an empty one, because TearDown must unset the first and
  // restore the second.
  if (const char* dataHome = g_getenv("XDG_DATA_HOME")) savedDataHome_ = dataHome;
  temporaryDirectory_ = MakeTemporaryDirectory("tembrix-test-XXXXXX");
  ASSERT_FALSE(temporaryDirectory_.empty());
  g_setenv("XDG_DATA_HOME", (temporaryDirectory_ + "/data").c_str(), TRUE);
}

void DriveCTest::TearDown() {
  if (savedDataHome_) {
    g_setenv("XDG_DATA_HOME", savedDataHome_->c_str(), TRUE);
  } else {
    g_unsetenv("XDG_DATA_HOME");
  }
  std::error_code ignored;
  // Tests may leave directories without write permission, whose entries an ordinary user could not
  // delete. The iterator enters a directory only on the step after its visit, so the permissions
  // added here already apply when it is opened.
  for (const auto& entry : fs::recursive_directory_iterator(temporaryDirectory_, ignored)) {
    // Changing permissions follows a symbolic link and would reach its target, which may lie
    // elsewhere.
    if (!entry.is_symlink())
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(temporaryDirectory_, ignored);
}

std::string DriveCTest::OnDriveC(std::string_view name) const {
  return DriveCDirectory() + "/" + std::string(name);
}

std::optional<std::string> FileContents(const std::string& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return std::nullopt;
  std::string bytes(contents, length);
  g_free(contents);
  return bytes;
}

void PutFile(const std::string& path, std::string_view bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

std::string Utf16(std::u16string_view text, bool littleEndian) {
  std::string bytes;
  // The byte order mark goes through the same loop as the text, so it comes out as FF FE in
  // little-endian and FE FF in big-endian order.
  for (const char16_t unit : u"\uFEFF" + std::u16string(text)) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    (bytes += littleEndian ? low : high) += littleEndian ? high : low;
  }
  return bytes;
}

}  // namespace

std::string Utf16Le(std::u16string_view text) {
  return Utf16(text, true);
}

std::string Utf16Be(std::u16string_view text) {
  return Utf16(text, false);
}

std::vector<std::string> DirectoryNames(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ignored;
  // A directory that is missing or cannot be opened yields an empty list, not an exception.
  for (const auto& entry : fs::directory_iterator(path, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

constexpr unsigned kPermissionOverrides =
    1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH | 1u << CAP_FOWNER;

// Version 3 of the interface passes 64 capability bits as two 32-bit halves, hence the array of
// two. Process id 0 in the header means the calling thread.
bool Capabilities(__user_cap_data_struct (&data)[2], bool set) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

}  // namespace

WithoutPermissionOverride::WithoutPermissionOverride() {
  __user_cap_data_struct data[2] = {};
  if (!Capabilities(data, false)) return;
  savedEffective_ = data[0].effective;
  // Only the effective set shrinks. The permitted set keeps the bits, which is what lets the
  // destructor raise them again.
  data[0].effective &= ~kPermissionOverrides;
  EXPECT_TRUE(Capabilities(data, true));
}

WithoutPermissionOverride::~WithoutPermissionOverride() {
  __user_cap_data_struct data[2] = {};
  if (!Capabilities(data, false)) return;
  data[0].effective = savedEffective_;
  Capabilities(data, true);
}

}  // namespace tembrix::testing
