/*
 * Exercises an XML and HTML document tree built on libxml2: parsing, XPath search, editing,
 * serialising and freeing. Most tests parse a short text, change or query it through shared node
 * wrappers and compare the markup written back, which shows tree shape and namespace declarations
 * at once. Malformed XML is expected to give a null document, and a bad expression an empty list.
 * Several tests keep wrappers after the parent or document is gone, so the order in which
 * references are dropped is part of what they check.
 */
#include "core/foundation/dom_node_posix.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/foundation/dom_document.h"
#include "core/foundation/utf.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

constexpr char16_t kUrl[] = u"http://example.test/feed.xml";

using testing_support::U16;
using testing_support::U8;

// Joins node names with commas in list order, so that a child list compares with one string. Text
// nodes show as #text, and an empty list gives an empty string.
std::string Names(const DomNodeList& list) {
  std::string names;
  for (const DomNodePtr& node : list) {
    if (!names.empty()) names += ",";
    names += U8(node->GetNodeName());
  }
  return names;
}

TEST(DomParseTest, IllFormedInputDegradesToNull) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"truncated", "<rss><channel><item><title>cut"},
      {"not xml", "this is plain text"},
      {"bad utf-8", "<r>\xff\xfe\xc3</r>"},
      {"declared utf-16, sent utf-8", "<?xml version='1.0' encoding='UTF-16'?><r>x</r>"},
      {"two roots", "<a/><b/>"},
      {"mismatched tags", "<a><b></a></b>"},
      {"nesting beyond the depth limit", ""},
  };
  std::string deep;
  // Opening and closing tags match in number, so the text is well formed and its depth of 5000 is
  // the one thing that can make it fail.
  for (int i = 0; i < 5000; ++i) deep += "<d>";
  for (int i = 0; i < 5000; ++i) deep += "</d>";
  // Index 7 is the nesting case, left empty in the table. A case added ahead of it would shift
  // this index.
  cases[7].bytes = deep;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(nullptr, DomDocument::ParseXml(c.bytes, kUrl, 0));
  }
  // A null buffer is refused even when the length claims 10 bytes.
  EXPECT_EQ(nullptr, DomDocument::ParseXml(nullptr, 10, string16(), 0));
}

TEST(DomParseTest, OversizedInputIsRefusedBeforeParsing) {
  // One byte over the limit. Writing three characters over three spaces keeps the length there.
  std::string huge(DomDocument::kMaxParseBytes + 1, ' ');
  huge.replace(0, 3, "<a>");
  EXPECT_EQ(nullptr, DomDocument::ParseXml(huge, kUrl, 0));
  EXPECT_EQ(nullptr, DomDocument::ParseHtml(huge, string16(), 0));
}

// An element whose attributes (or namespace declarations) run into the
// thousands would cost libxml2 minutes: such documents are refused while
// they are read, in every encoding the parser reads. Up to 2,000 parse.
TEST(DomParseTest, ElementsWithThousandsOfAttributesAreRefused) {
  // Numbers the names so that no two are equal: a count of 3 with prefix a gives a0, a1 and a2.
  // Duplicates would make the XML ill-formed and hide the reason for a refusal. With the prefix
  // xmlns:p the same text becomes namespace declarations.
  auto element = [](int count, const char* prefix) {
    std::string text = "<r";
    for (int i = 0; i < count; ++i)
      text += std::string(" ") + prefix + std::to_string(i) + "=\"v\"";
    return text + "/>";
  };
  // Attributes without values are allowed in HTML but not in XML, so this form goes to the HTML
  // parser.
  auto bare = [](int count) {
    std::string text = "<p";
    for (int i = 0; i < count; ++i) text += " b" + std::to_string(i);
    return text + ">";
  };
  auto utf16le = [](const std::string& ascii) {
    std::string out = "\xFF\xFE";
    // The braces build a two-character string, the ASCII byte and a zero byte, which is its
    // little-endian UTF-16 unit. The output begins with the matching byte order mark.
    for (const char c : ascii) out += std::string{c, '\0'};
    return out;
  };
  struct Case {
    const char* name;
    std::string text;
    bool html;
    bool parses;
  };
  // The limit is pinned from both sides: 2,000 attributes must parse and 4,097 must not. The last
  // case puts the crowded element below others, so a check of the root element alone would not be
  // enough.
  const Case cases[] = {
      {"xml, 2,000 attributes", element(2000, "a"), false, true},
      {"html, 2,000 attributes", element(2000, "a"), true, true},
      {"xml, 2,000 namespace declarations", element(2000, "xmlns:p"), false, true},
      {"xml, 4,097 attributes", element(4097, "a"), false, false},
      {"html, 4,097 attributes", element(4097, "a"), true, false},
      {"xml, 200,000 attributes", element(200000, "a"), false, false},
      {"html, 200,000 attributes", element(200000, "a"), true, false},
      {"html, 200,000 attributes without values", bare(200000), true, false},
      {"xml, 200,000 namespace declarations", element(200000, "xmlns:p"), false, false},
      {"utf-16 xml, 200,000 attributes", utf16le(element(200000, "a")), false, false},
      {"xml, 200,000 attributes deep inside", "<doc><x/><y>" + element(200000, "a") + "</y></doc>",
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DomDocumentPtr document = c.html ? DomDocument::ParseHtml(c.text, string16(), 0)
                                     : DomDocument::ParseXml(c.text, kUrl, 0);
    EXPECT_EQ(document != nullptr, c.parses);
  }
  DomDocumentPtr document = DomDocument::ParseXml(element(2000, "a"), kUrl, 0);
  ASSERT_TRUE(document);
  // Numbering starts at 0, so a1999 is the last of the 2,000; reading it shows that the list was
  // not cut short.
  EXPECT_EQ(U8(document->GetDocumentElement()->GetAttribute(u"a1999")), "v");
}

TEST(DomParseTest, BlanksAndCdataFollowTheFlags) {
  const std::string text = "<r>\n  <a>x</a>\n  <b><![CDATA[1<2]]></b>\n</r>";
  struct Case {
    int flags;
    const char* children;
    // DOM node type of the first child of b: 4 is a CDATA section and 3 a text node, so
    // kMergeCdata turns the section into plain text.
    int bChildType;
  } cases[] = {
      {0, "a,b", 4},
      {DomDocument::kKeepBlanks, "#text,a,#text,b,#text", 4},
      {DomDocument::kMergeCdata, "a,b", 3},
  };
  // Without kKeepBlanks the child list is just a and b. With it, the line breaks before a, between
  // a and b, and after b appear as three text nodes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    DomDocumentPtr doc = DomDocument::ParseXml(text, kUrl, c.flags);
    ASSERT_TRUE(doc);
    DomNodeList children;
    doc->GetDocumentElement()->GetChildNodes(&children);
    EXPECT_EQ(c.children, Names(children));
    DomNodeList b;
    doc->SelectNodes(u"/r/b", &b);
    ASSERT_EQ(1u, b.size());
    EXPECT_EQ(c.bChildType, b[0]->GetFirstChild()->GetNodeType());
    // The text is the same whether the section was kept or merged.
    EXPECT_EQ("1<2", U8(b[0]->GetTextContent()));
  }
  EXPECT_EQ("http://example.test/feed.xml", U8(DomDocument::ParseXml(text, kUrl, 0)->GetUrl()));
}

TEST(DomParseTest, NamesTypesAndValues) {
  DomDocumentPtr doc = DomDocument::ParseXml(
      "<r xmlns:m='urn:m'><!--note--><m:e m:k='v' k='w'>t</m:e><?pi data?></r>", kUrl, 0);
  ASSERT_TRUE(doc);
  DomNodePtr root = doc->GetDocumentElement();
  // The parent of the root is the document, which is not an element, so the result is null.
  EXPECT_EQ(nullptr, root->GetParentElement());
  DomNodePtr comment = root->GetFirstChild();
  EXPECT_EQ(DomNode::kCommentNode, comment->GetNodeType());
  EXPECT_EQ("#comment", U8(comment->GetNodeName()));
  EXPECT_EQ("note", U8(comment->GetNodeValue()));
  // Skips the comment in front: GetFirstChild returns the comment, GetFirstChildElement the first
  // element after it.
  DomNodePtr e = root->GetFirstChildElement();
  EXPECT_EQ("m:e", U8(e->GetNodeName()));
  EXPECT_EQ("e", U8(e->GetLocalName()));
  EXPECT_EQ("m", U8(e->GetPrefix()));
  EXPECT_EQ("urn:m", U8(e->GetNamespaceUri()));
  EXPECT_EQ(root, e->GetParentElement());
  EXPECT_EQ("#text", U8(e->GetFirstChild()->GetNodeName()));
  EXPECT_EQ(DomNode::kProcessingInstructionNode, root->GetLastChild()->GetNodeType());
  // The processing instruction is the last child, but e is the last child that is an element.
  EXPECT_EQ(e, root->GetLastChildElement());
  DomNodeList attrs;
  e->SelectNodes(u"@*", &attrs);
  ASSERT_EQ(2u, attrs.size());
  EXPECT_EQ(DomNode::kAttributeNode, attrs[0]->GetNodeType());
  // An attribute gives an empty node value here; its text is read through GetTextContent.
  EXPECT_TRUE(attrs[0]->GetNodeValue().empty());
  EXPECT_EQ("v", U8(attrs[0]->GetTextContent()));
  EXPECT_EQ("m:k", U8(attrs[0]->GetNodeName()));
  // One wrapper per node while it lives.
  EXPECT_EQ(root->GetFirstChild(), root->GetFirstChild());
  EXPECT_EQ(e->GetFirstChild()->GetParentElement(), e);
}

// The UTF-8 readers give what the UTF-16 ones give, converted: values with
// characters beyond ASCII, expanded entities, empty and absent attributes,
// a DTD's attribute declaration, text gathered from several nodes.
TEST(DomParseTest, Utf8ReadersAgreeWithUtf16Readers) {
  // The attribute d is absent from the markup and gets its value from the DTD. The value of u
  // mixes raw UTF-8, a declared entity, a built-in one and a character reference beyond 16 bits,
  // which takes a surrogate pair in UTF-16.
  DomDocumentPtr doc = DomDocument::ParseXml(
      "<!DOCTYPE r [<!ENTITY e 'caf\xC3\xA9'><!ATTLIST r d CDATA 'default'>]>"
      "<r xmlns:m='urn:m' m:k='v' k='w' u='\xE6\x97\xA5 &e; &amp; &#x1F600;' empty=''>"
      "a<b>&e;</b><!--c--><![CDATA[<d>]]><?pi p?></r>",
      kUrl, DomDocument::kMergeCdata);
  ASSERT_TRUE(doc);
  DomNodePtr root = doc->GetDocumentElement();
  ASSERT_TRUE(root);
  for (const char* name : {"k", "u", "empty", "absent", "d", "m:k", ""}) {
    SCOPED_TRACE(name);
    // Starts with other text so that a reader which leaves its output alone for an absent name
    // would be noticed.
    std::string value = "stale";
    EXPECT_EQ(root->HasAttribute(U16(name)), root->GetAttributeUtf8(name, &value));
    EXPECT_EQ(U8(root->GetAttribute(U16(name))), value);
  }
  std::string value;
  // The view is three bytes long with a zero in the middle. A comparison that stopped at the zero
  // would take it for k, which exists.
  EXPECT_FALSE(root->GetAttributeUtf8(std::string_view("k\0x", 3), &value));
  EXPECT_FALSE(root->GetFirstChild()->GetAttributeUtf8("k", &value));  // a text node
  // Without a DTD the name is compared in place, never past the stored one.
  DomDocumentPtr bare = DomDocument::ParseXml("<r k='v' kx='w'/>", kUrl, 0);
  ASSERT_TRUE(bare);
  for (std::string_view name : {std::string_view("k\0", 2), std::string_view("k\0x", 3)}) {
    EXPECT_FALSE(bare->GetDocumentElement()->GetAttributeUtf8(name, &value));
  }
  // The name k is a prefix of kx, so the value w comes back only if whole names are compared.
  EXPECT_TRUE(bare->GetDocumentElement()->GetAttributeUtf8("kx", &value));
  EXPECT_EQ(value, "w");

  DomNodeList nodes;
  root->SelectNodes(u"descendant-or-self::node() | @*", &nodes);
  // Keeps the loop below from passing on an empty or nearly empty selection.
  ASSERT_GT(nodes.size(), 5u);
  for (const DomNodePtr& node : nodes) {
    SCOPED_TRACE(U8(node->GetNodeName()));
    // The reader appends, so the text already in the string must still be in front of the result.
    std::string text = "kept:";
    node->AppendTextContentUtf8(&text);
    EXPECT_EQ("kept:" + U8(node->GetTextContent()), text);
  }
}

TEST(DomXPathTest, SelectsInDocumentOrder) {
  DomDocumentPtr doc = DomDocument::ParseXml(
      "<feed><item id='1'><t>a</t></item><item id='2'><t>b</t></item>"
      "<x:item xmlns:x='urn:x'/></feed>",
      kUrl, 0);
  ASSERT_TRUE(doc);
  DomNodePtr root = doc->GetDocumentElement();
  struct Case {
    const char16_t* expression;
    // Chooses where the expression starts: from the document, which gives a relative path no
    // context node, or from the root element.
    bool onDocument;
    const char* texts;
  } cases[] = {
      {u"/feed/item/t", true, "a,b"},
      {u"item/t", true, ""},  // relative without a context node
      {u"item/t", false, "a,b"},
      {u"//item[@id='2']/t", false, "b"},
      {u"//item[", false, ""},        // does not parse
      {u"//x:item", false, ""},       // prefixes are not registered
      {u"count(//item)", false, ""},  // not a node set
      {u"//*[local-name()='item']", true, "a,b,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.expression));
    // Begins with one null entry, so a search has to replace the old contents; a leftover would
    // add to the joined text.
    DomNodeList list{nullptr};
    if (c.onDocument) {
      doc->SelectNodes(c.expression, &list);
    } else {
      root->SelectNodes(c.expression, &list);
    }
    std::string texts;
    // The third item has no text, so the last case joins a, b and an empty string and ends in a
    // comma.
    for (size_t i = 0; i < list.size(); ++i) texts += (i ? "," : "") + U8(GetNodeText(list[i]));
    EXPECT_EQ(c.texts, texts);
  }
}

TEST(DomXPathTest, TagNameSearchIgnoresCaseOnlyInHtml) {
  const std::string markup = "<div><IMG src=a><img src=b><p><Img src=c></p></div>";
  DomDocumentPtr html =
      DomDocument::ParseHtml("<html><body>" + markup + "</body></html>", string16(), 0);
  ASSERT_TRUE(html);
  DomNodeList list;
  html->GetElementsByTagName(u"IMG", &list);
  // IMG, img and Img all match in HTML.
  EXPECT_EQ(3u, list.size());
  DomDocumentPtr xml =
      DomDocument::ParseXml("<r><IMG/><img/><p><IMG/></p><i:IMG xmlns:i='urn:i'/></r>", kUrl, 0);
  ASSERT_TRUE(xml);
  xml->GetElementsByTagName(u"IMG", &list);
  // XML compares names exactly, so img is left out, and the element with the prefix i does not
  // match the plain name. The two that remain are the first child and the one inside p.
  EXPECT_EQ(2u, list.size());
  xml->GetElementsByTagNameNS(u"urn:i", u"IMG", &list);
  // The search by namespace is the reverse: it finds just the element bound to urn:i, not the two
  // without a namespace.
  EXPECT_EQ(1u, list.size());
  xml->GetElementsByTagName(u"r", &list);
  EXPECT_TRUE(list.empty());  // never the root itself
}

TEST(DomParseTest, SloppyHtmlStillParses) {
  DomDocumentPtr doc = DomDocument::ParseHtml(
      "<html><head><title>Hi &amp; bye</title><body><p class=x>one<p>two &eacute; "
      "<a href=/x id=link>link<div>unclosed</body>",
      string16(), 0);
  ASSERT_TRUE(doc);
  DomNodeList paragraphs;
  doc->GetElementsByTagName(u"p", &paragraphs);
  // The second p start tag ends the first paragraph, so the two are found although neither has an
  // end tag.
  EXPECT_EQ(2u, paragraphs.size());
  DomNodePtr link = doc->GetElementById(u"link");
  ASSERT_TRUE(link);
  EXPECT_EQ("/x", U8(link->GetAttribute(u"href")));
  // An id with a quote in it must simply find nothing, also where a lookup would place it inside a
  // quoted expression.
  EXPECT_EQ(nullptr, doc->GetElementById(u"li'nk"));
  DomNodeList title;
  doc->SelectNodes(u"//title", &title);
  ASSERT_EQ(1u, title.size());
  EXPECT_EQ("Hi & bye", U8(title[0]->GetTextContent()));
}

TEST(DomParseTest, HostileHtmlDegradesWithoutCrashing) {
  std::string binary;
  // 131 is odd, so any 256 steps in a row produce each byte value once, zero included: 0, 131, 6
  // and so on. The 4096 bytes hold each value 16 times.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 131) & 0xff);
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<div>";
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"truncated", "<html><body><p class='x"},
      {"binary", binary},
      {"wrong charset", "<html><head><meta charset='utf-16'></head><body>caf\xc3\xa9</body>"},
      {"unknown charset", "<meta charset='no-such-charset'><p>x</p>"},
      {"deep nesting", deep},
      {"only text", "just words"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DomDocumentPtr doc = DomDocument::ParseHtml(c.bytes, string16(), 0);
    // Null is an accepted answer to such input. When a document does come back, searching and
    // serialising it must not crash; what they return is not checked.
    if (!doc) continue;
    DomNodeList list;
    doc->GetElementsByTagName(u"p", &list);
    doc->SelectNodes(u"//*", &list);
    doc->ToXml();
  }
}

TEST(DomSafetyTest, EntityExpansionBombIsHarmless) {
  std::string bomb = "<?xml version='1.0'?><!DOCTYPE lolz [<!ENTITY lol 'lol'>";
  bomb += "<!ENTITY lol1 '&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;'>";
  // Each level repeats the one below ten times. lol1 stands for 10 copies of lol, so lol9 stands
  // for 10 to the power of 9 copies, about 3 billion characters.
  for (int i = 2; i <= 9; ++i) {
    std::string prev = "&lol" + std::to_string(i - 1) + ";";
    std::string body;
    for (int j = 0; j < 10; ++j) body += prev;
    bomb += "<!ENTITY lol" + std::to_string(i) + " '" + body + "'>";
  }
  bomb += "]><lolz a='&lol9;'>&lol9;</lolz>";
  DomDocumentPtr doc = DomDocument::ParseXml(bomb, kUrl, 0);
  // A refusal is fine too. Otherwise text, attribute, XPath and serialiser are asked one by one,
  // because each could expand the entities by its own route.
  if (doc) {
    DomNodePtr root = doc->GetDocumentElement();
    ASSERT_TRUE(root);
    EXPECT_LT(root->GetTextContent().size(), 1000u);
    EXPECT_LT(root->GetAttribute(u"a").size(), 1000u);
    DomNodeList list;
    // Two copies of lol are already 6 characters, so even a slight expansion in the element or its
    // attribute would select the node.
    doc->SelectNodes(u"/lolz[string-length(.) > 5 or string-length(@a) > 5]", &list);
    EXPECT_TRUE(list.empty());
    EXPECT_LT(doc->ToXml().size(), 10000u);
  }
}

TEST(DomSafetyTest, ExternalEntitiesAndDtdsAreNotLoaded) {
  const std::string text =
      "<?xml version='1.0'?><!DOCTYPE r SYSTEM 'file:///etc/passwd' "
      "[<!ENTITY xxe SYSTEM 'file:///etc/passwd'><!ENTITY net SYSTEM 'http://127.0.0.1:1/x'>]>"
      "<r>&xxe;&net;<a v='&xxe;'/></r>";
  DomDocumentPtr doc = DomDocument::ParseXml(text, kUrl, 0);
  // Refusing the document also counts as loading nothing.
  if (!doc) return;
  DomNodePtr root = doc->GetDocumentElement();
  ASSERT_TRUE(root);
  // The text root: normally begins that file on a Unix system, so finding it would mean that the
  // file was read.
  EXPECT_EQ(std::string::npos, U8(root->GetTextContent()).find("root:"));
  EXPECT_EQ(std::string::npos, U8(doc->ToXml()).find("root:"));
  EXPECT_EQ(std::string::npos, U8(doc->GetDocumentElement()->ToXml()).find("root:"));
}

TEST(DomEditTest, AttributeOperations) {
  DomDocumentPtr doc = DomDocument::ParseXml("<r xmlns:m='urn:m' a='1' m:b='2'/>", kUrl, 0);
  ASSERT_TRUE(doc);
  DomNodePtr r = doc->GetDocumentElement();
  EXPECT_TRUE(r->HasAttribute(u"a"));
  EXPECT_FALSE(r->HasAttribute(u"zz"));
  EXPECT_EQ("2", U8(r->GetAttributeNS(u"urn:m", u"b")));
  EXPECT_TRUE(r->HasAttributeNS(u"urn:m", u"b"));
  // The empty URI stands for no namespace, so an attribute bound to urn:m is not found under it.
  EXPECT_FALSE(r->HasAttributeNS(u"", u"b"));
  r->SetAttribute(u"a", u"one & <two>");
  EXPECT_EQ("one & <two>", U8(r->GetAttribute(u"a")));
  r->SetAttributeNS(u"urn:m", u"m:c", u"3");
  // The prefix n is not bound anywhere yet, so setting this attribute must declare it on the
  // element as well; the two lookups below rely on that.
  r->SetAttributeNS(u"urn:n", u"n:d", u"4");
  EXPECT_EQ("3", U8(r->GetAttributeNS(u"urn:m", u"c")));
  EXPECT_EQ("urn:n", U8(r->LookupNamespaceUri(u"n")));
  EXPECT_EQ("n", U8(r->LookupPrefix(u"urn:n")));
  // A removed attribute whose wrapper is still held stays readable.
  DomNodeList held;
  r->SelectNodes(u"@a", &held);
  ASSERT_EQ(1u, held.size());
  r->RemoveAttribute(u"a");
  EXPECT_FALSE(r->HasAttribute(u"a"));
  EXPECT_EQ("one & <two>", U8(held[0]->GetTextContent()));
  held.clear();
  // The declaration of m has to survive this removal, since m:c still uses it.
  r->RemoveAttributeNS(u"urn:m", u"b");
  EXPECT_FALSE(r->HasAttributeNS(u"urn:m", u"b"));
  EXPECT_EQ("<r xmlns:m=\"urn:m\" xmlns:n=\"urn:n\" m:c=\"3\" n:d=\"4\"/>", U8(r->ToXml()));
}

// A feed item's markup goes to its style sheet on its own: the prefixes the
// channel declared must come with it, and nothing the item does not use.
TEST(DomSerializeTest, ElementMarkupDeclaresTheNamespacesItUsesFromAbove) {
  DomDocumentPtr doc = DomDocument::ParseXml(
      "<rss xmlns='urn:d' xmlns:media='urn:m' xmlns:unused='urn:u' xmlns:q='urn:q?a=1&amp;b=\"2\"'>"
      "<channel><item xml:lang='en' q:mark='1'><media:thumbnail url='t.png'/>"
      "<x xmlns:media='urn:m'><media:y/></x></item></channel></rss>",
      kUrl, 0);
  ASSERT_TRUE(doc);
  DomNodeList items;
  doc->GetElementsByTagNameNS(u"urn:d", u"item", &items);
  ASSERT_EQ(items.size(), 1u);
  // Declarations appear in the order of first use: the default one for the item itself, q for its
  // attribute, then media for a child. The repeated media declaration on x is gone, as the item
  // now carries the same binding. xml:lang needs none because xml is bound by definition, and the
  // quotes and ampersand in the URI of q are escaped again.
  const std::string markup = U8(items[0]->ToXml());
  EXPECT_EQ(
      "<item xmlns=\"urn:d\" xmlns:q=\"urn:q?a=1&amp;b=&quot;2&quot;\" xmlns:media=\"urn:m\" "
      "xml:lang=\"en\" q:mark=\"1\"><media:thumbnail url=\"t.png\"/>"
      "<x><media:y/></x></item>",
      markup);
  // Read back alone, every name keeps its namespace.
  DomDocumentPtr alone = DomDocument::ParseXml(markup, kUrl, 0);
  ASSERT_TRUE(alone);
  DomNodePtr thumbnail = alone->GetDocumentElement()->GetFirstChildElement();
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ("urn:m", U8(thumbnail->GetNamespaceUri()));
  EXPECT_EQ("urn:d", U8(alone->GetDocumentElement()->GetNamespaceUri()));
}

// An item using thousands of namespaces declared above it: each is declared
// once on the item, in first-use order, and the ones the item declares
// itself are not repeated.
TEST(DomSerializeTest, ItemUsingThousandsOfOuterNamespacesDeclaresEachOnce) {
  constexpr int kOuter = 5000;
  constexpr int kInner = 500;
  DomDocumentPtr doc = DomDocument::ParseXml("<rss><channel><item/></channel></rss>", kUrl, 0);
  ASSERT_TRUE(doc);
  DomNodePtr root = doc->GetDocumentElement();
  DomNodePtr channel = root->GetFirstChildElement();
  DomNodePtr item = channel->GetFirstChildElement();
  ASSERT_TRUE(item);
  auto number = [](const char* text, int i) { return U16(text + std::to_string(i)); };
  // Declared on the root and the channel in turns; used in reverse order,
  // each by an element and again by an attribute.
  for (int i = 0; i < kOuter; ++i) {
    (i % 2 ? channel : root)->AddNamespace(number("p", i), number("urn:p", i));
  }
  std::string expected_declarations;
  std::string expected_children;
  // Counting down makes p4999 the first one used, so output in the order of declaration would not
  // match.
  for (int i = kOuter - 1; i >= 0; --i) {
    DomNodePtr child = doc->CreateElementNS(number("urn:p", i), number("p", i) + u":e");
    ASSERT_TRUE(child);
    item->AppendChild(child);
    // Set after the child is attached, when its prefix can be found in scope above. For 4999 the
    // child is written as p4999:e with the attribute p4999:a and no declaration of its own.
    child->SetAttributeNS(number("urn:p", i), number("p", i) + u":a", u"v");
    const std::string n = std::to_string(i);
    expected_declarations += " xmlns:p" + n + "=\"urn:p" + n + "\"";
    expected_children += "<p" + n + ":e p" + n + ":a=\"v\"/>";
  }
  // Namespaces declared inside the item stay where they are.
  for (int i = 0; i < kInner; ++i) {
    // Nothing above binds the q prefixes, so each of these children keeps its own declaration and
    // adds none to the item.
    DomNodePtr child = doc->CreateElementNS(number("urn:q", i), number("q", i) + u":e");
    ASSERT_TRUE(child);
    item->AppendChild(child);
    const std::string n = std::to_string(i);
    expected_children += "<q" + n + ":e xmlns:q" + n + "=\"urn:q" + n + "\"/>";
  }
  const std::string markup = U8(item->ToXml());
  EXPECT_EQ("<item" + expected_declarations + ">" + expected_children + "</item>", markup);
  // The storage this item grew is cleared for the next one.
  DomDocumentPtr small = DomDocument::ParseXml(
      "<r xmlns:m='urn:m'><item><m:x/><p0:y xmlns:p0='urn:o'/></item></r>", kUrl, 0);
  // The large item had p0 bound to urn:p0. Here p0 means urn:o and is declared on the element
  // itself, so an entry left from before would change this markup.
  ASSERT_TRUE(small);
  EXPECT_EQ("<item xmlns:m=\"urn:m\"><m:x/><p0:y xmlns:p0=\"urn:o\"/></item>",
            U8(small->GetDocumentElement()->GetFirstChildElement()->ToXml()));
}

TEST(DomEditTest, CreateMoveAndSerialize) {
  DomDocumentPtr doc = DomDocument::CreateEmpty();
  DomNodePtr root = doc->CreateElementNS(u"urn:l", u"l:layout");
  doc->SetDocumentElement(root);
  DomNodePtr child = doc->CreateElementNS(u"urn:l", u"l:item");
  DomNodePtr plain = doc->CreateElement(u"plain");
  root->AppendChild(plain);
  // The new child goes in front of plain, although plain was appended first.
  root->InsertBefore(child, plain);
  // The parent already binds l to urn:l: the moved element declares nothing
  // (its own markup, standing alone, declares what it uses).
  EXPECT_EQ("<l:layout xmlns:l=\"urn:l\"><l:item/><plain/></l:layout>", U8(root->ToXml()));
  EXPECT_EQ("<l:item xmlns:l=\"urn:l\"/>", U8(child->ToXml()));
  // The deep copy is taken while both children are in place, so it has its own l:item and plain;
  // the shallow one has the element without children.
  DomNodePtr copy = root->CloneNode(true);
  DomNodePtr shallow = root->CloneNode(false);
  EXPECT_EQ(nullptr, shallow->GetFirstChild());
  // Afterwards root holds child and copy. Removing child then leaves copy alone, and the l:item
  // inside copy is a clone, so it stays.
  root->ReplaceChild(copy, plain);
  root->RemoveChild(child);
  EXPECT_EQ(nullptr, child->GetParentElement());
  EXPECT_EQ(
      "<?xml version=\"1.0\"?>\n<l:layout xmlns:l=\"urn:l\"><l:layout><l:item/><plain/>"
      "</l:layout></l:layout>\n",
      U8(doc->ToXml()));
  // A node never goes below itself.
  copy->AppendChild(root);
  EXPECT_EQ(root, doc->GetDocumentElement());
}

TEST(DomEditTest, MovedNamespacesKeepOnlyDeclarationsNotInScope) {
  DomDocumentPtr target = DomDocument::ParseXml("<t xmlns:b='urn:b'/>", kUrl, 0);
  DomDocumentPtr source = DomDocument::ParseXml(
      "<s xmlns:a='urn:a' xmlns:b='urn:b' xmlns:c='urn:c'><a:x/></s>", kUrl, 0);
  ASSERT_TRUE(target && source);
  // The clone brings the declarations of a, b and c along.
  DomNodePtr moved = source->GetDocumentElement()->CloneNode(true);
  target->GetDocumentElement()->AppendChild(moved);
  // b is dropped because the new parent binds the same prefix to the same URI. c stays although
  // nothing in the subtree uses it, so being in scope above decides here, not being used.
  EXPECT_EQ("<s xmlns:a=\"urn:a\" xmlns:c=\"urn:c\"><a:x/></s>", U8(moved->ToXml()));
  // Moving a node between documents keeps it and its wrappers valid.
  DomNodePtr x = moved->GetFirstChildElement();
  DomDocumentPtr other = DomDocument::CreateEmpty();
  DomNodePtr holder = other->CreateElement(u"h");
  other->SetDocumentElement(holder);
  // The subtree was cloned in source, attached to target and now moves to a third document. Once
  // the first two are dropped, its names and namespaces must not depend on them.
  holder->AppendChild(moved);
  target.reset();
  source.reset();
  EXPECT_EQ("urn:a", U8(x->GetNamespaceUri()));
  EXPECT_EQ("<h><s xmlns:a=\"urn:a\" xmlns:c=\"urn:c\"><a:x/></s></h>", U8(holder->ToXml()));
}

TEST(DomEditTest, MovesWithinADocumentRebindWhatLeavesScope) {
  struct Case {
    const char* document;
    const char* movedInto;  // the moved node is the element named x
    const char* markup;     // of the new parent afterwards
  } cases[] = {
      // Still in scope: nothing to declare.
      {"<r xmlns:p='urn:p'><b/><p:x a='1'/></r>", "b", "<b xmlns:p=\"urn:p\"><p:x a=\"1\"/></b>"},
      // Declared only at the old place: declared on the moved node.
      {"<r><a xmlns:p='urn:p'><p:x/></a><b/></r>", "b", "<b><p:x xmlns:p=\"urn:p\"/></b>"},
      // A nearer prefix for the same URI at the new place is taken.
      {"<r xmlns:p='urn:p'><b xmlns:q='urn:p'/><p:x/></r>", "b", "<b xmlns:q=\"urn:p\"><q:x/></b>"},
      // Namespaced attributes count too.
      {"<r><a xmlns:p='urn:p'><x p:y='2'/></a><b/></r>", "b",
       "<b><x xmlns:p=\"urn:p\" p:y=\"2\"/></b>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    DomDocumentPtr doc = DomDocument::ParseXml(c.document, kUrl, 0);
    ASSERT_TRUE(doc);
    DomNodeList moved;
    // Found by local name because x carries a prefix in some cases, and prefixes are not
    // registered for XPath.
    doc->SelectNodes(u"//*[local-name()='x']", &moved);
    ASSERT_EQ(moved.size(), 1u);
    DomNodeList targets;
    doc->GetElementsByTagName(U16(c.movedInto), &targets);
    ASSERT_EQ(targets.size(), 1u);
    targets[0]->AppendChild(moved[0]);
    // The new parent is written on its own, so a namespace declared above it is added to its tag.
    // That is why p shows on b in the first case although the document declares it on r.
    EXPECT_EQ(c.markup, U8(targets[0]->ToXml()));
  }
}

// A new element made in place takes the prefix in scope when it is bound to
// its URI, and declares it otherwise; moving an element into a sibling that
// declares nothing keeps its markup as it was.
TEST(DomEditTest, ElementsAppendedInPlaceUseTheNamespacesInScope) {
  struct Case {
    const char* document;
    const char* uri;
    const char* name;
    const char* markup;  // of the root afterwards
  } cases[] = {
      {"<r xmlns:m='urn:m'><a/></r>", "urn:m", "m:g", "<r xmlns:m=\"urn:m\"><a/><m:g/></r>"},
      // The prefix means something else here: declared on the new element.
      {"<r xmlns:m='urn:other'><a/></r>", "urn:m", "m:g",
       "<r xmlns:m=\"urn:other\"><a/><m:g xmlns:m=\"urn:m\"/></r>"},
      {"<r><a/></r>", "urn:m", "m:g", "<r><a/><m:g xmlns:m=\"urn:m\"/></r>"},
      {"<r><a/></r>", "", "g", "<r><a/><g/></r>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    DomDocumentPtr doc = DomDocument::ParseXml(c.document, kUrl, 0);
    ASSERT_TRUE(doc);
    DomNodePtr root = doc->GetDocumentElement();
    // The element is attached as it is made, so its prefix is looked up from the root straight
    // away, with no detached stage where it would need a declaration.
    DomNodePtr made = root->AppendNewElementNS(U16(c.uri), U16(c.name));
    ASSERT_TRUE(made);
    EXPECT_EQ(c.uri, U8(made->GetNamespaceUri()));
    EXPECT_EQ(c.markup, U8(root->ToXml()));
  }
  DomDocumentPtr doc = DomDocument::ParseXml(
      "<r xmlns:m='urn:m'><item><m:c a='1'/><m:t/><x xmlns:m='urn:n'/></item></r>", kUrl, 0);
  ASSERT_TRUE(doc);
  DomNodePtr item = doc->GetDocumentElement()->GetFirstChildElement();
  DomNodePtr group = item->AppendNewElementNS(u"urn:m", u"m:group");
  ASSERT_TRUE(group);
  // The siblings are looked up before the moves, which change the links between them.
  DomNodePtr content = item->GetFirstChildElement();
  DomNodePtr thumbnail = content->GetNextSiblingElement();
  DomNodePtr other = thumbnail->GetNextSiblingElement();
  // Both elements leave their places before the group. Appending the second one first swaps their
  // order inside it, and x is left as the only element in front.
  group->AppendChild(thumbnail);
  group->AppendChild(content);
  EXPECT_EQ(
      "<item xmlns:m=\"urn:m\"><x xmlns:m=\"urn:n\"/>"
      "<m:group><m:t/><m:c a=\"1\"/></m:group></item>",
      U8(item->ToXml()));
  // Into a sibling that binds the prefix elsewhere: the namespace is kept.
  other->AppendChild(content);
  EXPECT_EQ("urn:m", U8(content->GetNamespaceUri()));
  EXPECT_EQ("urn:n", U8(other->LookupNamespaceUri(u"m")));
}

TEST(DomEditTest, ImportNamespacesAddsOnlyWhatIsMissing) {
  DomDocumentPtr doc = DomDocument::ParseXml(
      "<r xmlns:a='urn:a'><s xmlns:a='urn:other' xmlns:b='urn:a' xmlns:c='urn:c' "
      "xmlns='urn:d'/></r>",
      kUrl, 0);
  ASSERT_TRUE(doc);
  DomNodePtr r = doc->GetDocumentElement();
  // c and the default namespace are new and get added. Prefix a is already bound on r, so its
  // other URI is ignored. b is left out because its URI, urn:a, already has a prefix there.
  r->ImportNamespaces(r->GetFirstChildElement());
  EXPECT_EQ("urn:c", U8(r->LookupNamespaceUri(u"c")));
  EXPECT_EQ("urn:d", U8(r->LookupNamespaceUri(u"")));
  EXPECT_EQ("urn:a", U8(r->LookupNamespaceUri(u"a")));
  EXPECT_TRUE(r->LookupNamespaceUri(u"b").empty());
}

TEST(DomLifetimeTest, DetachedSubtreesAndWrappersOutliveTheirParents) {
  DomDocumentPtr doc = DomDocument::ParseXml("<r><a><b>text</b></a></r>", kUrl, 0);
  ASSERT_TRUE(doc);
  DomNodePtr r = doc->GetDocumentElement();
  DomNodePtr a = r->GetFirstChildElement();
  DomNodePtr b = a->GetFirstChildElement();
  // From here the subtree is out of the tree, and nothing but the wrappers a and b keeps it.
  r->RemoveChild(a);
  doc.reset();
  r.reset();
  a.reset();  // frees a, but not b, which is still held
  EXPECT_EQ("text", U8(b->GetTextContent()));
  // b was never removed by a call; it lost its parent when a was freed, and the link must read as
  // null rather than point at freed memory.
  EXPECT_EQ(nullptr, b->GetParentElement());
}

// Documents are freed by the document wrapper rather than by xmlFreeDoc's own
// walk; under the sanitizers a node freed twice, read after being freed or
// left over fails these.
TEST(DomLifetimeTest, EditedDocumentsAreFreedWhole) {
  struct Case {
    const char* name;
    const char* xml;
    // Reorders the parsed document; returns the markup expected after it.
    std::string (*edit)(const DomDocumentPtr& doc);
  };
  const Case cases[] = {
      {"contents moved best first into a new group",
       "<rss xmlns:m='urn:m'><item xml:id='i1'><title>T &amp; U</title><!--c-->"
       "<m:content url='a' type='image/jpeg'><![CDATA[x]]></m:content>"
       "<m:content xmlns:k='urn:k' k:url='b' xml:id='c2'>y<?p q?></m:content>"
       "<m:thumbnail url='t'/></item></rss>",
       [](const DomDocumentPtr& doc) {
         DomNodePtr item = doc->GetDocumentElement()->GetFirstChildElement();
         // The element after title is the content with url a, and the next one is the content with
         // the id c2.
         DomNodePtr first = item->GetFirstChildElement()->GetNextSiblingElement();
         DomNodePtr second = first->GetNextSiblingElement();
         DomNodePtr group = item->AppendNewElementNS(u"urn:m", u"m:group");
         group->AppendChild(second);
         group->AppendChild(first);
         // The lookup by id must still reach the element, through the same wrapper, after it has
         // moved.
         EXPECT_EQ(second, doc->GetElementById(u"c2"));
         // This text is searched for inside the markup of the whole root, so the item shows no
         // declaration of m: it stands on rss.
         return std::string(
             "<item xml:id=\"i1\"><title>T &amp; U</title><!--c--><m:thumbnail url=\"t\"/>"
             "<m:group><m:content xmlns:k=\"urn:k\" k:url=\"b\" xml:id=\"c2\">y<?p q?>"
             "</m:content><m:content url=\"a\" type=\"image/jpeg\"><![CDATA[x]]></m:content>"
             "</m:group></item>");
       }},
      {"a list reversed",
       "<r><a>0</a><a>1</a><a>2</a><a>3</a><a>4</a><a>5</a><a>6</a><a>7</a><a>8</a><a>9</a>"
       "<a>10</a><a>11</a></r>",
       [](const DomDocumentPtr& doc) {
         DomNodePtr root = doc->GetDocumentElement();
         DomNodeList children;
         root->GetChildNodes(&children);
         // Appending a node that is already in the tree moves it to the end. Going from the last
         // to the first therefore turns 0 to 11 into 11 to 0. The list is a snapshot, so its
         // indexes hold while the tree changes.
         for (size_t i = children.size(); i > 0; --i) root->AppendChild(children[i - 1]);
         std::string xml = "<r>";
         for (int i = 11; i >= 0; --i) xml += "<a>" + std::to_string(i) + "</a>";
         return xml + "</r>";
       }},
      {"a list reversed one level down", "<r><s><a/><b>t</b><c x='1'/></s></r>",
       [](const DomDocumentPtr& doc) {
         DomNodePtr s = doc->GetDocumentElement()->GetFirstChildElement();
         // From a, b, c the first append moves b to the end, giving a, c, b; the second moves a,
         // giving c, b, a.
         s->AppendChild(s->GetFirstChildElement()->GetNextSiblingElement());
         s->AppendChild(s->GetFirstChildElement());
         return std::string("<r><s><c x=\"1\"/><b>t</b><a/></s></r>");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DomDocumentPtr doc = DomDocument::ParseXml(c.xml, kUrl, 0);
    ASSERT_TRUE(doc);
    // Wrappers made during the edit are local to it and gone when it returns, so doc and the root
    // taken next are the references left to drop.
    const std::string expected = c.edit(doc);
    DomNodePtr root = doc->GetDocumentElement();
    const std::string markup = U8(root->ToXml());
    EXPECT_NE(std::string::npos, markup.find(expected)) << markup;
    root.reset();
    doc.reset();  // the last reference: frees the document
  }
}

TEST(DomLifetimeTest, DeepTreesAreFreedWithoutRecursion) {
  // Far deeper than a parsed document may be: built by hand.
  DomDocumentPtr doc = DomDocument::CreateEmpty();
  DomNodePtr node = doc->CreateElement(u"d");
  doc->SetDocumentElement(node);
  for (int depth = 0; depth < 50000; ++depth) {
    DomNodePtr child = node->AppendNewElementNS(u"", u"d");
    ASSERT_TRUE(child);
    // Dropping the wrapper of the parent leaves its element in the tree, so one node wrapper at a
    // time is held however deep the chain gets.
    node = std::move(child);
  }
  // The innermost wrapper goes first, so that dropping the document frees the whole chain. One
  // nested call per level would mean about 50,000 of them and could exhaust the stack.
  node.reset();
  doc.reset();
}

}  // namespace
}  // namespace tesselo
