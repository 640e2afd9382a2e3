#include "core/foundation/utf_lossy.h"

#include <gtest/gtest.h>

namespace tesselo {
namespace {

TEST(Utf8ToUtf16Lossy, MalformedSequencesBecomeOneReplacementEach) {
  struct Case {
    const char* name;
    std::string in;
    string16 out;
  };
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

}  // namespace
}  // namespace tesselo
