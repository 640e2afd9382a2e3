#include "core/foundation/url_escape.h"

#include <gtest/gtest.h>

namespace tesselo {
namespace {

TEST(UrlEscape, Table) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"unreserved marks are escaped", "a b-c_d.e~", "a%20b%2Dc%5Fd.e%7E"},
      {"letters digits and full stop", "AZaz09.", "AZaz09."},
      {"high bytes upper-case hex", "\xC3\xA9\xFF", "%C3%A9%FF"},
      {"reserved", "/?&=:#%+", "%2F%3F%26%3D%3A%23%25%2B"},
      {"stops at zero byte", std::string("ab\0cd", 5), "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UrlEscape(c.in), c.out);
  }
  EXPECT_EQ(UrlEscape(string16(u"caf\u00E9 \U0001F600")), u"caf%C3%A9%20%F0%9F%98%80");
  EXPECT_EQ(UrlEscape(string16(1, char16(0xD800))), u"");
}

TEST(UrlUnescape, Table) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"either case", "%41%2f%2F", "A//"},
      {"plain bytes and plus", "a+b", "a+b"},
      {"one digit left", "x%4", "x@"},
      {"percent last", "x%", "x%"},
      {"not hex consumes two", "%zzA", "%A"},
      {"half hex consumes two", "%4gA", "%A"},
      {"zero byte after percent", std::string("%\0a", 3) + "b", "%b"},
      {"escaped zero", "a%00b", std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = UrlUnescape(c.in);
    EXPECT_EQ(out, c.out);
    EXPECT_LE(out.size(), c.in.size());
  }
}

TEST(UrlUnescape, Utf16FormIsStrict) {
  EXPECT_EQ(UrlUnescape(string16(u"caf%C3%A9%20x")), u"caf\u00E9 x");
  // A lone E9 byte is not UTF-8: the whole result is empty.
  EXPECT_EQ(UrlUnescape(string16(u"abc%E9")), u"");
  EXPECT_EQ(UrlUnescape(string16(u"ok") + char16(0xDC00)), u"");
}

TEST(UrlEscape, RoundTrips) {
  const string16 texts[] = {u"", u"a b&c=d/e?f", u"\u65E5\u672C \U0001F600 100%"};
  for (const auto& text : texts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    EXPECT_EQ(UrlUnescape(UrlEscape(text)), text);
  }
}

}  // namespace
}  // namespace tesselo
