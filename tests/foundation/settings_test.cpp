#include "viewer/settings/settings.h"

#include <filesystem>

#include "drive_c.h"
#include "ui/host/conversions.h"
#include "ui/host/paths.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;
using testing::DriveCTest;
using testing::FileContents;
using testing::PutFile;

constexpr std::string_view kWidthFile = "c:\\Quorvel宽度.ini";
constexpr std::string_view kAddressFile = "C:\\Test.txt";

class SettingsTest : public DriveCTest {};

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
