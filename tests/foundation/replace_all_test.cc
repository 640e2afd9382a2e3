/*
 * Checks that ReplaceAll changes text in place, for 16-bit strings through a table of cases and
 * for 8-bit strings through direct calls.
 */
#include "core/foundation/replace_all.h"

#include <gtest/gtest.h>

#include <string>

namespace tesselo {
namespace {

TEST(ReplaceAll, ReplacesLeftToRightWithoutSearchingTheReplacement) {
  struct Case {
    const char16* text;
    const char16* search;
    const char16* replacement;
    const char16* result;
  };
  // Matches are taken from the left and do not overlap: in "aaa" the first two letters become "b"
  // and the last "a" stays, giving "ba" rather than "ab".
  const Case cases[] = {
      {u"aa", u"a", u"ba", u"baba"},  // replacement contains the search text
      {u"XX", u"X", u"1", u"11"},
      {u"aabb", u"ab", u"", u"ab"},  // the join of the pieces is not searched again
      {u"abc", u"", u"x", u"abc"},   // empty search text
      {u"", u"a", u"b", u""},
      {u"aaa", u"aa", u"b", u"ba"},
      {u"$(sys.locale)/$(sys.locale).css", u"$(sys.locale)", u"de-DE", u"de-DE/de-DE.css"},
      {u"10 AM", u"AM", u"am", u"10 am"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(string16(c.text)) + " " +
                 ::testing::PrintToString(string16(c.search)));
    string16 text = c.text;
    ReplaceAll(&text, c.search, c.replacement);
    EXPECT_EQ(text, c.result);
  }
}

TEST(ReplaceAll, EightBitText) {
  std::string text = "PM to PM";
  ReplaceAll(&text, "PM", "pm");
  EXPECT_EQ(text, "pm to pm");
  // Two matches give four letters; a scan that went back over inserted text would keep finding a
  // new "a".
  text = "aa";
  ReplaceAll(&text, "a", "aa");
  EXPECT_EQ(text, "aaaa");
}

}  // namespace
}  // namespace tesselo
