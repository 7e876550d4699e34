/*
 * Checks the mapping between Windows paths and host paths, where drive C: is a directory in the
 * user's data home and Z: is the host's root. Several results depend on state shared by the whole
 * process, namely XDG_DATA_HOME and the current directory, so the tests set these first and use
 * CurrentDirectory to go back afterwards.
 */
#include "host/paths.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <filesystem>

#include "drive_c.h"

namespace tembrix {
namespace {

using testing::DriveCTest;

// Runs a test from a chosen current directory and goes back afterwards.
class CurrentDirectory {
 public:
  // The old directory is saved in the initializer list, before the body changes it. The check is
  // EXPECT_EQ because ASSERT_EQ contains a return that does not compile in a constructor.
  explicit CurrentDirectory(const std::string& directory) : saved_(g_get_current_dir()) {
    EXPECT_EQ(g_chdir(directory.c_str()), 0);
  }
  // The saved string comes from g_get_current_dir, which hands over ownership, so it is freed here
  // once it has been used.
  ~CurrentDirectory() {
    g_chdir(saved_);
    g_free(saved_);
  }

 private:
  gchar* saved_;
};

// How a host path outside drive C: appears to the program.
std::string OnDriveZ(std::string host) {
  // Only the separators change: /opt/x becomes Z:\opt\x. The host path must already be absolute
  // and without dot parts, since nothing is resolved here.
  std::replace(host.begin(), host.end(), '/', '\\');
  return "Z:" + host;
}

std::string CurrentDirectoryPath() {
  // The returned std::string copies the text before g_autofree releases it.
  g_autofree gchar* current = g_get_current_dir();
  return current;
}

class PathsTest : public DriveCTest {};

TEST_F(PathsTest, DriveCIsInTheDataHome) {
  EXPECT_EQ(DriveCDirectory(), temporaryDirectory_ + "/data/tembrix/drive_c");
  // The trailing slash must not lead to a double one, and the variable is looked up again on each
  // call.
  g_setenv("XDG_DATA_HOME", (temporaryDirectory_ + "/data/").c_str(), TRUE);
  EXPECT_EQ(DriveCDirectory(), temporaryDirectory_ + "/data/tembrix/drive_c");
}

TEST_F(PathsTest, DriveCFallsBackToTheHomeWithoutAnAbsoluteDataHome) {
  const std::string fallback = std::string(g_get_home_dir()) + "/.local/share/tembrix/drive_c";
  // The XDG rules tell programs to ignore a relative path, so it counts like an unset variable.
  g_setenv("XDG_DATA_HOME", "relative/data", TRUE);
  EXPECT_EQ(DriveCDirectory(), fallback);
  g_unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(DriveCDirectory(), fallback);
}

TEST_F(PathsTest, MapsWindowsPathsToHostPaths) {
  const std::string c = DriveCDirectory();
  const struct {
    std::string windows, host;
  } cases[] = {
      {"c:\\Quorvel宽度.ini", c + "/Quorvel宽度.ini"},
      {"C:\\Test.txt", c + "/Test.txt"},
      {"C:/dir\\sub//x.ini", c + "/dir/sub/x.ini"},
      {"C:\\", c},
      {"C:", c},
      {"Z:\\opt\\x\\tembrix", "/opt/x/tembrix"},
      {"z:/opt//x\\", "/opt/x"},
      {"Z:\\", "/"},
      {"Z:", "/"},
      // "." and ".." are resolved, and never climb out of a drive.
      {"C:\\a\\.\\b\\..\\c", c + "/a/c"},
      {"C:\\..\\..\\etc\\passwd", c + "/etc/passwd"},
      {"Z:\\..\\etc", "/etc"},
      // Without a drive a path stays relative to the current directory.
      {"hrttp.dll", "hrttp.dll"},
      {"sub\\1.she", "sub/1.she"},
      {"", ""},
      // Drives and places that the host does not have.
      {"D:\\x", ""},
      {"\\\\server\\share\\x", ""},
      {"\\\\.\\pipe\\x", ""},
  };
  // An empty result means that the host has no such place; an empty input gives the same.
  for (const auto& [windows, host] : cases) EXPECT_EQ(HostPath(windows), host) << windows;
}

// A path such as \opt\x names no drive, so the same text maps to two places. The inner block ends
// the first change of directory before the second begins.
TEST_F(PathsTest, RootedPathsLieOnTheCurrentDirectorysDrive) {
  {
    CurrentDirectory inTemporary(temporaryDirectory_);
    EXPECT_EQ(HostPath("\\opt\\x"), "/opt/x");
  }
  std::filesystem::create_directories(DriveCDirectory() + "/apps");
  CurrentDirectory onDriveC(DriveCDirectory() + "/apps");
  EXPECT_EQ(HostPath("\\opt\\x"), DriveCDirectory() + "/opt/x");
}

TEST_F(PathsTest, MapsHostPathsToWindowsPaths) {
  const std::string c = DriveCDirectory();
  const struct {
    std::string host, windows;
  } cases[] = {
      {"/opt/x/tembrix", "Z:\\opt\\x\\tembrix"},
      {"/", "Z:\\"},
      {"/opt/./x/../y//z", "Z:\\opt\\y\\z"},
      {c, "C:\\"},
      {c + "/", "C:\\"},
      {c + "/Test.txt", "C:\\Test.txt"},
      {c + "/a/b", "C:\\a\\b"},
      {c + "_other/x", OnDriveZ(c + "_other/x")},
  };
  // The row with _other starts with the text of the drive C: directory but lies beside it, so a
  // prefix counts only at the end of a path component.
  for (const auto& [host, windows] : cases) EXPECT_EQ(WindowsPath(host), windows) << host;
}

TEST_F(PathsTest, RelativeHostPathsAreTakenFromTheCurrentDirectory) {
  CurrentDirectory inTemporary(temporaryDirectory_);
  // HostPath would leave a/b relative, so it is WindowsPath that adds the current directory.
  EXPECT_EQ(HostPath(WindowsPath("a/b")), temporaryDirectory_ + "/a/b");
}

TEST_F(PathsTest, HostPathsComeBackFromTheirWindowsPaths) {
  for (const std::string& host :
       {std::string("/usr/lib/x"), DriveCDirectory() + "/Quorvel高度.ini", std::string("/")}) {
    EXPECT_EQ(HostPath(WindowsPath(host)), host);
  }
}

TEST_F(PathsTest, TheRunDirectoryIsTheProgramsDirectoryAndBecomesCurrent) {
  // FixRunDirectory changes the current directory and does not go back, so this object restores it
  // at the end.
  CurrentDirectory restored("/");
  const std::string bin = temporaryDirectory_ + "/opt dir/bin";
  std::filesystem::create_directories(bin);
  const std::string windowsBin = OnDriveZ(bin);

  FixRunDirectory(bin + "/tembrix");
  EXPECT_EQ(GetProgramFile(), windowsBin + "\\tembrix");
  EXPECT_EQ(GetRunDirectory(), windowsBin);
  EXPECT_EQ(CurrentDirectoryPath(), bin);

  FixRunDirectory("/tembrix");
  EXPECT_EQ(GetProgramFile(), "Z:\\tembrix");
  // The root gives Z: without a backslash, so that a backslash and a name can be appended as for
  // other directories.
  EXPECT_EQ(GetRunDirectory(), "Z:");
  EXPECT_EQ(CurrentDirectoryPath(), "/");

  std::filesystem::create_directories(DriveCDirectory() + "/apps");
  FixRunDirectory(DriveCDirectory() + "/apps/tembrix");
  EXPECT_EQ(GetRunDirectory(), "C:\\apps");
  EXPECT_EQ(CurrentDirectoryPath(), DriveCDirectory() + "/apps");
}

}  // namespace
}  // namespace tembrix
