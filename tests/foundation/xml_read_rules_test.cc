// What DomDocument::ParseXml makes of entities and encodings.
#include "core/foundation/xml_read_rules_posix.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/foundation/document_fetcher.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/utf.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

// The text of the root's first "t" child, "(none)" without a document.
std::string TitleOf(const std::string& xml, std::string_view charset = {}) {
  DomDocumentPtr document = DomDocument::ParseXml(xml, u"http://h/feed", 0, charset);
  if (!document) return "(none)";
  DomNodePtr root = document->GetDocumentElement();
  if (!root) return "(no root)";
  DomNodeList found;
  root->GetElementsByTagName(u"t", &found);
  if (found.empty()) return "(no t)";
  return Utf16ToUtf8(found[0]->GetTextContent()) + "|" + Utf16ToUtf8(found[0]->GetAttribute(u"a"));
}

struct TextCase {
  std::string name;
  std::string xml;
  std::string expected;  // text|attribute of the first "t", or "(none)"
  std::string charset = "";
};

void CheckTexts(const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TitleOf(c.xml, c.charset), c.expected);
  }
}

TEST(XmlEntities, InternalEntitiesAreExpanded) {
  const std::string dtd =
      "<!DOCTYPE r [<!ENTITY mdash \"&#8212;\"><!ENTITY who \"A &amp; B\">"
      "<!ENTITY both \"&who;&mdash;\"><!ENTITY tagged \"<b>bold</b> end\">]>";
  CheckTexts({
      {"in text", dtd + "<r><t>a&mdash;b</t></r>",
       "a\xE2\x80\x94"
       "b|"},
      {"in an attribute", dtd + "<r><t a='x&mdash;y'/></r>", "|x\xE2\x80\x94y"},
      {"nested", dtd + "<r><t>&both;</t></r>", "A & B\xE2\x80\x94|"},
      {"with markup", dtd + "<r><t>&tagged;</t></r>", "bold end|"},
      {"used twice", dtd + "<r><t>&mdash;&mdash;</t></r>", "\xE2\x80\x94\xE2\x80\x94|"},
      // The document's own declaration wins over the HTML name.
      {"declared nbsp", "<!DOCTYPE r [<!ENTITY nbsp \"N\">]><r><t>&nbsp;</t></r>", "N|"},
  });
}

// External entities are never read, whatever they name: they expand to
// nothing and the document still parses.
TEST(XmlEntities, ExternalEntitiesAreNeverLoaded) {
  testing_support::ScopedTempDir temp("xml_entities");
  ASSERT_TRUE(temp.ok());
  std::ofstream(temp.File("secret.txt")) << "SECRET";
  std::ofstream(temp.File("defs.dtd")) << "<!ENTITY leak \"LEAKED\">";
  const std::string secret = "file://" + temp.File("secret.txt");
  const std::string defs = "file://" + temp.File("defs.dtd");
  CheckTexts({
      {"general", "<!DOCTYPE r [<!ENTITY ext SYSTEM \"" + secret + "\">]><r><t>a&ext;b</t></r>",
       "ab|"},
      {"general, relative",
       "<!DOCTYPE r [<!ENTITY ext SYSTEM \"secret.txt\">]><r><t>a&ext;</t></r>", "a|"},
      {"parameter", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + defs + "\"> %p;]><r><t>x&leak;</t></r>",
       "x|"},
      {"external subset", "<!DOCTYPE r SYSTEM \"" + defs + "\"><r><t>x&leak;</t></r>", "x|"},
      {"network", "<!DOCTYPE r [<!ENTITY n SYSTEM \"http://127.0.0.1:9/x\">]><r><t>&n;y</t></r>",
       "y|"},
  });
}

// Entity amplification stays within libxml2's limits: the document fails.
TEST(XmlEntities, BillionLaughsFails) {
  std::string dtd = "<!DOCTYPE r [<!ENTITY l0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    dtd += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) dtd += "&l" + std::to_string(i - 1) + ";";
    dtd += "\">";
  }
  dtd += "]>";
  CheckTexts({
      {"in text", dtd + "<r><t>&l9;</t></r>", "(none)"},
      {"in an attribute", dtd + "<r><t a='&l9;'/></r>", "(none)"},
      {"a loop", "<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><r><t>&a;</t></r>",
       "(none)"},
  });
}

// An undeclared HTML 4 entity, the commonest error of real feeds, reads as
// its character; any other undeclared entity still fails the document.
TEST(XmlEntities, UndeclaredHtmlEntitiesReadAsTheirCharacters) {
  CheckTexts({
      {"nbsp", "<r><t>a&nbsp;b</t></r>",
       "a\xC2\xA0"
       "b|"},
      {"eacute in an attribute", "<r><t a='caf&eacute;'>x</t></r>", "x|caf\xC3\xA9"},
      {"euro and hellip", "<r><t>&euro;&hellip;</t></r>", "\xE2\x82\xAC\xE2\x80\xA6|"},
      {"with an internal subset", "<!DOCTYPE r [<!ENTITY x \"X\">]><r><t>&x;&copy;</t></r>",
       "X\xC2\xA9|"},
      {"inside a declared entity", "<!DOCTYPE r [<!ENTITY x \"&eacute;\">]><r><t>&x;</t></r>",
       "\xC3\xA9|"},
      {"with an external subset", "<!DOCTYPE r SYSTEM \"x.dtd\"><r><t>&mdash;</t></r>",
       "\xE2\x80\x94|"},
      {"CDATA stays as written", "<r><t><![CDATA[&nbsp;]]></t></r>", "&nbsp;|"},
      // Names are case-sensitive, as in HTML 4.
      {"Nbsp", "<r><t>&Nbsp;</t></r>", "(none)"},
      {"unknown", "<r><t>&bogus;</t></r>", "(none)"},
      {"still ill-formed", "<r><t>&nbsp;</r>", "(none)"},
      {"bare ampersand", "<r><t>a & b</t></r>", "(none)"},
  });
  // The subset made to hold them does not stay in the document.
  DomDocumentPtr document = DomDocument::ParseXml("<r>&nbsp;</r>", string16(), 0);
  ASSERT_TRUE(document);
  EXPECT_EQ(Utf16ToUtf8(document->ToXml()).find("DOCTYPE"), std::string::npos);
}

TEST(XmlEncodings, Windows1252LabelsAndHttpCharset) {
  // 0x93 and 0x94 are curly quotes in windows-1252, C1 controls in
  // ISO-8859-1; 0x80 is the euro sign, 0xE9 "é"; 0x81 is unassigned.
  const std::string body = "<r><t>\x93q\x94 \x80 caf\xE9 \x81</t></r>";
  const std::string windows = "\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x82\xAC caf\xC3\xA9 \xC2\x81|";
  const auto declared = [&](const std::string& label) {
    return "<?xml version='1.0' encoding='" + label + "'?>" + body;
  };
  CheckTexts({
      {"iso-8859-1", declared("iso-8859-1"), windows},
      {"ISO-8859-1", declared("ISO-8859-1"), windows},
      {"latin1", declared("latin1"), windows},
      {"us-ascii", declared("us-ascii"), windows},
      {"windows-1252", declared("windows-1252"), windows},
      {"double quotes and spaces", "<?xml version=\"1.0\" encoding = \"Latin1\" ?>" + body,
       windows},
      {"iso-8859-15 stays itself", declared("iso-8859-15") + "",
       "\xC2\x93q\xC2\x94 \xC2\x80 caf\xC3\xA9 \xC2\x81|"},
      {"utf-8", "<?xml version='1.0' encoding='utf-8'?><r><t>caf\xC3\xA9</t></r>", "caf\xC3\xA9|"},
      // No declared encoding: the HTTP charset decides.
      {"charset without declaration", body, windows, "ISO-8859-1"},
      {"charset with a declaration without encoding", "<?xml version='1.0'?>" + body, windows,
       "latin1"},
      {"other charset", "<r><t>\xA4</t></r>", "\xE2\x82\xAC|", "iso-8859-15"},
      {"utf-8 charset", "<r><t>caf\xC3\xA9</t></r>", "caf\xC3\xA9|", "utf-8"},
      // The declaration wins over the charset, and a byte-order mark over both.
      {"declaration over charset",
       "<?xml version='1.0' encoding='utf-8'?><r><t>caf\xC3\xA9</t></r>", "caf\xC3\xA9|",
       "iso-8859-1"},
      {"byte-order mark over charset", "\xEF\xBB\xBF<r><t>caf\xC3\xA9</t></r>", "caf\xC3\xA9|",
       "iso-8859-1"},
      {"unknown charset is ignored", "<r><t>caf\xC3\xA9</t></r>", "caf\xC3\xA9|", "x-nonsense"},
      // Without any label the bytes must be UTF-8, as before.
      {"no label, bad UTF-8", body, "(none)"},
  });
}

// With the fallback (the feed loader's), bytes without any label that are
// not UTF-8 read as windows-1252; labelled bytes, UTF-8 bytes and documents
// broken for other reasons are read as before.
TEST(XmlEncodings, Windows1252FallbackForUnlabelledBytes) {
  const std::string body = "<r><t>\x93q\x94 \x80 caf\xE9</t></r>";
  const std::string windows = "\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x82\xAC caf\xC3\xA9|";
  // Past the pieces the UTF-8 check reads, one two-byte sequence cut by a
  // piece's end, and the one bad byte last.
  std::string long_utf8 = "<r><t>" + std::string(64 * 1024 - 7, 'a') + "\xC3\xA9</t>";
  const std::string long_bad = long_utf8 + "<u>\xE9</u></r>";
  long_utf8 += "</r>";
  const struct {
    const char* name;
    std::string xml;
    std::string expected;
    std::string charset = "";
  } cases[] = {
      {"no label", body, windows},
      {"declaration without encoding", "<?xml version='1.0'?>" + body, windows},
      {"UTF-8 stays UTF-8", "<r><t>caf\xC3\xA9 \xE2\x80\x9C</t></r>", "caf\xC3\xA9 \xE2\x80\x9C|"},
      {"long UTF-8", long_utf8, std::string(64 * 1024 - 7, 'a') + "\xC3\xA9|"},
      {"long, one bad byte at the end", long_bad,
       std::string(64 * 1024 - 7, 'a') + "\xC3\x83\xC2\xA9|"},
      {"declared utf-8 is believed", "<?xml version='1.0' encoding='utf-8'?>" + body, "(none)"},
      {"utf-8 charset is believed", body, "(none)", "utf-8"},
      {"byte-order mark is believed", "\xEF\xBB\xBF" + body, "(none)"},
      {"broken for another reason", "<r><t>\x93q</r>", "(none)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DomDocumentPtr document = DomDocument::ParseXml(c.xml, u"http://h/feed",
                                                    DomDocument::kWindows1252Fallback, c.charset);
    std::string text = "(none)";
    if (document) {
      DomNodeList found;
      document->GetDocumentElement()->GetElementsByTagName(u"t", &found);
      ASSERT_FALSE(found.empty());
      text = Utf16ToUtf8(found[0]->GetTextContent()) + "|";
    }
    EXPECT_EQ(text, c.expected);
  }
}

TEST(XmlEncodings, ADocumentReadAsWindows1252WritesOut) {
  DomDocumentPtr document = DomDocument::ParseXml(
      "<?xml version='1.0' encoding='iso-8859-1'?><r>\x93"
      "a\x94</r>",
      string16(), 0);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->GetDocumentElement()->GetTextContent(), u"\u201Ca\u201D");
  EXPECT_EQ(document->GetDocumentElement()->ToXml(), u"<r>\u201Ca\u201D</r>");
}

TEST(CharsetOfContentType, Parameters) {
  const std::pair<string16, std::string> cases[] = {
      {u"text/xml; charset=ISO-8859-1", "ISO-8859-1"},
      {u"application/rss+xml;charset=\"utf-8\"", "utf-8"},
      {u"text/xml; q=1; CharSet=latin1 ; x=y", "latin1"},
      {u"text/xml", ""},
      {u"text/xml; charset=", ""},
      {u"text/xml; xcharset=utf-8", ""},
      {u"text/xml; charset=a b", ""},
      {u"text/xml; charset=\u00E9", ""},
      {u"text/xml; charset=" + string16(100, u'a'), ""},
  };
  for (const auto& [header, expected] : cases) {
    SCOPED_TRACE(Utf16ToUtf8(header));
    EXPECT_EQ(CharsetOfContentType(header), expected);
  }
}

}  // namespace
}  // namespace tesselo
