// What the page handlers need of a page's DOM, on the libxml2 stand-in.
#include <gtest/gtest.h>

#include <string>

#include "core/foundation/dom_document.h"
#include "core/foundation/dom_node.h"
#include "core/foundation/variant.h"
#include "support/utf_text.h"
#include "support/vendor_hosts.h"

namespace tesselo {
namespace {

// Not a vendor's address: whether a script may be added depends on the script's URL, not on the
// page's.
constexpr char16_t kPageUrl[] = u"https://www.example.com/";

// The first element with this tag in the list the document gives, or null when there is none.
DomNodePtr First(const DomDocumentPtr& document, const string16& tag) {
  DomNodeList list;
  document->GetElementsByTagName(tag, &list);
  return list.empty() ? nullptr : list.front();
}

TEST(PageDom, InjectScriptAppendsToTheFirstHead) {
  testing_support::ScopedVendorHosts vendor_hosts;
  DomDocumentPtr page = DomDocument::ParseHtml(
      "<html><head><title>t</title></head><body><p>x</p></body></html>", kPageUrl, 0);
  DomNodePtr script = page->InjectScript(u"https://scripts.vistrama.com/a.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->GetParentElement()->GetNodeName(), u"head");
  EXPECT_EQ(script->GetAttribute(u"src"), u"https://scripts.vistrama.com/a.js");
  EXPECT_EQ(script->GetAttribute(u"type"), u"text/javascript");
  // The script must come after the title that was already in the head, so it is appended and not
  // put in front.
  EXPECT_EQ(First(page, u"head")->GetLastChildElement()->GetNodeName(), u"script");

  // An empty document has no head to append to, so even a URL accepted above gives null.
  DomDocumentPtr headless = DomDocument::CreateEmpty();
  EXPECT_EQ(headless->InjectScript(u"https://scripts.vistrama.com/a.js"), nullptr);
}

TEST(PageDom, InjectScriptTakesOnlyTrustedUrls) {
  testing_support::ScopedVendorHosts vendor_hosts;
  const char16_t* const refused[] = {
      u"http://scripts.vistrama.com/a.js",            // not https
      u"https://scripts.vistrama.com.evil.net/a.js",  // a look-alike host
      u"https://evilvistrama.com/a.js",
      u"https://scripts.example.com/a.js",
      u"https://localhost/a.js",  // the local machine is not asked for
      u"javascript:alert(1)",
      u"",
  };
  for (const char16_t* url : refused) {
    SCOPED_TRACE(testing_support::U8(url));
    // Each URL gets a new page with a head, so a null result can come from the URL alone and no
    // script is left over from the round before.
    DomDocumentPtr page = DomDocument::ParseHtml(
        "<html><head><title>t</title></head><body></body></html>", kPageUrl, 0);
    EXPECT_EQ(page->InjectScript(url), nullptr);
    // Null by itself would not show that the page is unchanged, so the scripts are looked up as
    // well.
    DomNodeList scripts;
    page->GetElementsByTagName(u"script", &scripts);
    EXPECT_TRUE(scripts.empty()) << "nothing added";
  }
  // The counterpart to the refusals: on the same kind of page, https and a subdomain of the
  // vendor's host are enough.
  DomDocumentPtr page =
      DomDocument::ParseHtml("<html><head></head><body></body></html>", kPageUrl, 0);
  EXPECT_TRUE(page->InjectScript(u"https://www.vistrama.com/s.js"));
}

TEST(PageDom, InjectScriptWithoutAHeadAddsNothing) {
  testing_support::ScopedVendorHosts vendor_hosts;
  // libxml2's HTML parser makes no head of its own for a page without one.
  DomDocumentPtr page = DomDocument::ParseHtml("<html><body><p>x</p></body></html>", kPageUrl, 0);
  ASSERT_TRUE(page);
  DomNodeList heads;
  page->GetElementsByTagName(u"head", &heads);
  // The rest of the test means something only if the parser really made no head, so this is fatal.
  ASSERT_TRUE(heads.empty());
  EXPECT_EQ(page->InjectScript(u"https://scripts.vistrama.com/a.js"), nullptr);
  DomNodeList scripts;
  page->GetElementsByTagName(u"script", &scripts);
  EXPECT_TRUE(scripts.empty());
}

// The position is the left or top attribute, less the scroll position, plus the node's screen
// offset. For the second row that is 30 - 0 + 200 = 230 and 250 - 100 + 10 = 160. Width and height
// are not affected by either.
TEST(PageDom, BoundingRectIsRelativeToTheScrolledPagePlusTheScreenOffset) {
  DomDocumentPtr page = DomDocument::ParseHtml(
      "<html><body>"
      "<img id='a' left='30' top='250' width='120' height='80'>"
      "<img id='b' left='-5.5' top='40'>"
      "<img id='c' left='x' top='inf' width='10' height='10'>"
      "</body></html>",
      kPageUrl, 0);
  ASSERT_TRUE(page);
  page->SetScrollPosition(0, 100);
  struct Case {
    const char16_t* id;
    float offset_x, offset_y;
    DomRect expected;
  };
  // In the last row "x" and "inf" both read as 0, which leaves 0 - 0 + 1 = 1 and 0 - 100 + 1 =
  // -99. The readable width and height of the same element are still used.
  const Case cases[] = {
      // Document top 250, scrolled by 100: 150 in the visible area.
      {u"a", 0, 0, {30, 150, 120, 80}},
      {u"a", 200, 10, {230, 160, 120, 80}},
      {u"b", 0, 0, {-5.5f, -60, 0, 0}},  // above the visible area
      {u"c", 1, 1, {1, -99, 10, 10}},    // unreadable positions read as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset_x << "," << c.offset_y);
    DomNodePtr node = page->GetElementById(c.id);
    ASSERT_TRUE(node);
    node->SetScreenOffset(c.offset_x, c.offset_y);
    const DomRect box = node->GetBoundingRect();
    EXPECT_EQ(box.x, c.expected.x);
    EXPECT_EQ(box.y, c.expected.y);
    EXPECT_EQ(box.width, c.expected.width);
    EXPECT_EQ(box.height, c.expected.height);
  }
  // The offset belongs to the node, the scroll to the document.
  DomNodePtr a = page->GetElementById(u"a");
  a->SetScreenOffset(7, 7);
  // Set after the node's offset and still counted: the box is worked out at each call, not stored.
  // The new position replaces the old one, so nothing is taken from the top any more and y is 250
  // + 7 = 257.
  page->SetScrollPosition(20, 0);
  EXPECT_EQ(a->GetBoundingRect().x, 30 - 20 + 7);
  EXPECT_EQ(a->GetBoundingRect().y, 250 + 7);
  // A node of the base class has no position of its own, and its box ignores the offset.
  DomNode plain;
  plain.SetScreenOffset(5, 5);
  EXPECT_EQ(plain.GetBoundingRect().x, 0);
}

// The fraction in 80.5 is kept. A negative width, an unreadable height and missing attributes all
// give 0, so a box never gets a negative size.
TEST(PageDom, BoundingRectReadsTheSizeAttributes) {
  DomDocumentPtr page = DomDocument::ParseHtml(
      "<html><body><img width='120' height='80.5'><img width='-3' height='x'><img>"
      "</body></html>",
      kPageUrl, 0);
  DomNodeList images;
  page->GetElementsByTagName(u"img", &images);
  // Fatal, because the loop takes its expected sizes by the same index.
  ASSERT_EQ(images.size(), 3u);
  struct Case {
    float width, height;
  };
  const Case cases[] = {{120, 80.5f}, {0, 0}, {0, 0}};
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(i);
    const DomRect box = images[i]->GetBoundingRect();
    EXPECT_EQ(box.x, 0);
    EXPECT_EQ(box.y, 0);
    EXPECT_EQ(box.width, cases[i].width);
    EXPECT_EQ(box.height, cases[i].height);
  }
}

// The value held in first is what keeps the identity alive while the list of nodes is dropped and
// looked up again.
TEST(PageDom, ANodesScriptValueIsTheSameWhileHeld) {
  DomDocumentPtr page = DomDocument::ParseHtml("<html><body><img><img></body></html>", kPageUrl, 0);
  DomNodeList images;
  page->GetElementsByTagName(u"img", &images);
  ASSERT_EQ(images.size(), 2u);
  VariantPtr first = images[0]->ToVariant();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetType(), Variant::kTypeDomNode);
  images.clear();
  // A new lookup of the same element gives a value equal to the held one.
  page->GetElementsByTagName(u"img", &images);
  EXPECT_TRUE(VariantEquals(images[0]->ToVariant(), first));
  // The two images have the same tag and no attributes, yet their values differ: equality follows
  // the element, not its content.
  EXPECT_FALSE(VariantEquals(images[1]->ToVariant(), first));
  // The base DOM has no script side.
  DomNode plain;
  EXPECT_EQ(plain.ToVariant(), nullptr);
  EXPECT_EQ(plain.GetBoundingRect().width, 0);
}

}  // namespace
}  // namespace tesselo
