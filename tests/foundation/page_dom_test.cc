// What the page handlers need of a page's DOM, on the libxml2 stand-in.
#include <gtest/gtest.h>

#include <string>

#include "core/foundation/dom_document.h"
#include "core/foundation/dom_node.h"
#include "core/foundation/variant.h"

namespace tesselo {
namespace {

constexpr char16_t kPageUrl[] = u"https://www.example.com/";

DomNodePtr First(const DomDocumentPtr& document, const string16& tag) {
  DomNodeList list;
  document->GetElementsByTagName(tag, &list);
  return list.empty() ? nullptr : list.front();
}

TEST(PageDom, InjectScriptAppendsToTheFirstHead) {
  DomDocumentPtr page = DomDocument::ParseHtml(
      "<html><head><title>t</title></head><body><p>x</p></body></html>", kPageUrl, 0);
  DomNodePtr script = page->InjectScript(u"https://scripts.vistrama.com/a.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->GetParentElement()->GetNodeName(), u"head");
  EXPECT_EQ(script->GetAttribute(u"src"), u"https://scripts.vistrama.com/a.js");
  EXPECT_EQ(script->GetAttribute(u"type"), u"text/javascript");
  EXPECT_EQ(First(page, u"head")->GetLastChildElement()->GetNodeName(), u"script");

  DomDocumentPtr headless = DomDocument::CreateEmpty();
  EXPECT_EQ(headless->InjectScript(u"https://scripts.vistrama.com/a.js"), nullptr);
}

TEST(PageDom, BoundingRectReadsTheSizeAttributes) {
  DomDocumentPtr page = DomDocument::ParseHtml(
      "<html><body><img width='120' height='80.5'><img width='-3' height='x'><img>"
      "</body></html>",
      kPageUrl, 0);
  DomNodeList images;
  page->GetElementsByTagName(u"img", &images);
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
  EXPECT_FALSE(VariantEquals(images[1]->ToVariant(), first));
  // The base DOM has no script side.
  DomNode plain;
  EXPECT_EQ(plain.ToVariant(), nullptr);
  EXPECT_EQ(plain.GetBoundingRect().width, 0);
}

}  // namespace
}  // namespace tesselo
