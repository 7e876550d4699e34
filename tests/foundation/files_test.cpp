/*
 * Checks that writing a file replaces it as a whole or leaves everything as it was. The tests
 * write through Windows-style paths and look at the outcome through host paths on the fixture's
 * private drive C:. Besides the contents they compare directory listings, which would show a
 * leftover temporary file.
 */
#include "host/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "drive_c.h"
#include "host/paths.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;
using testing::DirectoryNames;
using testing::DriveCTest;
using testing::FileContents;
using testing::PutFile;
using testing::WithoutPermissionOverride;

class WriteBytesToFileTest : public DriveCTest {};

TEST_F(WriteBytesToFileTest, LeavesExactlyTheBlocksOverAnyOlderFile) {
  const std::string path = OnDriveC("hrttp.dll");
  const struct {
    const char* older;  // nullptr: no file yet
    std::initializer_list<std::string_view> blocks;
    std::string_view expected;
  } cases[] = {
      {nullptr, {"new"}, "new"},
      {"a much longer older file", {"short"}, "short"},
      {"old", {"a longer new file"}, "a longer new file"},
      {"old", {"", "one", "", "two", ""}, "onetwo"},
      {"old", {std::string_view("\0\xFF\r\n", 4)}, std::string_view("\0\xFF\r\n", 4)},
      {"old", {}, ""},
  };
  // The cases share one path, so each write also meets what the case before it left there. Older
  // text longer than the new shows that no tail remains, and empty blocks add nothing: "", "one",
  // "", "two", "" gives "onetwo".
  for (Durability durability : {Durability::Synced, Durability::Unsynced}) {
    for (const auto& [older, blocks, expected] : cases) {
      if (older) PutFile(path, older);
      EXPECT_TRUE(WriteBytesToFile("C:\\hrttp.dll", blocks, durability));
      EXPECT_EQ(FileContents(path), expected);
      EXPECT_EQ(DirectoryNames(DriveCDirectory()), std::vector<std::string>{"hrttp.dll"})
          << "no temporary file is left behind";
    }
  }
}

TEST_F(WriteBytesToFileTest, CreatesDriveCOnItsFirstFile) {
  ASSERT_FALSE(fs::exists(DriveCDirectory()));
  // A lower-case drive letter, a forward slash and a name outside ASCII must all reach the same
  // drive directory, which this write has to create first.
  EXPECT_TRUE(WriteBytesToFile("c:/Quorvel宽度.ini", {"x"}));
  EXPECT_EQ(FileContents(OnDriveC("Quorvel宽度.ini")), "x");
}

TEST_F(WriteBytesToFileTest, CreatesNoFolderBelowTheDrive) {
  // Only the drive's own directory is made on demand; a missing folder below it makes the write
  // fail.
  EXPECT_FALSE(WriteBytesToFile("C:\\missing\\x.ini", {"x"}));
  EXPECT_FALSE(fs::exists(OnDriveC("missing")));
}

TEST_F(WriteBytesToFileTest, AnEmptyPathTouchesNothing) {
  EXPECT_FALSE(WriteBytesToFile("", {"x"}));
  EXPECT_FALSE(fs::exists(DriveCDirectory()));
}

TEST_F(WriteBytesToFileTest, ReplacesAFinalSymbolicLinkInsteadOfFollowingIt) {
  const std::string target = temporaryDirectory_ + "/target";
  PutFile(target, "target stays");
  fs::create_directories(DriveCDirectory());
  fs::create_symlink(target, OnDriveC("link"));

  EXPECT_TRUE(WriteBytesToFile("C:\\link", {"new"}));
  // Reading the file follows links, so the contents alone could not tell a replaced link from one
  // written through. The untouched target completes the proof.
  EXPECT_FALSE(fs::is_symlink(OnDriveC("link")));
  EXPECT_EQ(FileContents(OnDriveC("link")), "new");
  EXPECT_EQ(FileContents(target), "target stays");
}

TEST_F(WriteBytesToFileTest, KeepsTheFilesPermissions) {
  const std::string path = OnDriveC("private.ini");
  PutFile(path, "old");
  // Owner-only access must survive the write: a replacement created with default permissions could
  // open a private file to other users.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(WriteBytesToFile("C:\\private.ini", {"new"}));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(WriteBytesToFileTest, FailsAndLeavesTheOldFileWhereItCannotWrite) {
  const std::string path = OnDriveC("old.ini");
  PutFile(path, "old");
  // Without write permission on the directory no entry can be created or renamed in it, although
  // the file itself stays writable.
  fs::permissions(DriveCDirectory(), fs::perms::owner_read | fs::perms::owner_exec);
  {
    // Root would pass over the directory's mode and the write would succeed. The block ends the
    // guard before the checks that follow.
    WithoutPermissionOverride asAnyUser;
    EXPECT_FALSE(WriteBytesToFile("C:\\old.ini", {"new"}));
  }
  EXPECT_EQ(FileContents(path), "old");
  EXPECT_EQ(DirectoryNames(DriveCDirectory()), std::vector<std::string>{"old.ini"});
}

TEST_F(WriteBytesToFileTest, LeavesAReadOnlyFileAlone) {
  const std::string path = OnDriveC("read-only.ini");
  PutFile(path, "old");
  // The directory stays writable here, so renaming a new file over this one would be permitted. It
  // is the file's own read-only mode that has to stop the write.
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_FALSE(WriteBytesToFile("C:\\read-only.ini", {"new"}));
  EXPECT_EQ(FileContents(path), "old");
}

TEST_F(WriteBytesToFileTest, FailsOnADirectory) {
  // The folder has something inside, so the test also shows that a failed write does not empty or
  // remove it.
  fs::create_directories(OnDriveC("folder/inside"));
  EXPECT_FALSE(WriteBytesToFile("C:\\folder", {"new"}));
  EXPECT_TRUE(fs::exists(OnDriveC("folder/inside")));
  EXPECT_EQ(DirectoryNames(DriveCDirectory()), std::vector<std::string>{"folder"});
}

}  // namespace
}  // namespace tembrix
