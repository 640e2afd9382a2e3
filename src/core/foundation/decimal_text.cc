#include "core/foundation/decimal_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <system_error>
#include <type_traits>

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

// Longer texts are not numbers the engine reads; leading zeros beyond this
// would only serve to make the copy expensive.
constexpr size_t kMaxNumberLength = 64;

// The text as ASCII in `buffer`, without a lone leading '+' (which from_chars
// refuses); false for empty, overlong or non-ASCII text.
bool CopyNumberText(const string16& text, char (&buffer)[kMaxNumberLength], size_t* length) {
  size_t begin = 0;
  if (!text.empty() && text[0] == u'+') begin = 1;
  if (begin == text.size() || text.size() - begin > kMaxNumberLength) return false;
  // "+-1" is not a number.
  if (begin == 1 && (text[1] == u'-' || text[1] == u'+')) return false;
  size_t n = 0;
  for (size_t i = begin; i < text.size(); ++i) {
    if (text[i] == 0 || text[i] > 0x7f) return false;
    buffer[n++] = static_cast<char>(text[i]);
  }
  *length = n;
  return true;
}

template <typename Number>
bool ParseWhole(Number* out, const string16& text) {
  *out = 0;
  char buffer[kMaxNumberLength];
  size_t length = 0;
  if (!CopyNumberText(text, buffer, &length)) return false;
  Number value = 0;
  const std::from_chars_result result = std::from_chars(buffer, buffer + length, value);
  if (result.ec != std::errc() || result.ptr != buffer + length) return false;
  if constexpr (std::is_floating_point_v<Number>) {
    if (!std::isfinite(value)) return false;
  }
  *out = value;
  return true;
}

}  // namespace

bool ParseIntOrZero(int* out, const string16& text) { return ParseWhole(out, text); }

bool ParseFloatOrZero(float* out, const string16& text) { return ParseWhole(out, text); }

bool StringToInt64(const string16& text, int64_t* out) {
  int64_t value = 0;
  if (!ParseWhole(&value, text)) return false;
  *out = value;
  return true;
}

bool StringToUint32(const string16& text, uint32_t* out) {
  uint32_t value = 0;
  if (!ParseWhole(&value, text)) return false;
  *out = value;
  return true;
}

string16 Int64ToString16(int64_t value) {
  char buffer[24];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return string16(buffer, result.ptr);
}

string16 Uint64ToString16(uint64_t value) {
  char buffer[24];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return string16(buffer, result.ptr);
}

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
