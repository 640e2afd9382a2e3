/*
 * Checks the conversions that go on past bad input: malformed UTF-8 and unpaired UTF-16 surrogates
 * turn into U+FFFD while the text around them survives. The cases also fix how many replacements a
 * bad sequence gives and which input byte each output unit came from.
 */
#include "core/foundation/utf_lossy.h"

#include <gtest/gtest.h>

#include <vector>

namespace tesselo {
namespace {

TEST(Utf8ToUtf16Lossy, MalformedSequencesBecomeOneReplacementEach) {
  struct Case {
    const char* name;
    std::string in;
    string16 out;
  };
  // A sequence with the right shape but a forbidden value, such as ED A0 80, collapses into one
  // U+FFFD. C0 can begin no sequence at all, so C0 AF gives two.
  const Case cases[] = {
      {"empty", "", u""},
      {"valid", "caf\xC3\xA9 \xF0\x9F\x98\x80", u"caf\u00E9 \U0001F600"},
      {"latin-1 byte", "caf\xE9.jpg", u"caf\uFFFD.jpg"},
      {"stray continuation",
       "a\x80"
       "b",
       u"a\uFFFD"
       "b"},
      {"cut off at the end", "a\xE2\x82", u"a\uFFFD"},
      {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"surrogate code point", "\xED\xA0\x80!", u"\uFFFD!"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
      {"nul kept", std::string("a\0b", 3), string16(u"a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToUtf16Lossy(c.in), c.out);
  }
}

TEST(Utf8ToUtf16Lossy, UnitOffsetsNameTheBytesOfEachUnit) {
  // "é", a cut-off sequence, "A", a pair, "z".
  const std::string in =
      "\xC3\xA9\xE2\x82"
      "A\xF0\x9F\x98\x80z";
  // The stale 99 must be gone afterwards: the call replaces the contents and does not append.
  std::vector<size_t> offsets = {99};
  EXPECT_EQ(Utf8ToUtf16Lossy(in.data(), in.size(), &offsets), u"\u00E9\uFFFDA\U0001F600z");
  // One entry per unit and a last one for the input's length: the cut-off sequence starts at byte
  // 2, both halves of the pair name byte 5, and 10 is the end.
  EXPECT_EQ(offsets, (std::vector<size_t>{0, 2, 4, 5, 5, 9, 10}));
  Utf8ToUtf16Lossy("", 0, &offsets);
  EXPECT_EQ(offsets, std::vector<size_t>{0});
}

TEST(Utf16ToUtf8Lossy, UnpairedSurrogatesBecomeReplacements) {
  const struct Case {
    const char* name;
    string16 in;
    std::string out;
  } cases[] = {
      {"valid", u"caf\u00E9 \U0001F600 \u20AC", "caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x82\xAC"},
      {"empty", u"", ""},
      {"ASCII only, with a NUL", string16(u"http://a/b.jpg\0z", 16),
       std::string("http://a/b.jpg\0z", 16)},
      {"a pair right after ASCII", u"ab\U0001F600", "ab\xF0\x9F\x98\x80"},
      {"lone high", string16(u"a") + char16(0xD800) + u"b",
       "a\xEF\xBF\xBD"
       "b"},
      {"lone low", string16(1, char16(0xDC00)), "\xEF\xBF\xBD"},
      {"high at the end", string16(u"a") + char16(0xDBFF), "a\xEF\xBF\xBD"},
      {"two highs then a low", string16{char16(0xD800), char16(0xD83D), char16(0xDE00)},
       "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf16ToUtf8Lossy(c.in), c.out);
  }
}

}  // namespace
}  // namespace tesselo
