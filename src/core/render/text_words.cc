#include "core/render/text_words.h"

#include <cwctype>

namespace tesselo {

bool IsWordCharacter(char16 unit) {
  // Below 128 the default table's alphanumerics and punctuation are exactly
  // the printable units other than space.
  if (unit < 128) return unit > 0x20 && unit < 0x7F;
  const wint_t c = static_cast<wint_t>(unit);
  return std::iswalnum(c) || std::iswpunct(c);
}

bool IsWordSpace(char16 unit) {
  if (unit < 128) return unit == 0x20 || (unit >= 0x09 && unit <= 0x0D);
  return std::iswspace(static_cast<wint_t>(unit));
}

const char16* FindWordStartBackward(const char16* from, const char16* limit) {
  return WalkToWordStart(from, limit);
}

const char16* FindWordEndForward(const char16* from, const char16* limit) {
  return WalkToWordEnd(from, limit);
}

}  // namespace tesselo
