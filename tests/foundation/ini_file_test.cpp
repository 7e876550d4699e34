/*
 * Checks reading and changing keys in INI data, first on byte strings and then on files on disk.
 * Table rows feed FindIniValue and ChangeIniValue; names and values pass as UTF-8, while the file
 * bytes may be code page 936, UTF-8 with a byte order mark, or UTF-16. Each changed result is also
 * read back, so both functions must agree on what the bytes say. The later tests run
 * ReadProfileString and WriteProfileString on one path in a temporary directory, where an old time
 * stamp tells a file left alone from one rewritten with equal bytes.
 */
#include "settings/ini_file.h"

#include <glib/gstdio.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <random>

#include "drive_c.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::DirectoryNames;
using testing::DriveCTest;
using testing::FileContents;
using testing::PutFile;
using testing::Utf16Be;
using testing::Utf16Le;
using testing::WithoutPermissionOverride;

// In a ReadCase this expects that no key is found, which differs from an empty value. As the value
// of a ChangeCase it asks for the key to be deleted.
constexpr std::nullopt_t kAbsent = std::nullopt;
const std::string kBom = "\xEF\xBB\xBF";
const std::string kPeizhi = "\xC5\xE4\xD6\xC3";  // 配置 in code page 936
const std::string kKuandu = "\xBF\xED\xB6\xC8";  // 宽度

// A high surrogate without its low half: no valid UTF-16.
const std::u16string kLoneSurrogate(1, char16_t{0xD800});

// The file member holds raw bytes in whatever encoding the case is about, while section, key and
// value are UTF-8. The views do not own their text, so rows must point them at string literals or
// other storage that outlives the test run.
struct ReadCase {
  const char* what;
  std::string file;
  std::string_view section, key;
  std::optional<std::string> value;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. Without it a failing row would be shown as a dump of the object's bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.what;
}

class FindIniValueTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(FindIniValueTest, ReadsAsTheProfileFunctionsDo) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(FindIniValue(c.file, c.section, c.key), c.value);
}

// Well past the longest value that is returned, so a read of it has to be cut.
const std::string kLongValue(20000, 'a');
// Exactly the longest value that is returned. kFullBuffer.substr(n) therefore leaves room for n
// more bytes, which the cases below use to place a character across the limit.
const std::string kFullBuffer(10239, 'a');

// Names match without regard to ASCII case and outer blanks, but bytes must be taken as whole
// characters: lowering the 41 in 81 41 would wrongly match 81 61, and taking the 5D in 81 5D for a
// bracket would open a new section and hide k=2. Duplicates go by first match, and the search does
// not move on to a later section of the same name, so k is absent when only the second [s] has it.
INSTANTIATE_TEST_SUITE_P(
    Names, FindIniValueTest,
    ::testing::Values(
        ReadCase{"plain", "[s]\r\nk=v\r\n", "s", "k", "v"},
        ReadCase{"ASCII case ignored", "[Sec]\nKey=v\n", "sEC", "kEY", "v"},
        ReadCase{"code page 936 names", "[" + kPeizhi + "]\r\n" + kKuandu + "=800", "配置", "宽度",
                 "800"},
        ReadCase{"a second byte that looks like a letter keeps its case", "[\x81\x41]\nk=v", "乤",
                 "k", kAbsent},  // 丄 is 81 41, 乤 is 81 61
        ReadCase{"blanks and tabs around names", "  [ \t s  ]  \n \t k \t = v\n", " s\t", "\tk ",
                 "v"},
        ReadCase{"section name to the last bracket", "[a]b] x\nk=v", "a]b", "k", "v"},
        ReadCase{"a bracket that is half a character closes nothing", "[s]\r\n[\x81\x5D\r\nk=2\r\n",
                 "s", "k", "2"},  // 81 5D is 乚
        ReadCase{"no closing bracket, no section", "[a\nk=v", "a", "k", kAbsent},
        ReadCase{"no comment syntax", "[s]\n;k=1\n", "s", ";k", "1"},
        ReadCase{"no comment at the end of a value", "[s]\nk=1 ; note\n", "s", "k", "1 ; note"},
        ReadCase{"a line without = is no key", "[s]\nk\nk2=v", "s", "k", kAbsent},
        ReadCase{"lines before the first section are no keys", "k=0\n[s]\nk=1", "s", "k", "1"},
        ReadCase{"the first section of a name wins", "[s]\na=1\n[S]\nk=2", "s", "k", kAbsent},
        ReadCase{"the first key of a name wins", "[s]\nk=1\nK=2", "s", "k", "1"},
        ReadCase{"keys end at the next section", "[s]\n[t]\nk=1", "s", "k", kAbsent},
        ReadCase{"missing section", "[t]\nk=1", "s", "k", kAbsent},
        ReadCase{"empty file", "", "s", "k", kAbsent},
        ReadCase{"the value starts after the first =", "[s]\nk = a=b\n", "s", "k", "a=b"}));

// A lone CR, a lone LF and CRLF each end a line, even when one file mixes them, and the last line
// counts without any line end.
INSTANTIATE_TEST_SUITE_P(LineEnds, FindIniValueTest,
                         ::testing::Values(ReadCase{"LF", "[s]\nk=v\n", "s", "k", "v"},
                                           ReadCase{"CR", "[s]\rk=v\r", "s", "k", "v"},
                                           ReadCase{"CRLF", "[s]\r\nk=v\r\n", "s", "k", "v"},
                                           ReadCase{"mixed", "[t]\r\n[s]\rj=1\nk=v\r\n", "s", "k",
                                                    "v"},
                                           ReadCase{"no end", "[s]\r\nk=v", "s", "k", "v"}));

// Outer blanks go first, then one pair of equal quotes, so blanks inside the quotes survive: k=" a
// " gives a with a blank on both sides, and ''a'' keeps its inner pair. The row with the zero byte
// needs the s suffix, since a plain literal converted to std::string would stop at that byte.
INSTANTIATE_TEST_SUITE_P(
    Values, FindIniValueTest,
    ::testing::Values(ReadCase{"an empty value is no absent one", "[s]\nk=\n", "s", "k", ""},
                      ReadCase{"a value of blanks is empty", "[s]\nk= \t \n", "s", "k", ""},
                      ReadCase{"blanks inside a value stay", "[s]\nk= a  b \n", "s", "k", "a  b"},
                      ReadCase{"double quotes", "[s]\nk=\" a \"", "s", "k", " a "},
                      ReadCase{"single quotes", "[s]\nk='a'", "s", "k", "a"},
                      ReadCase{"one pair only", "[s]\nk=''a''", "s", "k", "'a'"},
                      ReadCase{"empty quotes", "[s]\nk=\"\"", "s", "k", ""},
                      ReadCase{"mismatched quotes stay", "[s]\nk=\"a'", "s", "k", "\"a'"},
                      ReadCase{"a lone quote stays", "[s]\nk=\"", "s", "k", "\""},
                      ReadCase{"code page 936 value", "[y]\r\nx=" + kPeizhi + "\r\n", "y", "x",
                               "配置"},
                      ReadCase{"invalid bytes become U+FFFD", "[y]\r\nx=\x81 z\xFF\r\n", "y", "x",
                               "\uFFFD z\uFFFD"},
                      ReadCase{"a zero byte ends the value", "[s]\nk=ab\0cd\n"s, "s", "k", "ab"}));

// The limit counts bytes as stored in the file, not characters, and a character that crosses it is
// dropped whole. With 10,238 letters a two-byte character would end at byte 10,240 and goes; with
// 10,237 it ends at 10,239 and stays. The four-byte row (10,236 + 4) and the three-byte UTF-8 row
// (10,237 + 3) also come to 10,240. Quotes are removed before the cut, so they use up none of the
// room.
INSTANTIATE_TEST_SUITE_P(
    Buffer, FindIniValueTest,
    ::testing::Values(
        ReadCase{"cut to 10,239 bytes", "[s]\nk=" + kLongValue, "s", "k", kFullBuffer},
        ReadCase{"exactly 10,239 bytes", "[s]\nk=" + kFullBuffer, "s", "k", kFullBuffer},
        ReadCase{"cut after the quotes are gone", "[s]\nk=\"" + kFullBuffer + "\"", "s", "k",
                 kFullBuffer},
        ReadCase{"a double-byte character cut in half is dropped",
                 "[s]\nk=" + kFullBuffer.substr(1) + kPeizhi, "s", "k", kFullBuffer.substr(1)},
        ReadCase{"a double-byte character that fits stays",
                 "[s]\nk=" + kFullBuffer.substr(2) + kPeizhi, "s", "k",
                 kFullBuffer.substr(2) + "配"},
        ReadCase{"a four-byte character cut is dropped",
                 "[s]\nk=" + kFullBuffer.substr(3) + "\x94\x39\xFC\x36", "s", "k",
                 kFullBuffer.substr(3)},
        ReadCase{"UTF-8 characters are cut whole too",
                 kBom + "[s]\nk=" + kFullBuffer.substr(2) + "宽", "s", "k",
                 kFullBuffer.substr(2)}));

// The mark alone decides between UTF-8 and code page 936. The same UTF-8 bytes without it are
// decoded as code page 936, so the section name no longer matches and the key is absent.
INSTANTIATE_TEST_SUITE_P(ByteOrderMark, FindIniValueTest,
                         ::testing::Values(ReadCase{"a UTF-8 file", kBom + "[配置]\r\n宽度=宽\r\n",
                                                    "配置", "宽度", "宽"},
                                           ReadCase{"UTF-8 without the mark is code page 936",
                                                    "[配置]\r\n宽度=1\r\n", "配置", "宽度",
                                                    kAbsent},
                                           ReadCase{"invalid UTF-8 becomes U+FFFD",
                                                    kBom + "[s]\nk=a\xC5\n", "s", "k", "a\uFFFD"}));

// Utf16Le and Utf16Be put the byte order mark in front, which is why an empty text gives the mark
// alone and substr(2) takes it off again. A line with a lone surrogate is skipped as a whole, so
// the k on that line does not count as the first key and the later k=2 is found.
INSTANTIATE_TEST_SUITE_P(
    Utf16, FindIniValueTest,
    ::testing::Values(
        ReadCase{"UTF-16LE", Utf16Le(u"[配置]\r\n宽度=1035\r\n"), "配置", "宽度", "1035"},
        ReadCase{"UTF-16BE", Utf16Be(u"[配置]\r\n宽度=1035\r\n"), "配置", "宽度", "1035"},
        ReadCase{"LF and CR breaks", Utf16Le(u"[t]\nk=1\r[s]\rk=2"), "s", "k", "2"},
        ReadCase{"any character", Utf16Be(u"[s]\r\nk=€😀\r\n"), "s", "k", "€😀"},
        ReadCase{"quotes and blanks as in any file", Utf16Le(u" [ s ]\r\n k = ' v ' \r\n"), "s",
                 "k", " v "},
        ReadCase{"a line of invalid UTF-16 is never read",
                 Utf16Le(u"[s]\r\nk=" + kLoneSurrogate + u"\r\nk=2\r\n"), "s", "k", "2"},
        ReadCase{"an odd last byte is no character", Utf16Le(u"[s]\r\nk=v") + "=", "s", "k", "v"},
        ReadCase{"the mark alone", Utf16Le(u""), "s", "k", kAbsent},
        ReadCase{"UTF-16 bytes without the mark are no UTF-16 file",
                 Utf16Le(u"[s]\r\nk=v").substr(2), "s", "k", kAbsent}));

// One edit of a file's bytes. The value and the result use nothing in different ways: no value
// deletes the key, while no result says that the bytes need no change. An empty value is a real
// value and is written as k= with nothing after it.
struct ChangeCase {
  const char* what;
  std::string before;
  std::string_view section, key;
  std::optional<std::string_view> value;
  std::optional<std::string> after;  // nothing: no byte changes
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
  *os << c.what;
}

// What a value written reads back as: without its leading blanks.
std::optional<std::string> ReadBack(std::optional<std::string_view> value) {
  // After a deletion the key must read as absent, not as empty.
  if (!value) return std::nullopt;
  // For an empty or all-blank value find_first_not_of returns npos, and substr would throw on it;
  // the min turns it into the size, which gives an empty string. For a value of two blanks and x
  // the position is 2 and x remains. Trailing blanks and quotes are not handled here, so rows must
  // not use values that have them outside.
  return std::string(value->substr(std::min(value->find_first_not_of(' '), value->size())));
}

class ChangeIniValueTest : public ::testing::TestWithParam<ChangeCase> {};

// When nothing is to change, the read-back runs on the old bytes through value_or, so a row that
// expects no change still proves that the file already says what was asked for.
TEST_P(ChangeIniValueTest, ChangesOnlyTheKeysLine) {
  const ChangeCase& c = GetParam();
  const auto after = ChangeIniValue(c.before, c.section, c.key, c.value);
  EXPECT_EQ(after, c.after);
  EXPECT_EQ(FindIniValue(after.value_or(c.before), c.section, c.key), ReadBack(c.value))
      << "the change reads back";
}

// New lines take the line end the file already uses, and CRLF if it has none yet. A new key goes
// after the last non-blank line of the first matching section, so blank lines before the next
// header stay where they are. Replacing keeps the key's spelling and the blanks around = but drops
// those after the old value. A value with blanks of its own follows = directly: k= v set to two
// blanks and x gives two blanks, not three. Bytes that are invalid in the encoding are copied as
// they are.
INSTANTIATE_TEST_SUITE_P(
    Set, ChangeIniValueTest,
    ::testing::Values(
        ChangeCase{"a new file as Windows writes it", "", "s", "k", "v", "[s]\r\nk=v\r\n"},
        ChangeCase{"names written without their blanks", "", " s\t", "\tk ", "v", "[s]\r\nk=v\r\n"},
        ChangeCase{"code page 936 on disk", "", "配置", "宽度", "１€😀",
                   "[" + kPeizhi + "]\r\n" + kKuandu + "=\xA3\xB1\xA2\xE3\x94\x39\xFC\x36\r\n"},
        ChangeCase{"a new section at the end, in the file's line ends", "[a]\nb=1\n", "s", "k", "v",
                   "[a]\nb=1\n[s]\nk=v\n"},
        ChangeCase{"a last line without a line end gets one", "[a]\r\nb=1", "s", "k", "v",
                   "[a]\r\nb=1\r\n[s]\r\nk=v\r\n"},
        ChangeCase{"lines before the first section stay", "; about\nk=0\n", "s", "k", "v",
                   "; about\nk=0\n[s]\nk=v\n"},
        ChangeCase{"a new key after the section's last non-blank line",
                   "[s]\r\na=1\r\n\r\n \t\r\n[t]\r\n", "s", "k", "v",
                   "[s]\r\na=1\r\nk=v\r\n\r\n \t\r\n[t]\r\n"},
        ChangeCase{"a new key after a line that is no key", "[s]\n;c\n\n", "s", "k", "v",
                   "[s]\n;c\nk=v\n\n"},
        ChangeCase{"a new key after a lone header", "[s]", "s", "k", "v", "[s]\r\nk=v\r\n"},
        ChangeCase{"a new key in the first section of the name", "[s]\na=1\n[s]\nk=2\n", "S", "k",
                   "v", "[s]\na=1\nk=v\n[s]\nk=2\n"},
        ChangeCase{"replaced in place, keeping spelling and everything else",
                   "; top\r\n[SeC]\r\n  Key = old  \r\nz=1\n", "sec", "key", "new",
                   "; top\r\n[SeC]\r\n  Key = new\r\nz=1\n"},
        ChangeCase{"only the first of equal keys", "[s]\nk=1\nk=2\n", "s", "k", "v",
                   "[s]\nk=v\nk=2\n"},
        ChangeCase{"an empty value", "[s]\nk=v\n", "s", "k", "", "[s]\nk=\n"},
        ChangeCase{"a value's own blanks", "[s]\nk= v\n", "s", "k", "  x", "[s]\nk=  x\n"},
        ChangeCase{"the same value changes nothing", "[s]\nk = v\n", "s", "k", "v", std::nullopt},
        ChangeCase{"the same value with blanks changes nothing", "[s]\nk=  x", "s", "k", "  x",
                   std::nullopt},
        ChangeCase{"a UTF-8 file stays UTF-8", kBom + "[配置]\r\n", "配置", "宽度", "宽",
                   kBom + "[配置]\r\n宽度=宽\r\n"},
        ChangeCase{"a byte order mark alone", kBom, "s", "k", "v", kBom + "[s]\r\nk=v\r\n"},
        ChangeCase{"invalid bytes elsewhere stay", "\xFF\x81\n[s]\nk=\x81\n", "s", "k", "v",
                   "\xFF\x81\n[s]\nk=v\n"}));

// Setting touches the first of equal keys, but deleting must take all of them in that section: if
// K=2 stayed after k=1 went, the key would still read as 2. The k=3 in the second [s] can stay,
// because reading does not look there. Deleting what is not there reports no change instead of
// equal bytes.
INSTANTIATE_TEST_SUITE_P(
    Delete, ChangeIniValueTest,
    ::testing::Values(ChangeCase{"the key's line goes", "[s]\r\na=1\r\nk=2\r\nb=3\r\n", "s", "K",
                                 kAbsent, "[s]\r\na=1\r\nb=3\r\n"},
                      ChangeCase{"the header stays", "[s]\nk=1", "s", "k", kAbsent, "[s]\n"},
                      ChangeCase{"every key of the name in the first section",
                                 "[s]\nk=1\nK=2\n[s]\nk=3\n", "s", "k", kAbsent, "[s]\n[s]\nk=3\n"},
                      ChangeCase{"no file", "", "s", "k", kAbsent, std::nullopt},
                      ChangeCase{"no section", "[t]\nk=1\n", "s", "k", kAbsent, std::nullopt},
                      ChangeCase{"no key", "[s]\nj=1\n", "s", "k", kAbsent, std::nullopt}));

// Changes keep the mark, the byte order and the line breaks, here even a lone CR. A key line with
// a lone surrogate is not recognized as k, so the new k=v is added after it instead of replacing
// it. An odd last byte is kept behind the new text, and the s suffix keeps the zero characters
// inside the literals.
INSTANTIATE_TEST_SUITE_P(
    Utf16, ChangeIniValueTest,
    ::testing::Values(
        ChangeCase{"a value replaced in UTF-16LE", Utf16Le(u"[配置]\r\n宽度=1035\r\n"), "配置",
                   "宽度", "990", Utf16Le(u"[配置]\r\n宽度=990\r\n")},
        ChangeCase{"a new key in UTF-16BE, in the file's line breaks", Utf16Be(u"[s]\na=1\n"), "s",
                   "k", "v", Utf16Be(u"[s]\na=1\nk=v\n")},
        ChangeCase{"a new section after a last line without a break", Utf16Le(u"[a]\rb=1"), "s",
                   "k", "€😀", Utf16Le(u"[a]\rb=1\r[s]\rk=€😀\r")},
        ChangeCase{"the mark alone", Utf16Be(u""), "s", "k", "v", Utf16Be(u"[s]\r\nk=v\r\n")},
        ChangeCase{"a deleted key", Utf16Le(u"[s]\r\nk=1\r\nb=2\r\n"), "s", "k", kAbsent,
                   Utf16Le(u"[s]\r\nb=2\r\n")},
        ChangeCase{"the same value changes nothing", Utf16Le(u"[s]\r\nk=v\r\n"), "s", "k", "v",
                   std::nullopt},
        ChangeCase{"lines of invalid UTF-16 stay as they are",
                   Utf16Le(kLoneSurrogate + u"\r\n[s]\r\nk=" + kLoneSurrogate + u"\r\n"), "s", "k",
                   "v",
                   Utf16Le(kLoneSurrogate + u"\r\n[s]\r\nk=" + kLoneSurrogate + u"\r\nk=v\r\n")},
        ChangeCase{"an odd last byte stays last", Utf16Le(u"[s]\r\nk=1") + "=", "s", "k", "v",
                   Utf16Le(u"[s]\r\nk=v") + "="},
        ChangeCase{"a zero character stays", Utf16Le(u"x\0y\r\n[s]\r\n"s), "s", "k", "v",
                   Utf16Le(u"x\0y\r\n[s]\r\nk=v\r\n"s)}));

// Files on the host.

class ProfileFileTest : public DriveCTest {
 protected:
  // The base class goes first, since path_ is built from its temporaryDirectory_. No file is
  // created here, so a test that puts none starts with a missing file.
  void SetUp() override {
    DriveCTest::SetUp();
    path_ = temporaryDirectory_ + "/settings.ini";
  }

  // Puts the file in place with a time stamp long past, so that any write shows.
  void PutOldFile(std::string_view bytes) {
    // The time stamp has to be set after the write, which would otherwise replace it with the
    // current time.
    PutFile(path_, bytes);
    const utimbuf longAgo{1000000000, 1000000000};
    // ASSERT_EQ returns from the enclosing function without a value, so this helper must stay
    // void.
    ASSERT_EQ(utime(path_.c_str(), &longAgo), 0);
  }

  // Comparing the bytes alone would miss a store that rewrites the file with the same contents;
  // the time stamp shows that. A missing file fails at stat and counts as touched. Valid only
  // after PutOldFile, which sets the expected time.
  bool Untouched(std::string_view bytes) {
    struct stat status {};
    return stat(path_.c_str(), &status) == 0 && status.st_mtime == 1000000000 &&
           FileContents(path_) == bytes;
  }

  std::string path_;
};

// The default 0 differs from the stored 1035, so a read that fell back to it could not pass.
TEST_F(ProfileFileTest, WritesANewFileAndReadsItBack) {
  EXPECT_TRUE(WriteProfileString(path_, "配置", "宽度", "1035"));
  EXPECT_EQ(FileContents(path_), "[" + kPeizhi + "]\r\n" + kKuandu + "=1035\r\n");
  EXPECT_EQ(ReadProfileString(path_, "配置", "宽度", "0"), "1035");
}

TEST_F(ProfileFileTest, ReadsTheDefaultForWhatIsMissing) {
  EXPECT_EQ(ReadProfileString(path_, "s", "k", "d"), "d") << "no file";
  PutFile(path_, "[s]\nj=1\n");
  EXPECT_EQ(ReadProfileString(path_, "s", "k", "d"), "d") << "no key";
  // The key j does exist, but in [s]; a search that ignored sections would return 1 here.
  EXPECT_EQ(ReadProfileString(path_, "t", "j", "d"), "d") << "no section";
  EXPECT_EQ(ReadProfileString(path_, "s", "k", ""), "");
}

// No file exists, so every read ends at the default, which is then treated much like a stored
// value: trailing blanks go, one pair of equal quotes goes, and the result is cut at 10,239 bytes
// on a whole character. Unlike in a stored value, leading blanks stay. The blank after 'x' has to
// go before the quotes are looked at, or they would not be seen as a pair.
TEST_F(ProfileFileTest, ReadsTheDefaultAsAValueIsRead) {
  const struct {
    std::string defaultText, read;
  } cases[] = {
      {"  800 \t ", "  800"},
      {"\"x\"", "x"},
      {"'x' ", "x"},
      {"\"x'", "\"x'"},
      {kLongValue, kFullBuffer},
      {kFullBuffer.substr(1) + "宽", kFullBuffer.substr(1)},
      {"宽度", "宽度"},
  };
  for (const auto& [defaultText, read] : cases) {
    EXPECT_EQ(ReadProfileString(path_, "s", "k", defaultText), read) << defaultText;
  }
}

// Having nothing to do counts as success, so these calls return true. The last write names the
// section and key in other case but with an equal value, and must neither rewrite the file nor
// change the spelling.
TEST_F(ProfileFileTest, ChangesNothingWhenThereIsNothingToChange) {
  EXPECT_TRUE(WriteProfileString(path_, "s", "k", std::nullopt));
  EXPECT_FALSE(fs::exists(path_)) << "deleting from no file creates none";

  const std::string bytes = "[s]\nk=v\n";
  PutOldFile(bytes);
  EXPECT_TRUE(WriteProfileString(path_, "t", "k", std::nullopt));
  EXPECT_TRUE(WriteProfileString(path_, "s", "j", std::nullopt));
  EXPECT_TRUE(WriteProfileString(path_, "S", "K", "v"));
  EXPECT_TRUE(Untouched(bytes)) << "no section, no key, the same value";
}

// A CR or LF is refused in the section, the key and the value, because each of them is written
// into a single line. The last row shows that the names are checked even for a deletion, where no
// text would be added.
TEST_F(ProfileFileTest, RefusesLineBreaksThatWouldInjectLines) {
  const std::string bytes = "[s]\nk=v\n";
  PutOldFile(bytes);
  const struct {
    std::string_view section, key;
    std::optional<std::string_view> value;
  } cases[] = {
      {"s", "k", "x\r\n[admin]\r\nrole=root"},
      {"s", "k", "x\n"},
      {"s", "k", "\rx"},
      {"s", "k\nj", "x"},
      {"s\n[t]", "k", "x"},
      {"s", "k\r", std::nullopt},
  };
  for (const auto& [section, key, value] : cases) {
    EXPECT_FALSE(WriteProfileString(path_, section, key, value));
  }
  EXPECT_TRUE(Untouched(bytes));
  EXPECT_FALSE(WriteProfileString(temporaryDirectory_ + "/new.ini", "s", "k", "a\nb"));
  EXPECT_FALSE(fs::exists(temporaryDirectory_ + "/new.ini"));
}

// The inner directory makes the path a directory with contents, so the last check shows that
// neither the directory nor what it holds was removed to make room for a file.
TEST_F(ProfileFileTest, ADirectoryIsNoFile) {
  fs::create_directories(path_ + "/inside");
  EXPECT_EQ(ReadProfileString(path_, "s", "k", "d"), "d");
  EXPECT_FALSE(WriteProfileString(path_, "s", "k", "v"));
  EXPECT_FALSE(WriteProfileString(path_, "s", "k", std::nullopt));
  EXPECT_TRUE(fs::is_directory(path_ + "/inside"));
}

TEST_F(ProfileFileTest, AnUnreadableFileGivesTheDefaultAndIsNotOverwritten) {
  const std::string bytes = "[s]\nk=v\n";
  PutOldFile(bytes);
  // Writing stays allowed and only reading is taken away. A store that treated the failed read as
  // an empty file could therefore go on and replace the contents with a single key.
  fs::permissions(path_, fs::perms::owner_write);
  {
    WithoutPermissionOverride asAnyUser;
    EXPECT_EQ(ReadProfileString(path_, "s", "k", "d"), "d");
    EXPECT_FALSE(WriteProfileString(path_, "s", "k", "new"));
    EXPECT_FALSE(WriteProfileString(path_, "s", "k", std::nullopt));
  }
  // Untouched has to read the bytes, so the read permission must come back first. Changing
  // permissions does not alter the modification time, so the check still holds.
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(Untouched(bytes));
}

TEST_F(ProfileFileTest, KeepsBinaryJunkAroundAWrite) {
  // The fixed seed gives the same junk on every run, so a failure can be repeated, and the first
  // read below confirms that these bytes do not happen to contain the key.
  std::mt19937 random(2);
  std::string junk(1 << 20, '\0');
  for (char& c : junk) c = static_cast<char>(random());
  PutFile(path_, junk);
  EXPECT_EQ(ReadProfileString(path_, "配置", "宽度", "d"), "d");
  EXPECT_TRUE(WriteProfileString(path_, "配置", "宽度", "800"));
  EXPECT_EQ(ReadProfileString(path_, "配置", "宽度", "d"), "800");
  const auto after = FileContents(path_);
  ASSERT_TRUE(after);
  // Only the front is compared, since the new section follows the junk and may need a line end
  // before it.
  EXPECT_EQ(after->substr(0, junk.size()), junk);
  EXPECT_TRUE(WriteProfileString(path_, "配置", "宽度", std::nullopt));
  EXPECT_EQ(ReadProfileString(path_, "配置", "宽度", "d"), "d");
}

// A settings file of exactly the given size whose last key is k=last.
std::string FileOfSize(size_t size) {
  // Whole filler lines of 126 bytes are added while they and the 8 bytes of the last line still
  // fit, then line feeds fill the gap. For size 300 that is 5 + 2 * 126 = 257 bytes, 35 line feeds
  // and the 8 last bytes. The size must be at least 13, or the subtraction for the padding would
  // wrap around.
  std::string bytes = "[s]\r\n";
  const std::string line = "key" + std::string(90, 'x') + "=" + std::string(30, 'v') + "\r\n";
  const std::string last = "k=last\r\n";
  while (bytes.size() + line.size() + last.size() <= size) bytes += line;
  bytes += std::string(size - bytes.size() - last.size(), '\n');
  return bytes += last;
}

TEST_F(ProfileFileTest, AFileOverTheSizeCapIsNoSettingsFile) {
  // The first size is the smallest that is refused. Deleting k would take 8 bytes off and bring
  // that file under the cap, yet it is refused as well: the size is judged before the change, too.
  for (const size_t size : {kMaxIniFileBytes + 1, size_t{100} << 20}) {
    const std::string big = FileOfSize(size);
    PutOldFile(big);
    EXPECT_EQ(ReadProfileString(path_, "s", "k", "d"), "d") << size;
    EXPECT_FALSE(WriteProfileString(path_, "s", "k", "changed")) << size;
    EXPECT_FALSE(WriteProfileString(path_, "s", "k", std::nullopt)) << size;
    EXPECT_TRUE(Untouched(big)) << size;
  }
}

TEST_F(ProfileFileTest, AFileAtTheSizeCapIsReadAndNeverWrittenPastIt) {
  const std::string full = FileOfSize(kMaxIniFileBytes);
  PutOldFile(full);
  EXPECT_EQ(ReadProfileString(path_, "s", "k", "d"), "last");
  // The new value is three bytes longer than last, which would put the result over the cap.
  EXPECT_FALSE(WriteProfileString(path_, "s", "k", "changed"))
      << "the store would not read back what it wrote";
  EXPECT_TRUE(Untouched(full));

  // One byte shorter, so the result fits: being at the cap does not make a file read-only.
  EXPECT_TRUE(WriteProfileString(path_, "s", "k", "las"));
  const auto after = FileContents(path_);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->size(), full.size() - 1);
  EXPECT_TRUE(after->ends_with("\nk=las\r\n"));
  // The last line, k=last with its CRLF, is 8 bytes long; everything before it must be unchanged.
  EXPECT_EQ(after->compare(0, full.size() - 8, full, 0, full.size() - 8), 0);
}

TEST_F(ProfileFileTest, AReadOnlyDirectoryFailsTheWriteAndKeepsTheFile) {
  const std::string bytes = "[s]\nk=v\n";
  PutOldFile(bytes);
  // Without write permission on the directory, names in it cannot be added, replaced or removed,
  // though the files can still be opened. So both changes fail while the read still finds v.
  fs::permissions(temporaryDirectory_, fs::perms::owner_read | fs::perms::owner_exec);
  {
    WithoutPermissionOverride asAnyUser;
    EXPECT_FALSE(WriteProfileString(path_, "s", "k", "new"));
    EXPECT_FALSE(WriteProfileString(path_, "s", "k", std::nullopt));
    EXPECT_EQ(ReadProfileString(path_, "s", "k", "d"), "v");
  }
  EXPECT_TRUE(Untouched(bytes));
  // A failed write must not leave a second file behind either.
  EXPECT_EQ(DirectoryNames(temporaryDirectory_), std::vector<std::string>{"settings.ini"});
}

}  // namespace
}  // namespace tembrix
