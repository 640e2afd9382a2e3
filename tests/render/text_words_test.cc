/*
 * Runs a table of cases through the two word searches, each of which walks from a position towards
 * a limit it may not pass. The backward search skips white space and then the word before it; the
 * forward one skips a word and then the white space after it. Results are compared as offsets from
 * the start of the text.
 */
#include "core/render/text_words.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace tesselo {
namespace {

// Positions are indexes into the text; `from` and `limit` likewise.
TEST(TextWordsTest, WordStartBackwardAndWordEndForward) {
  enum Walk { kBackward, kForward };
  struct Case {
    const char* what;
    Walk walk;
    string16 text;
    size_t from;
    // The lowest position allowed when walking backward and the highest when walking forward.
    size_t limit;
    size_t expected;
  } cases[] = {
      {"inside a word", kBackward, u"ab cd", 4, 0, 3},
      {"on the space after a word", kBackward, u"ab cd ", 5, 0, 3},
      {"on a word's first unit", kBackward, u"ab cd", 3, 0, 3},
      {"back to the limit", kBackward, u"abcd", 3, 0, 0},
      {"never below the limit", kBackward, u"ab cdef", 5, 4, 4},
      {"punctuation is part of words", kBackward, u"x, e.g.", 6, 0, 3},
      {"from spaces back to the word before them", kBackward, u"ab   cd", 4, 0, 0},
      {"from the limit", kBackward, u"ab", 1, 1, 1},
      {"a tab and a line feed are white space", kBackward, u"ab\t\ncd", 5, 0, 4},
      // Any other unit stops the walk on it.
      {"a control unit stops the backward walk", kBackward,
       u"ab\x01"
       u"cd",
       4, 0, 2},
      {"a surrogate stops the backward walk", kBackward,
       u"ab\xD800"
       u"cd",
       4, 0, 2},
      {"over the word and the spaces after it", kForward, u"ab  cd", 0, 6, 4},
      {"from white space only over it", kForward, u"ab  cd", 2, 6, 4},
      {"stops at the limit", kForward, u"abcdef", 1, 3, 3},
      {"to the end", kForward, u"abc", 0, 3, 3},
      {"a control unit stops the forward walk", kForward, u"ab\x02 cd", 0, 6, 2},
      {"at the limit already", kForward, u"ab", 2, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const char16* text = c.text.data();
    // For "ab cd " from 5, the space at 5 is skipped, then d and c, and the space at 2 ends the
    // walk at 3.
    const char16* found = c.walk == kBackward ? FindWordStartBackward(text + c.from, text + c.limit)
                                              : FindWordEndForward(text + c.from, text + c.limit);
    EXPECT_EQ(found - text, static_cast<ptrdiff_t>(c.expected));
  }
}

}  // namespace
}  // namespace tesselo
