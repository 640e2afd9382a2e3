#include "core/foundation/utf.h"

#include <gtest/gtest.h>

#include <random>

#include "core/foundation/utf_internal.h"

namespace tesselo {
namespace {

struct Utf8Case {
  const char* name;
  std::string utf8;
  bool ok;
  string16 utf16;
};

TEST(Utf8ToUtf16, StrictConversionTable) {
  const Utf8Case cases[] = {
      {"empty", "", true, u""},
      {"ascii", "hello", true, u"hello"},
      {"long ascii crosses the fast path", std::string(37, 'a') + "\xC3\xA9" + std::string(20, 'b'),
       true, string16(37, u'a') + u"\u00E9" + string16(20, u'b')},
      {"two bytes", "\xC3\xA9t\xC3\xA9", true, u"\u00E9t\u00E9"},
      {"three bytes", "\xE6\x97\xA5\xE6\x9C\xAC", true, u"\u65E5\u672C"},
      {"four bytes", "\xF0\x9F\x98\x80", true, u"\U0001F600"},
      {"max scalar", "\xF4\x8F\xBF\xBF", true, u"\U0010FFFF"},
      {"overlong zero", "\xC0\x80", false, u""},
      {"overlong slash", "\xC1\xAF", false, u""},
      {"overlong three", "\xE0\x80\xAF", false, u""},
      {"overlong four", "\xF0\x80\x80\xAF", false, u""},
      {"surrogate code point", "\xED\xA0\x80", false, u""},
      {"above 10FFFF", "\xF4\x90\x80\x80", false, u""},
      {"lead F5", "\xF5\x80\x80\x80", false, u""},
      {"five byte form", "\xF8\x88\x80\x80\x80", false, u""},
      {"lone continuation", "a\x80z", false, u""},
      {"cut off at end", "abc\xE6\x97", false, u""},
      {"bad continuation", "\xE6\x41\xA5", false, u""},
      {"malformed after long ascii", std::string(40, 'x') + "\xFF", false, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    string16 out = u"stale";
    EXPECT_EQ(ConvertUtf8ToUtf16(c.utf8, &out), c.ok);
    EXPECT_EQ(out, c.utf16);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
  }
}

struct Utf16Case {
  const char* name;
  string16 utf16;
  bool ok;
  std::string utf8;
};

TEST(Utf16ToUtf8, StrictConversionTable) {
  const Utf16Case cases[] = {
      {"empty", u"", true, ""},
      {"ascii", u"hello", true, "hello"},
      {"long ascii then cjk", string16(19, u'q') + u"\u65E5", true,
       std::string(19, 'q') + "\xE6\x97\xA5"},
      {"two bytes", u"\u00E9", true, "\xC3\xA9"},
      {"boundary 7FF", u"\u07FF", true, "\xDF\xBF"},
      {"boundary 800", u"\u0800", true, "\xE0\xA0\x80"},
      {"pair", u"\U0001F600", true, "\xF0\x9F\x98\x80"},
      {"lone high at end", string16(u"ab") + char16(0xD83D), false, ""},
      {"high then non-low", string16(1, char16(0xD83D)) + u"x", false, ""},
      {"lone low", string16(u"a") + char16(0xDE00) + u"b", false, ""},
      {"lone high after long ascii", string16(17, u'a') + char16(0xD800), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "stale";
    EXPECT_EQ(ConvertUtf16ToUtf8(c.utf16, &out), c.ok);
    EXPECT_EQ(out, c.utf8);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
  }
}

TEST(Utf16ToUtf8, EmbeddedZeroUnitsAreConverted) {
  const string16 text(u"a\0b", 3);
  EXPECT_EQ(Utf16ToUtf8(text), std::string("a\0b", 3));
  EXPECT_EQ(Utf8ToUtf16(std::string("a\0b", 3)), text);
}

TEST(Utf16ToUtf8, RoundTripsEveryScalarValue) {
  string16 all;
  for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if (cp < 0x10000) {
      all.push_back(static_cast<char16>(cp));
    } else {
      all.push_back(static_cast<char16>(0xD800 + ((cp - 0x10000) >> 10)));
      all.push_back(static_cast<char16>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
  }
  std::string utf8;
  ASSERT_TRUE(ConvertUtf16ToUtf8(all, &utf8));
  string16 back;
  ASSERT_TRUE(ConvertUtf8ToUtf16(utf8, &back));
  EXPECT_TRUE(back == all);
}

// The vector kernels take whole blocks and hand anything unusual to the
// scalar code; these tests put the unusual at every offset around block
// edges and hold both paths to the same strict results.
struct Fragment {
  const char* utf8;
  bool well_formed;
};

const Fragment kFragments[] = {
    {"a", true},
    {"The caf\xC3\xA9 feed. ", true},
    {"\xC3\xA9", true},
    {"\xDF\xBF", true},
    {"\xE6\x97\xA5", true},
    {"\xEF\xBF\xBD", true},
    {"\xF0\x9F\x98\x80", true},
    {"\xC0\x80", false},
    {"\xC1\xBF", false},
    {"\x80", false},
    {"\xBF", false},
    {"\xC3", false},          // Lead without its continuation.
    {"\xC3\xC3\xA9", false},  // Lead followed by another lead.
    {"\xE6\x97", false},
    {"\xED\xA0\x80", false},
    {"\xF4\x90\x80\x80", false},
    {"\xF8", false},
    {"\xFF", false},
};

// Valid UTF-8 round-trips unchanged, so any input a path accepts must come
// back byte for byte.
void CheckBothPaths(const std::string& utf8, bool expect_ok) {
  string16 fast = u"stale";
  string16 portable = u"stale";
  const bool fast_ok = ConvertUtf8ToUtf16(utf8, &fast);
  const bool portable_ok =
      utf_internal::ConvertUtf8ToUtf16Portable(utf8.data(), utf8.size(), &portable);
  ASSERT_EQ(fast_ok, expect_ok);
  ASSERT_EQ(portable_ok, expect_ok);
  ASSERT_TRUE(fast == portable);
  if (!expect_ok) {
    ASSERT_TRUE(fast.empty());
    return;
  }
  std::string back = "stale";
  std::string back_portable = "stale";
  ASSERT_TRUE(ConvertUtf16ToUtf8(fast, &back));
  ASSERT_TRUE(utf_internal::ConvertUtf16ToUtf8Portable(fast.data(), fast.size(), &back_portable));
  ASSERT_EQ(back, utf8);
  ASSERT_EQ(back_portable, utf8);
}

TEST(UtfKernels, EveryFragmentAtEveryOffsetAroundBlockEdges) {
  for (const auto& fragment : kFragments) {
    for (size_t prefix = 0; prefix < 140; ++prefix) {
      for (const char filler : {'x', '\xC3'}) {
        SCOPED_TRACE(::testing::Message()
                     << "fragment " << ::testing::PrintToString(std::string(fragment.utf8))
                     << " after " << prefix << " filler bytes");
        // Filler of ASCII, or of two-byte forms so that blocks take the
        // two-byte kernel path.
        std::string text;
        while (text.size() < prefix) text += filler == 'x' ? std::string("x") : "\xC3\xA9";
        text += fragment.utf8;
        text += std::string(100, 'z');
        CheckBothPaths(text, fragment.well_formed);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

TEST(UtfKernels, RandomMixturesAgree) {
  std::mt19937 random(20261216);
  std::uniform_int_distribution<size_t> pick(0, std::size(kFragments) - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    bool ok = true;
    const int length = percent(random) * 4;
    for (int k = 0; k < length; ++k) {
      const Fragment& f = kFragments[pick(random)];
      // Mostly well-formed text, so that errors sit deep inside long inputs.
      if (!f.well_formed && percent(random) < 97) continue;
      text += f.utf8;
      ok = ok && f.well_formed;
    }
    SCOPED_TRACE(::testing::Message() << "round " << round);
    CheckBothPaths(text, ok);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(UtfKernels, Utf16UnpairedSurrogatesAtEveryOffset) {
  const char16 bad[] = {0xD800, 0xDBFF, 0xDC00, 0xDFFF};
  for (const char16 unit : bad) {
    for (size_t prefix = 0; prefix < 80; ++prefix) {
      for (const char16 filler : {u'x', u'\u00E9', u'\u65E5'}) {
        SCOPED_TRACE(::testing::Message()
                     << "unit " << static_cast<int>(unit) << " after " << prefix);
        string16 text(prefix, filler);
        text.push_back(unit);
        text += string16(40, u'z');
        std::string fast = "stale";
        std::string portable = "stale";
        EXPECT_FALSE(ConvertUtf16ToUtf8(text, &fast));
        EXPECT_FALSE(utf_internal::ConvertUtf16ToUtf8Portable(text.data(), text.size(), &portable));
        EXPECT_EQ(fast, "");
        EXPECT_EQ(portable, "");
        // Paired, the same position converts.
        text.insert(text.begin() + static_cast<ptrdiff_t>(prefix) + (unit < 0xDC00 ? 1 : 0),
                    unit < 0xDC00 ? char16(0xDC00) : char16(0xD800));
        EXPECT_TRUE(ConvertUtf16ToUtf8(text, &fast));
        EXPECT_TRUE(utf_internal::ConvertUtf16ToUtf8Portable(text.data(), text.size(), &portable));
        EXPECT_EQ(fast, portable);
        EXPECT_EQ(Utf8ToUtf16(fast), text);
      }
    }
  }
}

TEST(UtfKernels, OutputGrowsForTextThatIsNotMostlyAscii) {
  // Three bytes per unit: far beyond the first guess of the output size.
  const string16 cjk(5000, u'\u65E5');
  std::string utf8;
  ASSERT_TRUE(ConvertUtf16ToUtf8(cjk, &utf8));
  EXPECT_EQ(utf8.size(), 15000u);
  std::string portable;
  ASSERT_TRUE(utf_internal::ConvertUtf16ToUtf8Portable(cjk.data(), cjk.size(), &portable));
  EXPECT_EQ(utf8, portable);
  EXPECT_TRUE(Utf8ToUtf16(utf8) == cjk);
}

}  // namespace
}  // namespace tesselo
