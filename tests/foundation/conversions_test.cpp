/*
 * Pins down the conversions between integers, reals and text, and between UTF-8 and the ANSI
 * encoding, mostly at their limits. Numbers and truncations run as parameterised tables, so each
 * row is a test of its own and reports its own input. The remaining tests call the functions
 * directly.
 */
#include "host/conversions.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace tembrix {
namespace {

TEST(IntegerToText, MakesTheDecimalFormOfPrintf) {
  EXPECT_EQ(IntegerToText(-5), "-5");
  EXPECT_EQ(IntegerToText(0), "0");
  EXPECT_EQ(IntegerToText(1035), "1035");
  // INT_MIN has no positive counterpart in an int, so a conversion that simply negates its
  // argument would overflow here.
  EXPECT_EQ(IntegerToText(INT_MIN), "-2147483648");
  EXPECT_EQ(IntegerToText(INT_MAX), "2147483647");
}

struct NumberCase {
  const char* text;
  double number;
};

class TextToNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(TextToNumberTest, ReadsTheNumberAtTheStart) {
  // The comparison is exact, with no tolerance, so a result one step away from the nearest double
  // fails.
  EXPECT_EQ(TextToNumber(GetParam().text), GetParam().number) << "text: " << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextToNumberTest,
    ::testing::Values(
        NumberCase{"12.5abc", 12.5}, NumberCase{"abc", 0}, NumberCase{"812.9", 812.9},
        NumberCase{"-3.7", -3.7}, NumberCase{"800px", 800}, NumberCase{"1e3", 1000},
        NumberCase{"", 0}, NumberCase{"    ", 0}, NumberCase{" \t\n\v\f\r42", 42},
        NumberCase{"+7", 7}, NumberCase{"-.5", -0.5}, NumberCase{"5.", 5}, NumberCase{".", 0},
        NumberCase{"-", 0}, NumberCase{"+-1", 0}, NumberCase{"1 2", 1}, NumberCase{"1,5", 1},
        // An exponent is taken only with its digits.
        NumberCase{"1e", 1}, NumberCase{"1e+", 1}, NumberCase{"2E-2", 0.02}, NumberCase{".5e1x", 5},
        NumberCase{"1e3.5", 1000},
        // What strtod would take beyond atof's grammar.
        NumberCase{"0x10", 0}, NumberCase{"0x1p3", 0}, NumberCase{"inf", 0},
        NumberCase{"-infinity", 0}, NumberCase{"nan", 0}, NumberCase{"nan(1)", 0},
        // Rounded as strtod rounds, to the nearest double.
        NumberCase{"9007199254740993", 9007199254740992.0}, NumberCase{"0.1", 0.1},
        NumberCase{"1e309", std::numeric_limits<double>::infinity()},
        NumberCase{"-1e309", -std::numeric_limits<double>::infinity()}, NumberCase{"1e-400", 0},
        // Full-width digits, signs, point and ideographic space are folded to ASCII.
        NumberCase{"８００", 800}, NumberCase{"８００px", 800}, NumberCase{"１２．５", 12.5},
        NumberCase{"－３．７", -3.7}, NumberCase{"＋３", 3}, NumberCase{"　４２", 42},
        NumberCase{"1e３", 1000}, NumberCase{"１ｅ２", 100},
        // Other characters are no part of a number.
        NumberCase{"宽800", 0}, NumberCase{"800宽", 800}, NumberCase{"～1", 0}, NumberCase{"¥5", 0},
        NumberCase{"\xFF"
                   "42",
                   0}));

TEST(TextToNumber, StopsAtAZeroByte) {
  using namespace std::string_view_literals;
  // The literal is split because "\034" would be read as a single octal escape, and the sv suffix
  // keeps the length, so that the digits after the zero byte really reach the function.
  EXPECT_EQ(TextToNumber("12\0"
                         "34"sv),
            12);
  EXPECT_EQ(TextToNumber("\0"
                         "34"sv),
            0);
}

struct TruncationCase {
  double real;
  int integer;
};

class TruncateToIntegerTest : public ::testing::TestWithParam<TruncationCase> {};

// The fraction is dropped towards zero, then the low 32 bits are read as a signed int: 3e9 is
// above INT_MAX, so it becomes 3000000000 - 4294967296 = -1294967296.
TEST_P(TruncateToIntegerTest, KeepsTheLow32BitsOfTheWholePart) {
  EXPECT_EQ(TruncateToInteger(GetParam().real), GetParam().integer) << "real: " << GetParam().real;
}

constexpr double kTwoTo32 = 4294967296.0;
// The first double too large for a signed 64-bit integer. From here on, as for infinities and NaN,
// the expected result is 0; -2^63 still fits, but its low 32 bits are all zero.
constexpr double kTwoTo63 = 9223372036854775808.0;

INSTANTIATE_TEST_SUITE_P(
    Cases, TruncateToIntegerTest,
    ::testing::Values(TruncationCase{-3.7, -3}, TruncationCase{3.7, 3}, TruncationCase{812.9, 812},
                      TruncationCase{-0.9, 0}, TruncationCase{kTwoTo32 + 1000, 1000},
                      TruncationCase{2147483648.0, INT_MIN}, TruncationCase{3e9, -1294967296},
                      TruncationCase{-kTwoTo32 - 5.5, -5},
                      // The largest double below 2^63 still fits in 64 bits.
                      TruncationCase{kTwoTo63 - 1024, -1024}, TruncationCase{-kTwoTo63, 0},
                      TruncationCase{kTwoTo63, 0}, TruncationCase{1e300, 0},
                      TruncationCase{-1e300, 0},
                      TruncationCase{std::numeric_limits<double>::infinity(), 0},
                      TruncationCase{-std::numeric_limits<double>::infinity(), 0},
                      TruncationCase{std::nan(""), 0}));

TEST(AnsiText, IsGbkForGbkCharactersAndGb18030Beyond) {
  EXPECT_EQ(AnsiFromUtf8("配置"), "\xC5\xE4\xD6\xC3");
  // The euro sign takes two bytes, while the emoji lies beyond the two-byte range and takes the
  // four-byte form of GB18030.
  EXPECT_EQ(AnsiFromUtf8("a€😀"), "a\xA2\xE3\x94\x39\xFC\x36");
  EXPECT_EQ(Utf8FromAnsi("\xBF\xED\xB6\xC8"
                         "x\x94\x39\xFC\x36"),
            "宽度x😀");
}

TEST(AnsiText, ReplacesWhatIsNoCharacter) {
  // The literals are split before "b" because it is a hexadecimal digit and would otherwise be
  // taken into the escape.
  EXPECT_EQ(AnsiFromUtf8("a\xFF"
                         "b"),
            "a\x84\x31\xA4\x37"
            "b");  // U+FFFD
  // 0x81 opens a two-byte character, but a space cannot be its second byte: only the 0x81 is
  // replaced and the space survives. The two bytes at the end are replaced one by one.
  EXPECT_EQ(Utf8FromAnsi("a\x81 b\xFF\x80"), "a\uFFFD b\uFFFD\uFFFD");
  EXPECT_EQ(Utf8FromAnsi("a\xC5"), "a\uFFFD");  // the second byte is missing
}

}  // namespace
}  // namespace tembrix
