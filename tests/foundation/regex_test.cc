#include "core/foundation/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tesselo {
namespace {

TEST(Regex, MatchesTheWholeTextOnly) {
  Regex one_letter(u"a");
  ASSERT_TRUE(one_letter.IsValid());
  EXPECT_TRUE(one_letter.Matches(u"a"));
  EXPECT_FALSE(one_letter.Matches(u"abc"));
  EXPECT_FALSE(one_letter.Matches(u"bab"));
  EXPECT_FALSE(one_letter.Matches(u""));
  EXPECT_TRUE(Regex(u"a.c").Matches(u"abc"));
  EXPECT_TRUE(Regex(u"").Matches(u""));
}

TEST(Regex, IsCaseSensitive) { EXPECT_FALSE(Regex(u"abc").Matches(u"ABC")); }

TEST(Regex, NonAsciiTextIsMatchedByteByByteInUtf8) {
  // U+00E9 is two bytes in UTF-8.
  EXPECT_FALSE(Regex(u".").Matches(u"\u00E9"));
  EXPECT_TRUE(Regex(u"..").Matches(u"\u00E9"));
  EXPECT_TRUE(Regex(u"caf\u00E9").Matches(u"caf\u00E9"));
}

TEST(Regex, TextThatIsNotUtf16IsMatchedAsEmpty) {
  EXPECT_TRUE(Regex(u"a*").Matches(u"aa\xD800"));
  EXPECT_FALSE(Regex(u"a+").Matches(u"aa\xD800"));
}

TEST(RegexMatch, LocaleGroups) {
  Regex locale(u"^([a-zA-Z]+)([_-]([a-zA-Z]+))?.*");
  string16 group;
  {
    RegexMatch match;
    ASSERT_TRUE(locale.Match(u"en_US", &match));
    EXPECT_EQ(match.GetGroupCount(), 4u);
    EXPECT_TRUE(match.GetGroup(1, &group));
    EXPECT_EQ(group, u"en");
    EXPECT_TRUE(match.GetGroup(3, &group));
    EXPECT_EQ(group, u"US");
    group = u"stale";
    EXPECT_FALSE(match.GetGroup(0, &group));
    EXPECT_EQ(group, u"");
  }
  {
    RegexMatch match;
    ASSERT_TRUE(locale.Match(u"en", &match));
    EXPECT_TRUE(match.GetGroup(1, &group));
    EXPECT_EQ(group, u"en");
    group = u"stale";
    EXPECT_FALSE(match.GetGroup(3, &group));
    EXPECT_EQ(group, u"");
  }
}

TEST(RegexMatch, OutOfRangeGroupsAndFailedMatches) {
  RegexMatch match;
  string16 group = u"stale";
  EXPECT_EQ(match.GetGroupCount(), 0u);
  EXPECT_FALSE(match.GetGroup(1, &group));
  EXPECT_EQ(group, u"");

  Regex pair(u"(\\w+)=(\\w+)");
  ASSERT_TRUE(pair.Match(u"key=value", &match));
  ASSERT_EQ(match.GetGroupCount(), 3u);
  for (int index : {-1, 3, 100}) {
    SCOPED_TRACE(index);
    group = u"stale";
    EXPECT_FALSE(match.GetGroup(index, &group));
    EXPECT_EQ(group, u"");
  }
  // A failed match leaves no groups from the earlier one.
  EXPECT_FALSE(pair.Match(u"no pair here", &match));
  EXPECT_EQ(match.GetGroupCount(), 0u);
  EXPECT_FALSE(match.GetGroup(1, &group));
}

TEST(RegexMatch, GroupThatSplitsACharacterComesBackEmpty) {
  RegexMatch match;
  ASSERT_TRUE(Regex(u"(.)(.*)").Match(u"\u00E9t\u00E9", &match));
  string16 group = u"stale";
  EXPECT_TRUE(match.GetGroup(1, &group));  // took part, but is half a character
  EXPECT_EQ(group, u"");
  EXPECT_TRUE(match.GetGroup(2, &group));
  EXPECT_EQ(group, u"");
}

struct ReplaceCase {
  const char* name;
  const char16_t* pattern;
  const char16_t* text;
  const char16_t* format;
  const char16_t* result;
};

TEST(Regex, ReplaceTable) {
  const ReplaceCase cases[] = {
      {"every match", u"o", u"foo boo", u"0", u"f00 b00"},
      {"group of each match", u"(\\w+)@(\\w+)", u"a@b, c@d", u"$2 at $1", u"b at a, d at c"},
      {"whole match and dollar", u"[0-9]+", u"x12y3", u"<$&$$>", u"x<12$>y<3$>"},
      {"no match keeps text", u"z", u"abc", u"-", u"abc"},
      {"non-ascii kept between matches", u"-", u"\u00E9-\u65E5", u"+", u"\u00E9+\u65E5"},
      {"empty text", u"a", u"", u"b", u""},
      {"url template", u"^http://([^/]+)/(.*)$", u"http://host.test/a/b.jpg",
       u"https://$1/thumb/$2", u"https://host.test/thumb/a/b.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Regex regex(c.pattern);
    ASSERT_TRUE(regex.IsValid());
    EXPECT_EQ(regex.Replace(c.text, c.format), c.result);
  }
}

// Patterns from servers and pages: none of these may throw or end the process.
TEST(Regex, BadPatternsAreInvalidAndNeverMatch) {
  const char16_t* const patterns[] = {
      u"(",
      u")",
      u"a)",
      u"[a-",
      u"[z-a]",
      u"a{2,1}",
      u"*a",
      u"+",
      u"a**",
      u"\\",
      u"(?<x",
      u"(?",
      u"[[:nope:]]",
      u"a{99999999999999999999}",
      u"(?P=x)",
      u"(?P<x>a)(?P<x>b)",
      u"\\Q",
      u"a\\Q\\Eb",
      u"(?#(?-i))a",
      u"(?#note)a",
      // The library compiles these but cannot run them safely.
      u"\\1",
      u"(a)\\2",
      u"\\9(a)",
      u"(?R)",
      u"a(?R)?b",
      u"(?$r=a)(?$r)",
      u"(?x) a",
      u"(?ix:a)",
  };
  for (const char16_t* pattern : patterns) {
    SCOPED_TRACE(testing::PrintToString(string16(pattern)));
    Regex regex(pattern);
    EXPECT_FALSE(regex.IsValid());
    EXPECT_FALSE(regex.Matches(u""));
    EXPECT_FALSE(regex.Matches(u"a"));
    RegexMatch match;
    EXPECT_FALSE(regex.Match(u"a", &match));
    EXPECT_EQ(match.GetGroupCount(), 0u);
    EXPECT_EQ(regex.Replace(u"aaa", u"b"), u"aaa");
  }
}

TEST(Regex, BackReferencesAndNamedGroups) {
  EXPECT_TRUE(Regex(u"(a)\\1").Matches(u"aa"));
  EXPECT_FALSE(Regex(u"(a)\\1").Matches(u"ab"));
  EXPECT_TRUE(Regex(u"\\1(a)").IsValid());  // a forward reference names an existing group
  EXPECT_TRUE(Regex(u"(?P<n>a|b)(?P=n)").Matches(u"bb"));
  EXPECT_TRUE(Regex(u"\\\\1").Matches(u"\\1"));  // escaped backslash, then a digit
  EXPECT_TRUE(Regex(u"(?i)abc").Matches(u"AbC"));
  EXPECT_TRUE(Regex(u"\\Q(a)\\E").Matches(u"(a)"));
}

TEST(Regex, PatternLengthIsBounded) {
  string16 longest;
  while (longest.size() + 2 < kMaxRegexPatternLength) longest += u"x|";
  longest += u"ab";
  ASSERT_EQ(longest.size(), kMaxRegexPatternLength);
  EXPECT_TRUE(Regex(longest).IsValid());
  EXPECT_TRUE(Regex(longest).Matches(u"ab"));
  Regex too_long(longest + u"c");
  EXPECT_FALSE(too_long.IsValid());
  EXPECT_FALSE(too_long.Matches(u"abc"));
}

TEST(Regex, DeeplyNestedPatternCompilesWithoutOverflow) {
  // The parser recurses per level; 2,000 levels overflow an 8 MiB stack with
  // sanitizers on.
  const size_t depth = kMaxRegexPatternLength / 2 - 1;
  const string16 pattern = string16(depth, u'(') + u"a" + string16(depth, u')');
  Regex nested(pattern);
  ASSERT_TRUE(nested.IsValid());
  EXPECT_TRUE(nested.Matches(u"a"));
  RegexMatch match;
  ASSERT_TRUE(nested.Match(u"a", &match));
  EXPECT_EQ(match.GetGroupCount(), depth + 1);
}

TEST(Regex, TextLengthIsBounded) {
  Regex any(u".*");
  EXPECT_TRUE(any.Matches(string16(kMaxRegexTextLength, u'a')));
  EXPECT_FALSE(any.Matches(string16(kMaxRegexTextLength + 1, u'a')));
  // Counted in UTF-8 bytes.
  EXPECT_FALSE(any.Matches(string16(kMaxRegexTextLength / 2 + 1, u'\u00E9')));

  const string16 too_long = string16(kMaxRegexTextLength + 1, u'a');
  EXPECT_EQ(Regex(u"a").Replace(too_long, u"b"), too_long);
}

TEST(Regex, RecursivePatternsOnLongTextDoNotOverflow) {
  // Each of these recurses once per character: inline on an 8 MiB stack they
  // overflow at a few thousand characters with sanitizers on.
  const struct {
    const char16_t* pattern;
    char16_t fill;
    size_t length;
    bool matches;
  } cases[] = {
      {u"(a|b)*", u'a', 20000, true},     {u"(a|b)*c", u'a', 20000, false},
      {u"(?:(a)|b)*", u'b', 20000, true}, {u"(?>a)*", u'a', 20000, true},
      {u"((((a))))*", u'a', 20000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(string16(c.pattern)));
    Regex regex(c.pattern);
    ASSERT_TRUE(regex.IsValid());
    const string16 text(c.length, c.fill);
    EXPECT_EQ(regex.Matches(text), c.matches);
    RegexMatch match;
    EXPECT_EQ(regex.Match(text, &match), c.matches);
    EXPECT_EQ(match.GetGroupCount() > 0, c.matches);
  }
  // One match over the whole text, then the empty match at its end.
  EXPECT_EQ(Regex(u"(a|b)*").Replace(string16(20000, u'a'), u"x"), u"xx");
}

TEST(Regex, TextTooLargeForTheLongestRecursionIsNotMatched) {
  // A long pattern on a long text: more recursion than any stack here takes.
  string16 pattern = u"(?:a|b)*";
  for (int i = 0; i < 500; ++i) pattern += u"c?";
  Regex regex(pattern);
  ASSERT_TRUE(regex.IsValid());
  EXPECT_FALSE(regex.Matches(string16(60000, u'a')));
  // The same pattern still matches short text.
  EXPECT_TRUE(regex.Matches(u"abba"));
}

TEST(Regex, CatastrophicPatternsOnOverlongTextFailAtOnce) {
  const string16 text = string16(kMaxRegexTextLength + 1, u'a');
  for (const char16_t* pattern : {u"(a+)+b", u"(a|aa)*b", u"(a*)*b", u"(.*a){20}"}) {
    SCOPED_TRACE(testing::PrintToString(string16(pattern)));
    Regex regex(pattern);
    ASSERT_TRUE(regex.IsValid());
    EXPECT_FALSE(regex.Matches(text));
    EXPECT_EQ(regex.Replace(text, u"x"), text);
  }
}

// Work that grows without end stops at the work bound: each such call
// answers no match (Replace keeps the text) and is counted once. Without the
// bound, "(.*)*x" runs for minutes on this text. "(a|b)*c" fails a whole
// match in one pass, but a search (Replace) retries it from every position.
TEST(Regex, RunawayBacktrackingStopsAtTheWorkBound) {
  string16 pairs;
  while (pairs.size() < 8192) pairs += u"ab";
  const struct {
    const char16_t* pattern;
    string16 text;
    const char16_t* shortMatch;
    bool matchIsBounded;  // else only the search is
  } cases[] = {
      {u"(.*)*x", string16(9362, u'a'), u"aax", true},
      {u"(a|aa)*b", string16(64, u'a'), u"aab", true},
      {u"(a+)+b", string16(64, u'a'), u"aab", true},
      {u"(a|b)*c", pairs, u"abc", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(string16(c.pattern)));
    Regex regex(c.pattern);
    ASSERT_TRUE(regex.IsValid());
    const uint64_t before = RegexWorkLimitHits();
    const uint64_t per_match = c.matchIsBounded ? 1 : 0;
    EXPECT_FALSE(regex.Matches(c.text));
    EXPECT_EQ(RegexWorkLimitHits(), before + per_match);
    RegexMatch match;
    EXPECT_FALSE(regex.Match(c.text, &match));
    EXPECT_EQ(match.GetGroupCount(), 0u);
    EXPECT_EQ(RegexWorkLimitHits(), before + 2 * per_match);
    EXPECT_EQ(regex.Replace(c.text, u"-"), c.text);
    EXPECT_EQ(RegexWorkLimitHits(), before + 2 * per_match + 1);
    // The expression still matches a short text, uncounted.
    EXPECT_TRUE(regex.Match(c.shortMatch, &match));
    EXPECT_GT(match.GetGroupCount(), 0u);
    EXPECT_EQ(RegexWorkLimitHits(), before + 2 * per_match + 1);
  }
}

// Ordinary work on texts as long stays within the bound: the answers are
// the full ones and nothing is counted.
TEST(Regex, OrdinaryMatchesStayWithinTheWorkBound) {
  string16 pairs;
  string16 doubled;
  while (pairs.size() < 8192) {
    pairs += u"ab";
    doubled += u"aabb";
  }
  string16 fields;
  for (int i = 0; i < 1000; ++i) fields += u"key" + string16(1, u'a' + i % 26) + u"=value;";
  const struct {
    const char16_t* pattern;
    string16 text;
    bool matches;
  } cases[] = {
      {u"(.*)*x", string16(9362, u'a') + u"x", true},
      {u"(a|b)*c", pairs + u"c", true},
      {u"(a|b)*", pairs, true},
      {u"(a|b)*c", string16(20000, u'a'), false},
      {u"(?:(\\w+)=(\\w+);)*", fields, true},
      {u".*value;", fields, true},
      {u".*=nothing.*", fields, false},
      {u"^http://([^/]+)/(.*)$", u"http://host.test/" + string16(10000, u'p'), true},
  };
  const uint64_t before = RegexWorkLimitHits();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(string16(c.pattern)));
    Regex regex(c.pattern);
    ASSERT_TRUE(regex.IsValid());
    EXPECT_EQ(regex.Matches(c.text), c.matches);
    RegexMatch match;
    EXPECT_EQ(regex.Match(c.text, &match), c.matches);
  }
  EXPECT_EQ(Regex(u"(a|b)").Replace(pairs, u"$1$1"), doubled);
  EXPECT_EQ(RegexWorkLimitHits(), before);
}

TEST(Regex, LongTextsFromSeveralThreadsAtOnce) {
  // Jobs too deep for the callers' stacks share one large-stack thread.
  constexpr int kThreads = 4;
  std::vector<int> results(kThreads, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i, &results] {
      Regex regex(u"(a|b)*");
      const string16 text(20000 + i, i % 2 ? u'a' : u'c');
      RegexMatch match;
      results[i] = regex.Match(text, &match) ? 1 : 0;
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i], i % 2 ? 1 : 0);
  }
}

}  // namespace
}  // namespace tesselo
