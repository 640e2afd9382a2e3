// DomDocument::ParseXml with a DomStreamReader: the followed elements'
// children come out whole, in order, while the rest is still being read, and
// what the reader removes is gone from the document it gets back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/foundation/dom_document.h"
#include "core/foundation/utf.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

using testing_support::U8;

// Follows the elements named `follow` and records each child handed out as
// markup; removes it when `remove` is set. Also notes how many element
// children the parent held at each hand-out, the one handed out included.
class RecordingReader : public DomStreamReader {
 public:
  RecordingReader(std::string follow, bool remove) : follow_(std::move(follow)), remove_(remove) {}

  void OnStart() override {
    ++starts;
    children.clear();
  }
  bool Follow(const DomNodePtr& element, int depth) override {
    asked.push_back(U8(element->GetLocalName()) + "@" + std::to_string(depth));
    return U8(element->GetLocalName()) == follow_;
  }
  void OnChild(const DomNodePtr& parent, const DomNodePtr& child) override {
    children.push_back(U8(child->ToXml()));
    int held = 0;
    for (DomNodePtr node = parent->GetFirstChildElement(); node;
         node = node->GetNextSiblingElement()) {
      ++held;
    }
    mostHeld = std::max(mostHeld, held);
    if (remove_) parent->RemoveChild(child);
  }

  int starts = 0;
  std::vector<std::string> asked;
  std::vector<std::string> children;
  int mostHeld = 0;

 private:
  const std::string follow_;
  const bool remove_;
};

// The markup of each child element of the first `name` element, from a
// whole parse.
std::vector<std::string> WholeChildren(const std::string& xml, const std::string& name) {
  DomDocumentPtr document = DomDocument::ParseXml(xml, u"", DomDocument::kKeepBlanks);
  std::vector<std::string> out;
  if (!document) return out;
  DomNodeList found;
  document->GetElementsByTagName(Utf8ToUtf16(name), &found);
  DomNodePtr parent = found.empty() ? document->GetDocumentElement() : found.front();
  for (DomNodePtr node = parent->GetFirstChildElement(); node;
       node = node->GetNextSiblingElement()) {
    out.push_back(U8(node->ToXml()));
  }
  return out;
}

// Long enough for many chunks of input: items with text, attributes, a
// namespace declared above them and nested elements.
std::string LongFeed(int items) {
  std::string xml =
      "<?xml version='1.0'?>\n<rss xmlns:m='urn:m'>\n <channel>\n  <title>T</title>\n";
  for (int i = 0; i < items; ++i) {
    const std::string n = std::to_string(i);
    xml += "  <item id='" + n + "'><title>Item " + n + " &amp; more</title><m:thumbnail url='u" +
           n + "'/><![CDATA[raw " + n + "]]></item>\n";
  }
  xml += "  <link>after</link>\n </channel>\n</rss>\n";
  return xml;
}

TEST(DomStreamReaderTest, ChildrenComeOutWholeInOrderWhileTheRestIsRead) {
  const std::string xml = LongFeed(3000);
  RecordingReader reader("channel", true);
  DomDocumentPtr document =
      DomDocument::ParseXml(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), u"",
                            DomDocument::kKeepBlanks, {}, &reader);
  ASSERT_TRUE(document);
  EXPECT_EQ(1, reader.starts);
  // The root is asked, then its children; the channel is followed.
  ASSERT_FALSE(reader.asked.empty());
  EXPECT_EQ("rss@0", reader.asked.front());
  EXPECT_EQ((std::vector<std::string>{"rss@0", "channel@1"}), reader.asked);
  // Each child as a whole parse has it, namespaces from above included.
  EXPECT_EQ(WholeChildren(xml, "channel"), reader.children);
  ASSERT_EQ(3002u, reader.children.size());
  EXPECT_NE(std::string::npos, reader.children[1].find("xmlns:m=\"urn:m\""));
  // Removed as they came: the channel never held more than a few at once.
  EXPECT_LT(reader.mostHeld, 100);
  // The document lacks what the reader removed.
  DomNodeList left;
  document->GetElementsByTagName(u"item", &left);
  EXPECT_TRUE(left.empty());
  EXPECT_NE(std::string::npos, U8(document->ToXml()).find("<channel>"));
}

TEST(DomStreamReaderTest, FollowingTheRootHandsOutItsChildren) {
  const std::string xml = "<feed><entry>a</entry><entry>b</entry><x/></feed>";
  RecordingReader reader("feed", false);
  DomDocumentPtr document = DomDocument::ParseXml(reinterpret_cast<const uint8_t*>(xml.data()),
                                                  xml.size(), u"", 0, {}, &reader);
  ASSERT_TRUE(document);
  // A followed root's children are not asked about.
  EXPECT_EQ(std::vector<std::string>{"feed@0"}, reader.asked);
  EXPECT_EQ((std::vector<std::string>{"<entry>a</entry>", "<entry>b</entry>", "<x/>"}),
            reader.children);
  // Nothing removed: the document is whole.
  EXPECT_EQ(WholeChildren(xml, "feed").size(), 3u);
  DomNodeList entries;
  document->GetElementsByTagName(u"entry", &entries);
  EXPECT_EQ(2u, entries.size());
}

TEST(DomStreamReaderTest, DocumentsWithADtdAreHandedOutOnceParsed) {
  // Entity references are dealt with once the whole document is read, so the
  // reader sees what ParseXml gives back.
  std::string xml = "<!DOCTYPE r [<!ENTITY e 'ee'>]><r><c>";
  for (int i = 0; i < 600; ++i) xml += "<i>&e;" + std::to_string(i) + "</i>";
  xml += "</c></r>";
  RecordingReader reader("c", true);
  DomDocumentPtr document = DomDocument::ParseXml(reinterpret_cast<const uint8_t*>(xml.data()),
                                                  xml.size(), u"", 0, {}, &reader);
  ASSERT_TRUE(document);
  EXPECT_EQ(WholeChildren(xml, "c"), reader.children);
  EXPECT_EQ("<i>ee0</i>", reader.children.front());
  // All were there when the first came out.
  EXPECT_EQ(600, reader.mostHeld);
}

TEST(DomStreamReaderTest, IllFormedEndGivesNullAfterWhatWasHandedOut) {
  // The caller learns only at the end that the document is no good.
  std::string xml = LongFeed(2000);
  xml.resize(xml.size() - 8);
  RecordingReader reader("channel", true);
  EXPECT_FALSE(DomDocument::ParseXml(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), u"",
                                     0, {}, &reader));
  EXPECT_FALSE(reader.children.empty());
}

TEST(DomStreamReaderTest, ASecondDecodingStartsTheReaderOver) {
  // Unlabelled bytes that are not UTF-8 are read again as windows-1252.
  std::string xml = LongFeed(500);
  xml.insert(xml.find("Item 499"), "caf\xE9 ");
  RecordingReader reader("channel", true);
  DomDocumentPtr document = DomDocument::ParseXml(
      reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), u"",
      DomDocument::kKeepBlanks | DomDocument::kWindows1252Fallback, {}, &reader);
  ASSERT_TRUE(document);
  EXPECT_EQ(2, reader.starts);
  ASSERT_EQ(502u, reader.children.size());
  EXPECT_NE(std::string::npos, reader.children[500].find(U8(u"caf\u00e9 Item 499")));
}

}  // namespace
}  // namespace tesselo
