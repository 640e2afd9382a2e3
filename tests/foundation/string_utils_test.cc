#include "core/foundation/string_utils.h"

#include <gtest/gtest.h>

namespace tesselo {
namespace {

const string16 kWithZero(u"ab\0cd", 5);
const string16 kWithZeroOther(u"ab\0xy", 5);

TEST(FindString16, Table) {
  struct Case {
    const char* name;
    string16 haystack;
    string16 needle;
    bool caseSensitive;
    size_t expected;
  };
  const size_t none = string16::npos;
  const Case cases[] = {
      {"empty needle", u"abc", u"", true, 0},
      {"empty needle in empty text", u"", u"", false, 0},
      {"needle longer", u"ab", u"abc", true, none},
      {"found", u"hello world", u"world", true, 6},
      {"case differs", u"Hello World", u"world", true, none},
      {"ignoring case", u"Hello World", u"wORLD", false, 6},
      // The partial match "aab" fails at the last unit; the search restarts one unit later.
      {"restart after partial match", u"AAAB", u"aab", false, 1},
      {"first of several", u"xAbxab", u"ab", false, 1},
      {"beyond zero unit", kWithZero, u"cd", true, 3},
      {"beyond zero unit ignoring case", kWithZero, u"CD", false, 3},
      {"units above 255 never fold", u"\u0100", u"\u0101", false, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindString16(c.haystack, c.needle, c.caseSensitive), c.expected);
  }
}

TEST(StringCompare, PrefixSuffixAndContains) {
  EXPECT_TRUE(StartsWith(u"abc", u""));
  EXPECT_TRUE(StartsWith(u"abc", u"ab"));
  EXPECT_FALSE(StartsWith(u"abc", u"AB"));
  EXPECT_FALSE(StartsWith(u"ab", u"abc"));
  EXPECT_TRUE(StartsWithIgnoreCase(u"HTTP://x", u"http:"));
  EXPECT_FALSE(StartsWithIgnoreCase(u"ht", u"http"));

  EXPECT_TRUE(EndsWith(u"abc", u""));
  EXPECT_TRUE(EndsWith(u"file.JPG", u".JPG"));
  EXPECT_FALSE(EndsWith(u"file.JPG", u".jpg"));
  EXPECT_FALSE(EndsWith(u"bc", u"abc"));
  EXPECT_TRUE(EndsWithIgnoreCase(u"file.JPG", u".jpg"));
  EXPECT_FALSE(EndsWithIgnoreCase(u"jpg", u".jpg"));

  EXPECT_TRUE(ContainsIgnoreCase(u"abc", u""));
  EXPECT_TRUE(ContainsIgnoreCase(u"The Photo Feed", u"PHOTO"));
  EXPECT_FALSE(ContainsIgnoreCase(u"The Photo Feed", u"video"));
}

// A zero unit inside a text is an ordinary unit: comparisons cover the whole
// length and never stop there.
TEST(StringCompare, EmbeddedZeroUnitsAreCompared) {
  EXPECT_TRUE(Equals(kWithZero, kWithZero));
  EXPECT_FALSE(Equals(kWithZero, kWithZeroOther));
  EXPECT_FALSE(Equals(kWithZero, u"ab"));
  EXPECT_FALSE(EqualsIgnoreCase(kWithZero, kWithZeroOther));
  EXPECT_FALSE(EqualsIgnoreCase(kWithZero, u"AB"));
  EXPECT_TRUE(EqualsIgnoreCase(kWithZero, string16(u"AB\0CD", 5)));
  EXPECT_FALSE(EndsWith(kWithZero, string16(u"b\0xy", 4)));
  EXPECT_TRUE(EndsWith(kWithZero, string16(u"b\0cd", 4)));
  EXPECT_FALSE(EndsWithIgnoreCase(kWithZero, string16(u"B\0XY", 4)));
  EXPECT_TRUE(EndsWithIgnoreCase(kWithZero, string16(u"B\0CD", 4)));
  EXPECT_FALSE(StartsWith(kWithZero, string16(u"ab\0x", 4)));
}

TEST(StringCompare, EqualsIgnoreCaseFoldsOnlyByUnit) {
  EXPECT_TRUE(EqualsIgnoreCase(u"ABC", u"abc"));
  EXPECT_FALSE(EqualsIgnoreCase(u"abc", u"abd"));
  EXPECT_FALSE(EqualsIgnoreCase(u"abc", u"abcd"));
  // In the C locale only A to Z fold.
  EXPECT_FALSE(EqualsIgnoreCase(u"\u00C4B", u"\u00E4b"));
  EXPECT_FALSE(EqualsIgnoreCase(u"\u0391", u"\u03B1"));
}

TEST(Trim, Table) {
  struct Case {
    const char* name;
    string16 text;
    string16 expected;
  };
  const Case cases[] = {
      {"empty", u"", u""},
      {"all space", u" \t\r\n\v\f", u""},
      {"both ends", u"  a b \n", u"a b"},
      {"inner kept", u"a  b", u"a  b"},
      {"ideographic space kept", u"a\u3000", u"a\u3000"},
      {"no-break space kept in the C locale", u"\u00A0a", u"\u00A0a"},
      {"zero unit is not space", string16(u" a\0", 3), string16(u"a\0", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Trim(c.text), c.expected);
  }
}

TEST(TrimXmlWhitespace, CopyAndInPlaceAgree) {
  struct Case {
    const char* name;
    string16 text;
    string16 expected;
  };
  const Case cases[] = {
      {"empty", u"", u""},
      {"all XML space", u" \t\r\n", u""},
      {"both ends", u"\n  http://a.test/x \t", u"http://a.test/x"},
      {"leading only", u"  a", u"a"},
      {"trailing only", u"a\r\n", u"a"},
      {"inner kept", u"a \n b", u"a \n b"},
      {"other space kept", u"\v\f a\u00A0", u"\v\f a\u00A0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TrimXmlWhitespace(c.text), c.expected);
    string16 in_place = c.text;
    TrimXmlWhitespaceInPlace(&in_place);
    EXPECT_EQ(in_place, c.expected);
  }
}

TEST(SplitString, Table) {
  struct Case {
    const char* name;
    string16 text;
    std::vector<string16> expected;
  };
  const Case cases[] = {
      {"empty text", u"", {}},
      {"no separator", u"abc", {u"abc"}},
      {"empty middle piece", u"a,,b", {u"a", u"", u"b"}},
      {"trailing separator", u"a,", {u"a", u""}},
      {"leading separator", u",a", {u"", u"a"}},
      {"separator only", u",", {u"", u""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<string16> pieces = {u"stale"};
    EXPECT_EQ(SplitString(c.text, u',', &pieces), c.expected.size());
    EXPECT_EQ(pieces, c.expected);
  }
}

TEST(StringTransform, StripColonPrefixAndEnsurePrefix) {
  EXPECT_EQ(StripColonPrefix(u"media:content"), u"content");
  EXPECT_EQ(StripColonPrefix(u"a:b:c"), u"b:c");
  EXPECT_EQ(StripColonPrefix(u"title"), u"title");
  EXPECT_EQ(StripColonPrefix(u"x:"), u"");

  EXPECT_EQ(EnsurePrefix(u"jsfeed:abc", u"jsfeed:"), u"jsfeed:abc");
  EXPECT_EQ(EnsurePrefix(u"JSFeed:abc", u"jsfeed:"), u"JSFeed:abc");
  EXPECT_EQ(EnsurePrefix(u"abc", u"jsfeed:"), u"jsfeed:abc");
  EXPECT_EQ(EnsurePrefix(u"", u"local:"), u"local:");
}

}  // namespace
}  // namespace tesselo
