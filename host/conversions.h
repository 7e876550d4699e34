#pragma once
// Conversions between numbers and texts, as the handlers use them on properties and settings,
// and between the program's texts and the code page 936 bytes that Windows keeps in files.

#include <string>
#include <string_view>

namespace tembrix {

// Decimal form as "%d" makes it: "-" for negatives, no blanks, no leading zeros.
std::string IntegerToText(int n);

// Reads a number the way atof does, after folding the full-width forms of code page 936
// (full-width digits, signs, point, ideographic space) to ASCII. A text without a number gives 0.
// The text is UTF-8, as every text inside the program.
double TextToNumber(std::string_view text);

// Drops the fraction toward zero to a 64-bit integer and keeps its low 32 bits;
// a value outside the 64-bit range (or not a number) gives 0.
int TruncateToInteger(double x);

// The program's texts end at their first zero byte, as C strings do.
std::string_view UpToNul(std::string_view text);

// Whether a byte starts a character of more than one byte in code page 936 (GB18030).
bool IsAnsiLeadByte(unsigned char byte);

// The code page 936 bytes of a text, written as GB18030 (GBK's superset, so that every character
// is kept: GBK characters as their GBK pairs). The text ends at its first zero byte, as the
// program's texts always have; invalid UTF-8 becomes U+FFFD first.
std::string AnsiFromUtf8(std::string_view text);

// The text that code page 936 (GB18030) bytes stand for; a byte that starts no valid character
// becomes U+FFFD.
std::string Utf8FromAnsi(std::string_view ansi);

}  // namespace tembrix
