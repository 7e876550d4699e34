#include "host/conversions.h"

#include <glib.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <string>

namespace tembrix {

namespace {

// The ASCII byte that a double-byte full-width form stands for, or 0 when the pair is kept.
char FoldedPair(unsigned char first, unsigned char second) {
  if (first == 0xA3 && second >= 0xA1 && second <= 0xFE) return static_cast<char>(second - 0x80);
  if (first != 0xA1) return 0;
  switch (second) {
    case 0xA1:
      return ' ';
    case 0xAB:
      return '~';
    case 0xEE:
    case 0xEF:
      return '*';
    default:
      return 0;
  }
}

// Full-width digits, signs, point and the ideographic space become ASCII; every other pair stays,
// and a lead byte with nothing after it is dropped.
std::string FoldFullWidthForms(std::string_view ansi) {
  std::string folded;
  folded.reserve(ansi.size());
  for (size_t i = 0; i < ansi.size(); ++i) {
    const auto byte = static_cast<unsigned char>(ansi[i]);
    if (!IsAnsiLeadByte(byte)) {
      folded += ansi[i];
    } else if (i + 1 < ansi.size()) {
      const char ascii = FoldedPair(byte, static_cast<unsigned char>(ansi[i + 1]));
      if (ascii) {
        folded += ascii;
      } else {
        folded.append(ansi, i, 2);
      }
      ++i;
    }
  }
  return folded;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsWhiteSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

size_t SkipDigits(std::string_view text, size_t at) {
  while (at < text.size() && IsDigit(text[at])) ++at;
  return at;
}

// The length of the number at the start of text: [sign] digits [. digits] [e [sign] digits],
// with at least one digit before the exponent; 0 when there is none.
size_t NumberLength(std::string_view text) {
  size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  const size_t integerEnd = SkipDigits(text, at);
  size_t end = integerEnd;
  bool hasDigits = integerEnd > at;
  if (end < text.size() && text[end] == '.') {
    const size_t fractionEnd = SkipDigits(text, end + 1);
    hasDigits = hasDigits || fractionEnd > end + 1;
    end = fractionEnd;
  }
  if (!hasDigits) return 0;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    size_t exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    const size_t exponentEnd = SkipDigits(text, exponent);
    if (exponentEnd > exponent) end = exponentEnd;
  }
  return end;
}

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

std::string_view UpToNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

bool IsAnsiLeadByte(unsigned char byte) {
  return byte >= 0x81 && byte <= 0xFE;
}

std::string IntegerToText(int n) {
  return std::to_string(n);
}

double TextToNumber(std::string_view text) {
  const std::string folded = FoldFullWidthForms(AnsiFromUtf8(text));
  std::string_view rest = folded;
  while (!rest.empty() && IsWhiteSpace(rest.front())) rest.remove_prefix(1);
  const size_t length = NumberLength(rest);
  if (length == 0) return 0;
  // Only the checked decimal form reaches the library, which rounds it as strtod does in the C
  // locale; hexadecimal, infinity and nan never get that far.
  return g_ascii_strtod(std::string(rest.substr(0, length)).c_str(), nullptr);
}

int TruncateToInteger(double x) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  const double whole = std::trunc(x);
  if (!(whole >= -kTwoTo63 && whole < kTwoTo63)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(whole)));
}

std::string AnsiFromUtf8(std::string_view text) {
  text = UpToNul(text);
  g_autofree gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  gsize written = 0;
  g_autofree gchar* ansi = g_convert(valid, -1, "GB18030", "UTF-8", nullptr, &written, nullptr);
  return ansi ? std::string(ansi, written) : std::string();
}

std::string Utf8FromAnsi(std::string_view ansi) {
  std::string text;
  GIConv converter = g_iconv_open("UTF-8", "GB18030");
  if (converter == reinterpret_cast<GIConv>(-1)) return text;
  gchar* in = const_cast<gchar*>(ansi.data());
  gsize inLeft = ansi.size();
  while (inLeft > 0) {
    char buffer[4096];
    gchar* out = buffer;
    gsize outLeft = sizeof buffer;
    const bool stopped = g_iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<gsize>(-1);
    text.append(buffer, out - buffer);
    if (stopped && errno != E2BIG) {  // an invalid or cut-off character: skip its first byte
      text += kReplacementCharacter;
      ++in;
      --inLeft;
    }
  }
  g_iconv_close(converter);
  return text;
}

}  // namespace tembrix
