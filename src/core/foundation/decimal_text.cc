#include "core/foundation/decimal_text.h"

#include <cstdint>
#include <ostream>
#include <string>

#include "core/foundation/utf.h"

namespace tesselo {
namespace {

template <typename Char>
int ParseDigits(const Char* text, const Char** end) {
  // Unsigned arithmetic wraps by definition; the cast back keeps the low bits.
  uint32_t value = 0;
  const Char* p = text;
  while (*p >= '0' && *p <= '9') {
    value = value * 10u + static_cast<uint32_t>(*p - '0');
    ++p;
  }
  if (end) *end = p;
  return static_cast<int>(value);
}

}  // namespace

int ParseDecimal(const char16* text, const char16** end) { return ParseDigits(text, end); }

int ParseDecimal(const char* text, const char** end) { return ParseDigits(text, end); }

void AssignInt(int value, string16* out) {
  char16 digits[12];
  char16* p = digits + sizeof(digits) / sizeof(digits[0]);
  // Work on the magnitude as unsigned so that the smallest int does not overflow.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    *--p = static_cast<char16>(u'0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude != 0);
  if (value < 0) *--p = u'-';
  out->assign(p, digits + sizeof(digits) / sizeof(digits[0]));
}

string16 IntToString16(int value) {
  string16 text;
  AssignInt(value, &text);
  return text;
}

void WriteString16(std::ostream& out, const string16& text) {
  std::string utf8;
  if (ConvertUtf16ToUtf8(text, &utf8)) out << utf8;
}

}  // namespace tesselo
