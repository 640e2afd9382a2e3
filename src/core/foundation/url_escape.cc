/*
 * Percent-escapes and unescapes text byte by byte. The string16 overloads convert to UTF-8, run
 * the byte versions and convert back, so a non-ASCII character becomes one escape per UTF-8 byte.
 * Calls share no changing state.
 */
#include "core/foundation/url_escape.h"

#include "core/foundation/utf.h"

namespace tesselo {

namespace {

bool PassesUnescaped(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string UrlEscape(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    // Unsigned, so that c >> 4 stays within 0 to 15 for bytes from 0x80 up.
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0) break;
    if (PassesUnescaped(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

string16 UrlEscape(const string16& text) {
  std::string utf8;
  if (!ConvertUtf16ToUtf8(text, &utf8)) return string16();
  return Utf8ToUtf16(UrlEscape(utf8));
}

std::string UrlUnescape(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    if (bytes[i] != '%') {
      out.push_back(bytes[i++]);
      continue;
    }
    // Clipped at the end of the text: "%4" leaves one digit, a final '%' none.
    const size_t digits = n - i - 1 >= 2 ? 2 : n - i - 1;
    int value = 0;
    bool valid = digits > 0;
    for (size_t k = 0; k < digits; ++k) {
      const int digit = HexValue(bytes[i + 1 + k]);
      if (digit < 0) valid = false;
      value = value * 16 + digit;
    }
    // A lone digit is the high half: "%4" gives 0x40.
    if (digits == 1) value *= 16;
    // A bad digit added -1 to value, but valid is then false and value goes unused.
    out.push_back(valid ? static_cast<char>(value) : '%');
    i += 1 + digits;
  }
  return out;
}

string16 UrlUnescape(const string16& text) {
  std::string utf8;
  if (!ConvertUtf16ToUtf8(text, &utf8)) return string16();
  return Utf8ToUtf16(UrlUnescape(utf8));
}

}  // namespace tesselo
