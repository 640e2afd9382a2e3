/*
 * Turns style value text into numbers, lengths, colours and enum values. The float readers share
 * one pattern: take the number at the start, then judge the text left after it, so the suffix
 * decides between a plain number, a percentage and a length. Integers go through strtol_l instead,
 * and keywords through small tables matched exactly, case included. The border shorthand is built
 * from the length and colour parsers.
 */
#include "core/layout/style_values.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <string_view>

namespace vistrama_layout {

namespace {

// The host sets the main thread's locale, and a decimal comma there must not
// change what "0.5" means in a style sheet: numbers are read in the "C"
// locale whatever the thread's own.
locale_t CLocale() {
  // Made once, on first use, and kept for the process, so threads can share it.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// The number at the start of text; *used is the count of bytes read, 0 when
// none could be.
float ReadFloat(const std::string& text, size_t* used) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const float value = strtof_l(begin, &end, CLocale());
  *used = static_cast<size_t>(end - begin);
  return value;
}

// The number heading text followed by nothing but the given suffix, finite;
// false otherwise.
bool ReadNumberWithSuffix(const std::string& text, std::string_view suffix, float* value) {
  size_t used = 0;
  const float number = ReadFloat(text, &used);
  // strtof_l also reads "inf" and "nan", and gives infinity for a number too large for a float;
  // the finite check refuses all three.
  if (used == 0 || !std::isfinite(number)) return false;
  // The whole remainder is compared, so with an empty suffix "1.5 " fails on its last space.
  if (std::string_view(text).substr(used) != suffix) return false;
  *value = number;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <typename Enum>
struct Keyword {
  const char* text;
  Enum value;
};

template <typename Enum, size_t N>
Enum LookUpKeyword(const Keyword<Enum> (&table)[N], const std::string& text, Enum def) {
  for (const auto& entry : table) {
    if (text == entry.text) return entry.value;
  }
  return def;
}

}  // namespace

float ParseFloat(const std::string& text, float def) {
  float value = def;
  return ReadNumberWithSuffix(text, "", &value) ? value : def;
}

bool ReadFloatValue(const std::string& text, float* value) {
  return ReadNumberWithSuffix(text, "", value);
}

int ParseInt(const std::string& text, int def) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtol_l leaves errno alone on success, so an ERANGE from an earlier call would make a good
  // number look out of range.
  errno = 0;
  const long value = strtol_l(begin, &end, 10, CLocale());
  if (end == begin || errno == ERANGE) return def;
  if (static_cast<size_t>(end - begin) != text.size()) return def;
  // Where long is wider than int, 3000000000 raises no ERANGE and is caught here.
  if (value < INT_MIN || value > INT_MAX) return def;
  return static_cast<int>(value);
}

float ParseLength(const std::string& text, float def) {
  size_t used = 0;
  const float number = ReadFloat(text, &used);
  if (used == 0 || !std::isfinite(number)) return def;
  // "2em" splits into 2 and "em", since an "e" with no digits after it is not read as an exponent;
  // the length is 32.
  const std::string_view unit = std::string_view(text).substr(used);
  float length;
  if (unit.empty() || unit == "px") {
    length = number;
  } else if (unit == "pt") {
    length = number * 1.3333334f;
  } else if (unit == "em") {
    length = number * 16.0f;
  } else {
    return def;
  }
  // A finite number can still overflow when scaled: "3e38pt" becomes infinite and gives def.
  return std::isfinite(length) ? length : def;
}

float ParsePercent(const std::string& text, float def) {
  float number = 0.0f;
  if (!ReadNumberWithSuffix(text, "%", &number)) return def;
  return number * 0.01f;
}

bool ParseColor(const std::string& text, tesselo::TSColor* color) {
  // The size test comes first: it keeps text[0] and the digit indexes below within the text.
  if ((text.size() != 4 && text.size() != 7) || text[0] != '#') return false;
  const size_t digits = text.size() == 4 ? 1 : 2;
  const float scale = digits == 1 ? 15.0f : 255.0f;
  float* channels[3] = {&color->r, &color->g, &color->b};
  for (size_t i = 0; i < 3; ++i) {
    int value = 0;
    for (size_t k = 0; k < digits; ++k) {
      // For "#f80", green reads text[2], giving 8 / 15; for "#ff8000" it reads text[3] and
      // text[4], giving 8 * 16 + 0 = 128, then 128 / 255.
      const int digit = HexDigit(text[1 + i * digits + k]);
      if (digit < 0) return false;
      value = value * 16 + digit;
    }
    *channels[i] = static_cast<float>(value) / scale;
  }
  return true;
}

Alignment ParseAlignment(const std::string& text, Alignment def) {
  static constexpr Keyword<Alignment> kTable[] = {
      {"start", kAlignStart},     {"left", kAlignStart},
      {"top", kAlignStart},       {"center", kAlignCenter},
      {"middle", kAlignCenter},   {"end", kAlignEnd},
      {"right", kAlignEnd},       {"bottom", kAlignEnd},
      {"stretch", kAlignStretch}, {"-vs-no-padding", kAlignNoPadding},
  };
  return LookUpKeyword(kTable, text, def);
}

TextAlign ParseTextAlign(const std::string& text, TextAlign def) {
  static constexpr Keyword<TextAlign> kTable[] = {
      {"left", kTextAlignLeft},
      {"center", kTextAlignCenter},
      {"right", kTextAlignRight},
      {"justify", kTextAlignJustify},
  };
  return LookUpKeyword(kTable, text, def);
}

ImageResize ParseImageResize(const std::string& text, ImageResize def) {
  static constexpr Keyword<ImageResize> kTable[] = {
      {"none", kResizeNone},
      {"scale-both", kResizeScaleBoth},
      {"scale-down", kResizeScaleDown},
      {"scale-up", kResizeScaleUp},
      {"stretch-both", kResizeStretchBoth},
      {"stretch-x", kResizeStretchX},
      {"stretch-y", kResizeStretchY},
  };
  return LookUpKeyword(kTable, text, def);
}

bool ParseBorder(const std::string& text, float* width, tesselo::TSColor* color) {
  const size_t first = text.find(' ');
  if (first == std::string::npos) return false;
  const size_t second = text.find(' ', first + 1);
  if (second == std::string::npos) return false;
  const float parsed_width = ParseLength(text.substr(0, first), -1.0f);
  if (parsed_width == -1.0f) return false;
  // Two spaces in a row make this middle word empty, so the shorthand is refused.
  if (text.compare(first + 1, second - first - 1, "solid") != 0) return false;
  // ParseColor may write some channels before it fails, so it works on a copy; starting from
  // *color keeps the caller's alpha.
  tesselo::TSColor parsed_color = *color;
  if (!ParseColor(text.substr(second + 1), &parsed_color)) return false;
  *width = parsed_width;
  *color = parsed_color;
  return true;
}

}  // namespace vistrama_layout
