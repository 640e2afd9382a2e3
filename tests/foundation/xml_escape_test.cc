#include "core/foundation/xml_escape.h"

#include <gtest/gtest.h>

#include "core/foundation/utf.h"

namespace tesselo {
namespace {

TEST(XmlEscape, Table) {
  struct Case {
    const char* name;
    string16 in;
    std::string out;
  };
  const Case cases[] = {
      {"empty", u"", ""},
      {"plain", u"abc", "abc"},
      {"attribute", u"<a href='x'>", "&lt;a href=&#039;x&#039;&gt;"},
      {"ampersand and quote", u"AT&T \"q\"", "AT&amp;T &quot;q&quot;"},
      {"non-ascii to utf-8", u"\u00E9&", "\xC3\xA9&amp;"},
      {"malformed utf-16", string16(u"<") + char16(0xD800), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(XmlEscape(c.in), c.out);
  }
}

TEST(XmlUnescape, Table) {
  struct Case {
    const char* name;
    string16 in;
    string16 out;
  };
  const Case cases[] = {
      {"empty", u"", u""},
      {"less-than", u"a &lt; b", u"a < b"},
      {"all five", u"&quot;&amp;&#039;&lt;&gt;", u"\"&'<>"},
      {"double escaped once", u"&amp;lt;", u"&lt;"},
      {"raw less-than returns input", u"a < b &lt;", u"a < b &lt;"},
      {"raw quote returns input", u"it's &amp;", u"it's &amp;"},
      {"apos unknown", u"&apos;", u"&apos;"},
      {"other numeric unknown", u"x &#39; &amp;", u"x &#39; &amp;"},
      {"bare ampersand", u"a & b", u"a & b"},
      {"cut-off entity", u"a &am", u"a &am"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(XmlUnescape(c.in), c.out);
  }
}

TEST(XmlEscape, RoundTripsThroughUnescape) {
  const string16 text = u"<feed a=\"1\" b='2'>R&D \u00E9 &amp;</feed>";
  EXPECT_EQ(XmlUnescape(Utf8ToUtf16(XmlEscape(text))), text);
}

}  // namespace
}  // namespace tesselo
