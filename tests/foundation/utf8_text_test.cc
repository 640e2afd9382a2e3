/*
 * Checks that a Utf8Text made from UTF-16 gives back exactly the same code units, for well-formed
 * text, lone surrogates and an embedded NUL alike, and that copying, comparing, empty() and
 * clear() follow that text.
 */
#include "core/foundation/utf8_text.h"

#include <gtest/gtest.h>

namespace tesselo {
namespace {

TEST(Utf8TextTest, GivesBackTheTextItWasGiven) {
  // An unpaired surrogate has no valid UTF-8 form, so a strict conversion would lose this text and
  // the next; both must still come back unit for unit.
  const string16 lone_high(1, static_cast<char16>(0xD800));
  const string16 lone_low = u"a" + string16(1, static_cast<char16>(0xDC00)) + u"b";
  const struct {
    const char* name;
    string16 text;
  } cases[] = {
      {"empty", u""},
      {"markup", u"<item xmlns:media=\"http://search.yahoo.com/mrss/\">\n<title>a &amp; b</title>"},
      {"accents and CJK", u"caf\u00e9 \u6771\u4eac"},
      {"beyond the BMP", u"\U0001F600 smile"},
      {"an unpaired high surrogate", lone_high},
      {"an unpaired low surrogate inside", lone_low},
      {"a NUL inside", string16(u"a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Utf8Text text(c.text);
    EXPECT_EQ(c.text, text.str());
    EXPECT_EQ(c.text, static_cast<string16>(text));
    EXPECT_EQ(c.text.empty(), text.empty());
    EXPECT_TRUE(text == c.text);
    Utf8Text copy;
    copy = text;
    EXPECT_TRUE(copy == text);
  }
}

TEST(Utf8TextTest, ComparesAndClearsAsItsText) {
  Utf8Text text = u"<item/>";
  EXPECT_TRUE(text == u"<item/>");
  EXPECT_FALSE(text == u"<item />");
  EXPECT_FALSE(text == Utf8Text(u"<x/>"));
  text.clear();
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(text == string16());
}

}  // namespace
}  // namespace tesselo
