// The word rule shared by line wrapping and the text fields' word moves, over
// plain ranges of UTF-16 code units.
//
// Word characters are those the C library classifies as alphanumeric or
// punctuation, white space those it classifies as space: code units below 128
// by the default table, others by the wide-character classes of the current
// locale. Any other unit (controls, surrogates, unclassified characters) is
// neither and stops both walks.
#ifndef VISTRAMA_CORE_RENDER_TEXT_WORDS_H_
#define VISTRAMA_CORE_RENDER_TEXT_WORDS_H_

#include "core/foundation/string16.h"

namespace tesselo {

bool IsWordCharacter(char16 unit);
bool IsWordSpace(char16 unit);

// The two walks over any cursor that steps with ++ and --, compares with <,
// > and != and reads its unit with *: a plain pointer, or a position in a
// text with an edit gap.
template <class Cursor>
Cursor WalkToWordStart(Cursor from, Cursor limit) {
  Cursor p = from;
  while (p > limit && IsWordSpace(*p)) --p;
  while (p > limit && IsWordCharacter(*p)) --p;
  if (p != limit && IsWordSpace(*p)) ++p;
  return p;
}

template <class Cursor>
Cursor WalkToWordEnd(Cursor from, Cursor limit) {
  Cursor p = from;
  while (p < limit && IsWordCharacter(*p)) ++p;
  while (p < limit && IsWordSpace(*p)) ++p;
  return p;
}

// Steps back from `from` over white space, then over word characters, never
// below `limit`; when it did not stop at `limit` and stands on white space, it
// steps forward one. From inside a word, or from the white space after it,
// that is the word's first unit; from a word's first unit, `from` itself.
// `from` is read, so it must point into the text (not at its end) unless it
// equals `limit`. Requires limit <= from.
const char16* FindWordStartBackward(const char16* from, const char16* limit);

// Steps forward from `from` over word characters, then over white space,
// stopping at `limit` (one past the last unit that may be read).
const char16* FindWordEndForward(const char16* from, const char16* limit);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_TEXT_WORDS_H_
