/*
 * Checks the conversions between HTML text and plain text with tables of inputs and expected
 * results. Decoding rows run through three entry points that differ only in taking or giving
 * UTF-16 or UTF-8, and these must agree. EncodeHtmlText is checked against its expected text and
 * then undone by the decoder, while HtmlToText also removes markup.
 */
#include "core/foundation/html_entities.h"

#include <gtest/gtest.h>

#include "core/foundation/utf.h"

namespace tesselo {
namespace {

struct Case {
  const char* name;
  string16 in;
  string16 out;
};

// The UTF-8 inputs and expectations are converted from the UTF-16 columns, so rows must hold
// well-formed UTF-16; malformed input has its own test.
void RunTable(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeHtmlEntities(c.in), c.out);
    EXPECT_EQ(DecodeHtmlEntitiesToUtf8(c.in), Utf16ToUtf8(c.out));
    EXPECT_EQ(DecodeHtmlEntitiesUtf8(Utf16ToUtf8(c.in)), Utf16ToUtf8(c.out));
  }
}

TEST(DecodeHtmlEntities, NamedAndNumericReferences) {
  // 128512 is 0x1F600, which does not fit one UTF-16 unit and has to come out as a surrogate pair.
  RunTable({
      {"empty", u"", u""},
      {"amp", u"AT&amp;T", u"AT&T"},
      {"named latin-1", u"&eacute;t&eacute;", u"\u00E9t\u00E9"},
      {"decimal", u"&#233;", u"\u00E9"},
      {"hex lower x", u"&#xE9;", u"\u00E9"},
      {"hex upper X and digits", u"&#Xe9;", u"\u00E9"},
      {"astral", u"&#128512;", u"\U0001F600"},
      {"greek and symbols", u"&Omega;&hearts;&euro;", u"\u03A9\u2665\u20AC"},
      {"names are case-sensitive", u"&Agrave;&agrave;&AMP;", u"\u00C0\u00E0&AMP;"},
      {"non-ascii text kept", u"\u65E5\u672C &lt;", u"\u65E5\u672C <"},
  });
}

TEST(DecodeHtmlEntities, UnfinishedReferences) {
  // An unknown or unfinished name is kept as written, but a broken numeric reference is dropped
  // with its digits. The character that broke it is read again as text: "&#12x" leaves "x", and in
  // "&#65&amp;" the second ampersand starts a new reference, which leaves "&".
  RunTable({
      {"unknown name", u"&bogus; x", u"&bogus; x"},
      {"name without semicolon", u"a &b c", u"a &b c"},
      {"at end", u"AT&T", u"AT&T"},
      {"lone ampersand at end", u"a&", u"a&"},
      {"double ampersand", u"&&amp;", u"&&"},
      {"ampersand then digit", u"&1", u"&1"},
      {"numeric cut by letter", u"&#12x", u"x"},
      {"hash then letter", u"&#q", u"q"},
      {"hex without digits", u"&#x;", u""},
      {"numeric at end", u"a&#233", u"a"},
      {"numeric then new reference", u"&#65&amp;", u"&"},
      {"name then new reference", u"&foo&amp;", u"&foo&"},
  });
}

// A bad numeric reference spoils only itself, never the rest of the text.
TEST(DecodeHtmlEntities, NumericReferencesThatAreNotScalarValues) {
  // 4294967296 is 2^32 and 0x100000041 is 2^32 + 0x41, so a value that wrapped at 32 bits would
  // come out as nothing or as "A" instead of U+FFFD. 57343 is 0xDFFF, the last low surrogate. Zero
  // is the exception that writes nothing.
  RunTable({
      {"zero writes nothing", u"a&#0;b", u"ab"},
      {"hex zero", u"a&#x0000;b", u"ab"},
      {"high surrogate", u"a&#xD800;b", u"a\uFFFDb"},
      {"low surrogate decimal", u"a&#57343;b", u"a\uFFFDb"},
      {"above 10FFFF", u"a&#x110000;b", u"a\uFFFDb"},
      {"max scalar", u"&#x10FFFF;", u"\U0010FFFF"},
      {"overflows 32 bits", u"a&#4294967296;b", u"a\uFFFDb"},
      {"wraps to a small value", u"a&#x100000041;b", u"a\uFFFDb"},
      {"very long", u"a&#" + string16(5000, u'9') + u";b", u"a\uFFFDb"},
  });
}

// References to C1 controls mean windows-1252's characters, as browsers show
// them; the five it leaves unassigned stay as they are.
TEST(DecodeHtmlEntities, C1ReferencesAreWindows1252) {
  // 150 is 0x96, the en dash in windows-1252. The range is 128 to 159, so 127 and 160 on either
  // side keep their own values.
  RunTable({
      {"first", u"&#128;", u"\u20AC"},
      {"en dash", u"1&#150;2", u"1\u20132"},
      {"quotes in hex", u"&#x93;q&#X94;", u"\u201Cq\u201D"},
      {"last", u"&#159;", u"\u0178"},
      {"unassigned kept", u"&#129;&#x8D;&#143;&#144;&#157;", u"\u0081\u008D\u008F\u0090\u009D"},
      {"just outside", u"&#127;&#160;", u"\u007F\u00A0"},
  });
}

TEST(DecodeHtmlEntities, MalformedUtf16GivesEmpty) {
  // 0xDBFF is a high surrogate with no partner. It empties the whole result, including the valid
  // reference before it.
  EXPECT_EQ(DecodeHtmlEntities(string16(u"&amp;") + char16(0xDBFF)), u"");
  EXPECT_EQ(DecodeHtmlEntitiesToUtf8(string16(u"&amp;") + char16(0xDBFF)), "");
}

// Plain text (a file's name, say) made HTML text: decoding gives it back.
TEST(EncodeHtmlText, DecodingGivesThePlainTextBack) {
  // Escaping the ampersand of an existing reference keeps it from being decoded into a character
  // the plain text never had. Angle brackets and quotes pass through unescaped, so HtmlToText
  // would still take the bracketed "b" for a tag.
  const Case cases[] = {
      {"plain", u"Elephants_3840x2160.jpg", u"Elephants_3840x2160.jpg"},
      {"a reference is text", u"a&lt;b&gt;.jpg", u"a&amp;lt;b&amp;gt;.jpg"},
      {"numeric and named", u"x&#65;y &amp;", u"x&amp;#65;y &amp;amp;"},
      {"markup characters stay", u"a<b> \"q\" 'q'", u"a<b> \"q\" 'q'"},
      {"controls as references", string16(u"\x01\t\n\r\x1f", 5), u"&#1;&#9;&#10;&#13;&#31;"},
      {"a nul", string16(u"a\0b", 3), u"a&#0;b"},
      {"delete and C1 stay", u"\x7f\x85", u"\x7f\x85"},
      {"non-ascii", u"\u5199\u771F \U0001F600", u"\u5199\u771F \U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodeHtmlText(c.in), c.out);
    // "&#0;" decodes to nothing: NUL is the one unit that does not come back.
    if (c.in.find(u'\0') == string16::npos) {
      EXPECT_EQ(DecodeHtmlEntities(c.out), c.in);
    }
  }
}

TEST(HtmlToText, MarkupDroppedThenReferencesDecoded) {
  // Decoding first would turn escaped brackets into tags and lose them. In the row with
  // "alt=it's", treating the apostrophe as an opening quote would swallow the closing bracket and
  // the word "shown". A tag or comment still open at the end takes the rest of the text with it.
  const std::vector<Case> cases = {
      {"plain", u"plain text", u"plain text"},
      {"tags", u"<p>A <b class=\"x\">bold</b> word</p>", u"A bold word"},
      {"references after markup", u"It&#8217;s a &#8220;post&#8221; &amp; more",
       u"It\u2019s a \u201Cpost\u201D & more"},
      {"escaped markup stays text", u"&lt;b&gt;not bold&lt;/b&gt;", u"<b>not bold</b>"},
      {"comment with a >", u"a<!-- x > y -->b", u"ab"},
      {"declaration and processing instruction", u"<!DOCTYPE html><?x y?>t", u"t"},
      {"a < that starts no tag", u"1 < 2 <= 3 <3", u"1 < 2 <= 3 <3"},
      {"quoted > in an attribute", u"<a title=\"1 > 0\" href='x>y'>link</a>", u"link"},
      {"apostrophe outside a value", u"<img alt=it's>shown", u"shown"},
      {"tag open at the end", u"kept<a href=", u"kept"},
      {"comment open at the end", u"kept<!-- lost", u"kept"},
      {"white space kept", u" a\n<br>\tb ", u" a\n\tb "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HtmlToText(c.in), c.out);
  }
}

}  // namespace
}  // namespace tesselo
