#include "core/foundation/utf.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tesselo
