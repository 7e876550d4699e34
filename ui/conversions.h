#pragma once
// Conversions between numbers and texts, as the handlers use them on properties and settings.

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

}  // namespace tembrix
