/*
 * Checks node names, child lookup, attribute reads and text extraction on small documents parsed
 * from strings. Each parsing test first insists on a non-null document, then starts from the
 * document element. Several tests reach one answer by two routes and compare them: a list of
 * matches against the first match, names read out against names compared, a bulk attribute read
 * against single reads. Outputs that start with stale text show up a call that fails to write
 * them.
 */
#include "core/foundation/dom_node.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "core/foundation/dom_document.h"
#include "core/foundation/utf.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

constexpr char16_t kFeedUrl[] = u"http://example.test/feed.xml";

using testing_support::U8;

TEST(SplitQualifiedNameTest, SplitsAtLastColon) {
  // The prefix keeps any earlier colons, so "a:b:c" gives "a:b" and "c". A leading colon gives the
  // same result as no colon, an empty prefix.
  struct Case {
    const char16_t* name;
    const char16_t* prefix;
    const char16_t* local;
  } cases[] = {
      {u"a:b:c", u"a:b", u"c"}, {u"c", u"", u"c"},          {u":c", u"", u"c"},
      {u"", u"", u""},          {u"media:", u"media", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.name));
    // Both start non-empty, so the rows that expect empty parts pass only if the call overwrites
    // them.
    string16 prefix = u"stale", local = u"stale";
    SplitQualifiedName(c.name, &prefix, &local);
    EXPECT_EQ(string16(c.prefix), prefix);
    EXPECT_EQ(string16(c.local), local);
  }
}

TEST(DomNodeTest, DefaultNodeIsEmpty) {
  DomNode node;
  EXPECT_EQ(0, node.GetNodeType());
  EXPECT_TRUE(node.GetNodeName().empty());
  EXPECT_TRUE(node.GetLocalName().empty());
  EXPECT_EQ(nullptr, node.GetFirstChild());
  EXPECT_EQ(nullptr, node.GetNextSibling());
  EXPECT_EQ(nullptr, node.GetParentElement());
  // The null placeholder tells a call that clears the list (size 0) from one that leaves it alone
  // (size 1).
  DomNodeList list{nullptr};
  node.SelectNodes(u"//a", &list);
  EXPECT_EQ(1u, list.size());  // the default does nothing at all
  DomDocument document;
  EXPECT_EQ(nullptr, document.GetDocumentElement());
  EXPECT_TRUE(document.ToXml().empty());
}

// Three namespaces share the local name "content". The nested media:content is a grandchild of the
// root, so a search of direct children finds two in that namespace, not three.
constexpr char kFeed[] =
    "<rss xmlns:media='http://search.yahoo.com/mrss/' xmlns:x='urn:x'>"
    "<content>plain</content>"
    "<media:content url='a.jpg'>first</media:content>"
    "<x:content>other</x:content>"
    "<media:content url='b.jpg'>second<media:content>nested</media:content></media:content>"
    "</rss>";

TEST(DomHelpersTest, ChildElementsMatchLocalNameAndNamespaceExactly) {
  DomDocumentPtr doc = DomDocument::ParseXml(kFeed, kFeedUrl, 0);
  ASSERT_TRUE(doc);
  DomNodePtr root = doc->GetDocumentElement();
  struct Case {
    const char16_t* uri;
    const char16_t* local;
    size_t count;
    // Null only where count is 0. That branch skips the text comparison, because comparing a
    // string with a null char pointer is undefined.
    const char* firstText;
  } cases[] = {
      {u"http://search.yahoo.com/mrss/", u"content", 2, "first"},
      {u"", u"content", 1, "plain"},
      {u"urn:x", u"content", 1, "other"},
      {u"urn:none", u"content", 0, nullptr},
      {u"http://search.yahoo.com/mrss/", u"Content", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.uri));
    DomNodeList list{nullptr};  // appended to, not cleared
    GetChildElements(root, c.uri, c.local, &list);
    // The extra one is the placeholder: two matches give size 3, none gives size 1.
    ASSERT_EQ(c.count + 1, list.size());
    DomNodePtr first = FindChildElement(root, c.uri, c.local);
    if (c.count == 0) {
      EXPECT_EQ(nullptr, first);
    } else {
      // Index 0 holds the placeholder, so the first match in document order is at index 1.
      EXPECT_EQ(list[1], first);
      EXPECT_EQ(c.firstText, U8(GetNodeText(first)));
    }
  }
  // This lookup takes the name as written, prefix included, and returns the first of the two
  // matching children.
  DomNodePtr prefixed = FindChildElementByName(root, u"media:content");
  ASSERT_TRUE(prefixed);
  EXPECT_EQ("a.jpg", U8(prefixed->GetAttribute(u"url")));
  EXPECT_EQ("plain", U8(GetNodeText(FindChildElementByName(root, u"content"))));
  EXPECT_EQ(nullptr, FindChildElement(nullptr, u"", u"content"));
}

// Names are compared in place for ASCII queries and by conversion otherwise;
// both must agree with the names read out, and reading into strings that
// held a longer or non-ASCII name before must leave nothing of it.
TEST(DomHelpersTest, ExpandedNamesReadAndCompared) {
  // A hex escape swallows every hex digit after it. The letters that follow here (t, l, m) are not
  // hex digits, so the literals need no splitting.
  DomDocumentPtr doc = DomDocument::ParseXml(
      "<r xmlns:m='http://search.yahoo.com/mrss/' xmlns:u='urn:\xC3\xA9t\xC3\xA9'>"
      "<m:thumbnail/><a/><u:b/><\xC3\xA9l\xC3\xA9ment/><m:a/></r>",
      kFeedUrl, 0);
  ASSERT_TRUE(doc);
  // Rows follow the order of the child elements, since the loop steps through both together. The
  // null check after the loop catches an element without a row.
  struct Case {
    const char16_t* uri;
    const char16_t* local;
  } cases[] = {
      {u"http://search.yahoo.com/mrss/", u"thumbnail"},
      {u"", u"a"},
      {u"urn:\u00e9t\u00e9", u"b"},
      {u"", u"\u00e9l\u00e9ment"},
      {u"http://search.yahoo.com/mrss/", u"a"},
  };
  string16 uri, local;
  std::string uri8 = "left over from before", local8 = "\xC3\xA9\xC3\xA9\xC3\xA9";
  DomNodePtr element = doc->GetDocumentElement()->GetFirstChildElement();
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.local));
    ASSERT_TRUE(element);
    element->GetExpandedName(&uri, &local);
    EXPECT_EQ(string16(c.uri), uri);
    EXPECT_EQ(string16(c.local), local);
    element->GetExpandedNameUtf8(&uri8, &local8);
    EXPECT_EQ(U8(c.uri), uri8);
    EXPECT_EQ(U8(c.local), local8);
    EXPECT_TRUE(element->HasExpandedName(c.uri, c.local));
    // Near misses: a prefix or an extension of either part.
    const string16 full_uri(c.uri);
    const string16 full_local(c.local);
    EXPECT_FALSE(element->HasExpandedName(full_uri + u"x", full_local));
    EXPECT_FALSE(element->HasExpandedName(full_uri, full_local + u"x"));
    // For the local name "a" this asks about an empty name, which must not match either.
    EXPECT_FALSE(element->HasExpandedName(full_uri, full_local.substr(1)));
    // An empty URI cannot be shortened: size() - 1 would wrap round, and substr would return the
    // same empty string, which does match.
    if (!full_uri.empty()) {
      EXPECT_FALSE(element->HasExpandedName(full_uri.substr(0, full_uri.size() - 1), full_local));
      EXPECT_FALSE(element->HasExpandedName(u"", full_local));
    } else {
      EXPECT_FALSE(element->HasExpandedName(u"urn:x", full_local));
    }
    element = element->GetNextSiblingElement();
  }
  EXPECT_EQ(nullptr, element);
}

// Several attributes read in one visit give what reading each one does: the
// first attribute of a name whatever its namespace, values with references
// expanded, absent names empty, and defaults a DTD adds.
TEST(DomHelpersTest, AttributesReadTogetherAsOneByOne) {
  // Both bodies are the same; only the second document declares a default for flex. The first
  // element writes flex='' itself, so an empty value that is present is tested beside an absent
  // one.
  const char* const documents[] = {
      "<r xmlns:v='urn:v'><e id='a' v:style='x' style='y&amp;z' flex=''/><e/>"
      "<e style='s' id='\xC3\xA9'/></r>",
      "<!DOCTYPE r [<!ATTLIST e flex CDATA '3'>]>"
      "<r xmlns:v='urn:v'><e id='a' v:style='x' style='y&amp;z' flex=''/><e/>"
      "<e style='s' id='\xC3\xA9'/></r>",
  };
  const std::string_view names[] = {"flex", "style", "missing", "id", "v:style"};
  constexpr size_t kCount = std::size(names);
  for (const char* text : documents) {
    SCOPED_TRACE(text);
    DomDocumentPtr doc = DomDocument::ParseXml(text, kFeedUrl, 0);
    ASSERT_TRUE(doc);
    for (DomNodePtr element = doc->GetDocumentElement()->GetFirstChildElement(); element;
         element = element->GetNextSiblingElement()) {
      // Keep one "stale" per name. If names grows and this list does not, the extra slots start
      // empty and no longer show that absent names are cleared.
      std::string values[kCount] = {"stale", "stale", "stale", "stale", "stale"};
      // Bit i of the result stands for names[i], so the order of names matters. An element with
      // only style (1) and id (3) gives 2 + 8 = 10.
      const uint32_t found = element->GetAttributesUtf8(names, kCount, values);
      for (size_t i = 0; i < kCount; ++i) {
        SCOPED_TRACE(names[i]);
        std::string one;
        EXPECT_EQ(element->GetAttributeUtf8(names[i], &one), (found >> i & 1) != 0);
        EXPECT_EQ(values[i], one);
      }
    }
  }
}

TEST(DomHelpersTest, NodeTextVersusHtmlText) {
  DomDocumentPtr doc = DomDocument::ParseXml(
      "<r><a>1 &lt; 2</a><b>caf&amp;eacute;</b><c>x &amp;lt; y</c></r>", kFeedUrl, 0);
  ASSERT_TRUE(doc);
  DomNodePtr root = doc->GetDocumentElement();
  DomNodePtr a = FindChildElementByName(root, u"a");
  DomNodePtr b = FindChildElementByName(root, u"b");
  DomNodePtr c = FindChildElementByName(root, u"c");
  EXPECT_EQ("1 < 2", U8(GetNodeText(a)));
  // Parsing turns &amp;eacute; into the text &eacute;. Reading it as plain text leaves that alone;
  // reading it as HTML text resolves it to one character.
  EXPECT_EQ("caf&eacute;", U8(GetNodeText(b)));
  EXPECT_EQ(u"caf\u00e9", GetNodeHtmlText(b));
  // Parsing leaves "x &lt; y", and GetNodeText resolves the remaining &lt; as well, though it kept
  // &eacute; above.
  EXPECT_EQ("x < y", U8(GetNodeText(c)));
  EXPECT_TRUE(GetNodeText(nullptr).empty());
}

}  // namespace
}  // namespace tesselo
