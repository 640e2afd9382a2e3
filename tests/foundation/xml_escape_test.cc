/*
 * Checks the pair of functions that turn UTF-16 text into escaped UTF-8 and turn escaped UTF-16
 * text back. Escaping accepts any input and replaces what XML cannot hold, while unescaping is
 * strict and hands back its input whole when it meets something it does not know. The last test
 * joins the two, with a conversion between them because their encodings differ.
 */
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
      {"surrogate pair kept", u"\U0001F600<", "\xF0\x9F\x98\x80&lt;"},
      {"tab, line feed, carriage return kept", u"a\tb\nc\rd", "a\tb\nc\rd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(XmlEscape(c.in), c.out);
  }
}

// Characters XML 1.0 does not allow would make the document unreadable to
// every parser, even as character references: each becomes U+FFFD.
TEST(XmlEscape, CharactersXmlDoesNotAllowBecomeReplacements) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    const char* name;
    string16 in;
    std::string out;
  };
  // The control case is split into two literals because a hex escape takes every hex digit after
  // it: \x01 followed by b would become one character, \x01b. In the reversed pair each half is
  // replaced by itself, giving two replacements.
  const Case cases[] = {
      {"nul", string16(u"a") + char16(0) + u"b", "a" + r + "b"},
      {"control",
       u"a\x01"
       u"b\x1F<",
       "a" + r + "b" + r + "&lt;"},
      {"U+FFFE and U+FFFF", u"\xFFFE\xFFFF", r + r},
      {"U+FFFD itself", u"\xFFFD", r},
      {"lone high surrogate", string16(u"<") + char16(0xD800), "&lt;" + r},
      {"lone high surrogate at the end of a pair run", string16(u"\U0001F600") + char16(0xD83D),
       "\xF0\x9F\x98\x80" + r},
      {"lone low surrogate", string16(1, char16(0xDC00)) + u"x", r + "x"},
      {"reversed pair", string16{char16(0xDE00), char16(0xD83D)}, r + r},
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
  // Decoding is all or nothing: in "x &#39; &amp;" the unknown &#39; also leaves the valid &amp;
  // as it was. It is a single pass too, so &amp;lt; ends as &lt; and not as a less-than sign.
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
  // The text already contains &amp;, which is escaped to &amp;amp; and must lose exactly one level
  // on the way back.
  const string16 text = u"<feed a=\"1\" b='2'>R&D \u00E9 &amp;</feed>";
  EXPECT_EQ(XmlUnescape(Utf8ToUtf16(XmlEscape(text))), text);
}

}  // namespace
}  // namespace tesselo
