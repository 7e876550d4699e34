#include "settings/settings.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "drive_c.h"
#include "host/conversions.h"
#include "host/paths.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;
using testing::DirectoryNames;
using testing::DriveCTest;
using testing::FileContents;
using testing::PutFile;
using testing::Utf16Be;
using testing::Utf16Le;

constexpr std::string_view kWidthFile = "c:\\Quorvel宽度.ini";
constexpr std::string_view kAddressFile = "C:\\Test.txt";

class SettingsTest : public DriveCTest {};

// The address space the process holds now, in bytes.
rlim_t AddressSpace() {
  unsigned long long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  return static_cast<rlim_t>(pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)));
}

// The most memory the process has held at once, in KiB.
long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Runs the check in a child process with ten seconds and 512 MiB more address space, so that a
// read that waits for ever or grows without end fails the test instead of stopping the suite.
// A check that takes more than 64 MiB of memory fails too: within the bound, GLib gives up an
// endless read with an error, which is no proof that the store does not start one.
::testing::AssertionResult InABoundedChild(const std::function<bool()>& check) {
  enum ChildExit { kHeld = 0, kFailed = 1, kGrew = 2 };
  const pid_t child = fork();
  if (child < 0) return ::testing::AssertionFailure() << "fork failed";
  if (child == 0) {
    const rlimit limit{AddressSpace() + (rlim_t{512} << 20), RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
    alarm(10);
    const long peakBefore = PeakKilobytes();
    const bool held = check();
    _exit(PeakKilobytes() - peakBefore > 64 * 1024 ? kGrew : held ? kHeld : kFailed);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) {
    switch (WEXITSTATUS(status)) {
      case kHeld:
        return ::testing::AssertionSuccess();
      case kGrew:
        return ::testing::AssertionFailure() << "took more than 64 MiB";
      default:
        return ::testing::AssertionFailure() << "the check failed";
    }
  }
  if (WTERMSIG(status) == SIGALRM) return ::testing::AssertionFailure() << "still busy after 10 s";
  return ::testing::AssertionFailure() << "ended by signal " << WTERMSIG(status);
}

TEST_F(SettingsTest, StoresTheSizeAsWindowsDoes) {
  EXPECT_TRUE(WriteIniValue(kWidthFile, "配置", "宽度", "1035"));
  EXPECT_EQ(FileContents(OnDriveC("Quorvel宽度.ini")),
            "[\xC5\xE4\xD6\xC3]\r\n\xBF\xED\xB6\xC8=1035\r\n");
  EXPECT_EQ(ReadIniValue(kWidthFile, "配置", "宽度", "800"), "1035");
  EXPECT_TRUE(WriteIniValue(kWidthFile, "配置", "宽度", "990"));
  EXPECT_EQ(ReadIniValue(kWidthFile, "配置", "宽度", "800"), "990") << "the last write wins";
}

TEST_F(SettingsTest, AbsentSettingsReadAsTheDefault) {
  EXPECT_EQ(ReadIniValue(kWidthFile, "配置", "宽度", "1035"), "1035");
  EXPECT_EQ(ReadIniValue(kAddressFile, "y", "x"), "");
  EXPECT_FALSE(fs::exists(DriveCDirectory())) << "reading creates nothing";
}

TEST_F(SettingsTest, AnEmptyAddressIsStoredAndReadsAsEmpty) {
  EXPECT_TRUE(WriteIniValue(kAddressFile, "y", "x", ""));
  EXPECT_EQ(FileContents(OnDriveC("Test.txt")), "[y]\r\nx=\r\n");
  EXPECT_EQ(ReadIniValue(kAddressFile, "y", "x", "default"), "");
}

TEST_F(SettingsTest, TheAddressIsStoredAsTyped) {
  const std::string address = "  https://例子.cn/?q=a b&x='1'";
  EXPECT_TRUE(WriteIniValue(kAddressFile, "y", "x", address));
  EXPECT_EQ(ReadIniValue(kAddressFile, "y", "x"), "https://例子.cn/?q=a b&x='1'")
      << "the profile functions read a value without its outer blanks";
  const std::string longAddress = "http://x/" + std::string(20000, 'a');
  EXPECT_TRUE(WriteIniValue(kAddressFile, "y", "x", longAddress));
  EXPECT_EQ(ReadIniValue(kAddressFile, "y", "x"), longAddress.substr(0, 10239));
}

TEST_F(SettingsTest, ReadingSkipsLeadingBlanksAndControlsOfTheNames) {
  EXPECT_TRUE(WriteIniValue(kAddressFile, "y", "x", "v"));
  EXPECT_EQ(ReadIniValue(" \t\x01\x1F"
                         "C:\\Test.txt",
                         "\x1Fy", "\r\n x"),
            "v");
}

TEST_F(SettingsTest, AnEmptyNameReadsAsEmptyWithoutTheDefault) {
  PutFile(OnDriveC("Test.txt"), "[y]\r\nx=v\r\n[ ]\r\n =v\r\n");
  const struct {
    std::string_view file, section, key;
  } cases[] = {
      {"", "y", "x"},
      {" \x01", "y", "x"},
      {kAddressFile, "", "x"},
      {kAddressFile, " \t", "x"},
      {kAddressFile, "y", ""},
      {kAddressFile, "y", "\x20\x01"},
      {std::string_view("\0C:\\Test.txt", 12), "y", "x"},
  };
  for (const auto& [file, section, key] : cases) {
    EXPECT_EQ(ReadIniValue(file, section, key, "default"), "") << file << "|" << section;
  }
}

TEST_F(SettingsTest, WritingPassesTheNamesOnUnchanged) {
  EXPECT_TRUE(WriteIniValue(kAddressFile, "\x01y", "x", "v"));
  EXPECT_EQ(FileContents(OnDriveC("Test.txt")), "[\x01y]\r\nx=v\r\n");
  EXPECT_EQ(ReadIniValue(kAddressFile, "\x01y", "x", "d"), "d");
}

TEST_F(SettingsTest, DeletingTheAddressRemovesTheKeyOnly) {
  EXPECT_TRUE(WriteIniValue(kAddressFile, "y", "x", "http://a/"));
  for (int step = 0; step < 18; ++step) EXPECT_TRUE(WriteIniValue(kAddressFile, "y", "x"));
  EXPECT_EQ(FileContents(OnDriveC("Test.txt")), "[y]\r\n");
  EXPECT_EQ(ReadIniValue(kAddressFile, "y", "x", "d"), "d");
}

TEST_F(SettingsTest, DeletingFromNoFileCreatesNothing) {
  for (int step = 0; step < 18; ++step) EXPECT_TRUE(WriteIniValue(kAddressFile, "y", "x"));
  EXPECT_FALSE(fs::exists(DriveCDirectory()));
}

// A user may put anything in a settings file's place. What is no regular file is read as no
// file, never waited on and never read whole; writing to it fails and leaves it there.
TEST_F(SettingsTest, WhatIsNoRegularFileIsNeitherReadNorReplaced) {
  const std::string path = OnDriveC("Quorvel宽度.ini");
  const std::string fifo = temporaryDirectory_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = temporaryDirectory_ + "/folder";
  fs::create_directories(folder);
  const struct {
    const char* what;
    std::function<void()> put;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"a link to a FIFO", [&] { fs::create_symlink(fifo, path); }},
      {"a link to an endless device", [&] { fs::create_symlink("/dev/zero", path); }},
      {"a link to an empty device", [&] { fs::create_symlink("/dev/null", path); }},
      {"a link to a directory", [&] { fs::create_symlink(folder, path); }},
  };
  fs::create_directories(DriveCDirectory());
  for (const auto& [what, put] : cases) {
    fs::remove(path);
    put();
    const fs::file_status before = fs::symlink_status(path);
    EXPECT_TRUE(InABoundedChild([] {
      return ReadIniValue(kWidthFile, "配置", "宽度", "1035") == "1035" &&
             !WriteIniValue(kWidthFile, "配置", "宽度", "990") &&
             !WriteIniValue(kWidthFile, "配置", "宽度");
    })) << what;
    EXPECT_EQ(fs::symlink_status(path).type(), before.type()) << what;
    EXPECT_EQ(DirectoryNames(DriveCDirectory()), std::vector<std::string>{"Quorvel宽度.ini"})
        << what << ": nothing left beside it";
  }
  EXPECT_EQ(fs::read_symlink(path), folder);
  EXPECT_TRUE(fs::is_empty(folder));
}

// A text editor's "Unicode" files: the size and the address are read from them and written
// into them in their own encoding, byte order mark and line breaks.
TEST_F(SettingsTest, KeepsAUtf16FileUtf16) {
  const struct {
    std::string before, after;
  } cases[] = {
      {Utf16Le(u"[配置]\r\n宽度=1035\r\n"), Utf16Le(u"[配置]\r\n宽度=990\r\n")},
      {Utf16Be(u"[配置]\n宽度=1035\n"), Utf16Be(u"[配置]\n宽度=990\n")},
  };
  for (const auto& [before, after] : cases) {
    PutFile(OnDriveC("Quorvel宽度.ini"), before);
    EXPECT_EQ(ReadIniValue(kWidthFile, "配置", "宽度", "800"), "1035");
    EXPECT_TRUE(WriteIniValue(kWidthFile, "配置", "宽度", "990"));
    EXPECT_EQ(FileContents(OnDriveC("Quorvel宽度.ini")), after);
  }
  PutFile(OnDriveC("Test.txt"), Utf16Le(u"[y]\r"));
  EXPECT_TRUE(WriteIniValue(kAddressFile, "y", "x", "http://例子.cn/€"));
  EXPECT_EQ(ReadIniValue(kAddressFile, "y", "x"), "http://例子.cn/€");
  EXPECT_EQ(FileContents(OnDriveC("Test.txt")), Utf16Le(u"[y]\rx=http://例子.cn/€\r"));
}

TEST_F(SettingsTest, StoredSizesConvertAsTheWindowReadsThem) {
  const struct {
    std::string stored;  // the bytes after "宽度="
    int width;
  } cases[] = {
      {"812.9", 812},
      {"-3.7", -3},
      {"800px", 800},
      {"1e3", 1000},
      {"   ", 0},
      {"abc", 0},
      {"", 0},                            // present but empty: 0, not the default
      {"\xA3\xB8\xA3\xB0\xA3\xB0", 800},  // full-width digits
      {"4294968296", 1000},
  };
  for (const auto& [stored, width] : cases) {
    PutFile(OnDriveC("Quorvel宽度.ini"),
            "[\xC5\xE4\xD6\xC3]\r\n\xBF\xED\xB6\xC8=" + stored + "\r\n");
    EXPECT_EQ(TruncateToInteger(TextToNumber(ReadIniValue(kWidthFile, "配置", "宽度", "1035"))),
              width)
        << stored;
  }
}

}  // namespace
}  // namespace tembrix
