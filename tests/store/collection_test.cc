/*
 * Checks how a Collection carries its nested records and id lists through three paths: written as
 * XML text, stored in an archive and loaded back, and read from received XML. The first test
 * compares the exact text, then parses it again to show that nothing was lost. The second fills
 * one Collection, sends it through the archive, and then reads a separate hand-written element,
 * because the two readers treat zero ids and nested records differently.
 */
#include "core/store/collection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/store_test_support.h"

namespace tesselo {
namespace {

TEST(CollectionTest, EditRecordNestsItsAttachmentOneLevelDeeper) {
  Collection edit;
  edit.set_local_id(20001);
  edit.set_id(7);
  Attachment attachment;
  attachment.set_local_id(20002);
  attachment.item_->title_ = u"Sun & <sea>";
  attachment.item_->guid_ = u"g1";
  edit.AppendAttachments({attachment}, {});

  // The expected text has elements in name order, not in the order they were set, and omits fields
  // left unset, such as the revision.
  const std::string xml = ToUtf8(SerializableToXml(edit, 0));
  EXPECT_EQ(
      "<Collection>\n"
      "\t<Attachment>\n"
      "\t\t<ContentId>g1</ContentId>\n"
      "\t\t<LocalId>20002</LocalId>\n"
      "\t\t<Title>Sun &amp; &lt;sea&gt;</Title>\n"
      "\t</Attachment>\n"
      "\t<Id>7</Id>\n"
      "\t<LocalId>20001</LocalId>\n"
      "</Collection>\n",
      xml);

  DomNodePtr root = ParseElement(xml);
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(u"Collection", root->GetNodeName());
  DomNodePtr nested = FindChildElementByName(root, u"Attachment");
  ASSERT_NE(nullptr, nested);
  // Parsing undoes the escaping, so the title equals the original again.
  EXPECT_EQ(u"Sun & <sea>", GetNodeText(FindChildElementByName(nested, u"Title")));
}

TEST(CollectionTest, FieldsRoundTripAndIdListsKeepUnreadableEntries) {
  Collection collection;
  collection.access_ = u"Private";
  collection.attachmentIds_ = {4, 0, 9};
  collection.deletedAttachmentIds_ = {5};
  collection.feedIds_ = {6};
  collection.deletedFeedIds_ = {8};
  Feed feed;
  feed.weblink_ = u"http://x/";
  Attachment attachment;
  attachment.item_->link_ = u"http://x/item";
  collection.AppendFeeds({feed}, {11});
  // The same attachment is passed twice and both copies are kept; the id 12 goes after the ids
  // already in the list.
  collection.AppendAttachments({attachment, attachment}, {12});
  EXPECT_EQ((std::vector<uint64_t>{6, 11}), collection.feedIds_);
  EXPECT_EQ((std::vector<uint64_t>{4, 0, 9, 12}), collection.attachmentIds_);
  // Appended copies share their item.
  EXPECT_EQ(attachment.item_, collection.attachments_[1].item_);

  Archive archive = StoreAndTurn(collection);
  // The zero id is not written, so {4, 0, 9, 12} comes back as {4, 9, 12}.
  EXPECT_EQ((std::vector<string16>{u"4", u"9", u"12"}), TextsOf(archive, u"AttachmentId"));
  Collection loaded;
  LoadFromArchive(loaded, archive);
  EXPECT_EQ(u"Private", loaded.access_);
  EXPECT_EQ((std::vector<uint64_t>{4, 9, 12}), loaded.attachmentIds_);
  EXPECT_EQ((std::vector<uint64_t>{5}), loaded.deletedAttachmentIds_);
  EXPECT_EQ((std::vector<uint64_t>{6, 11}), loaded.feedIds_);
  EXPECT_EQ((std::vector<uint64_t>{8}), loaded.deletedFeedIds_);
  ASSERT_EQ(1u, loaded.feeds_.size());
  EXPECT_EQ(u"http://x/", loaded.feeds_[0].weblink_);
  ASSERT_EQ(2u, loaded.attachments_.size());
  EXPECT_EQ(u"http://x/item", loaded.attachments_[1].item_->link_);

  DomNodePtr element = ParseElement(
      "<Collection><Id>3</Id><Revision>2</Revision><AttachmentId>4</AttachmentId>"
      "<AttachmentId>x</AttachmentId><AttachmentId>-1</AttachmentId>"
      "<FeedId>99999999999999999999</FeedId>"
      "<Attachment><Id>5</Id><Title>t</Title></Attachment></Collection>");
  ASSERT_NE(nullptr, element);
  Collection received;
  SerializableFromXml(received, element);
  // Unlike the archive, XML keeps a place for each bad id: "x" and "-1" both become 0.
  EXPECT_EQ((std::vector<uint64_t>{4, 0, 0}), received.attachmentIds_);
  // The number exceeds the uint64_t maximum, 18446744073709551615, and also reads as 0.
  EXPECT_EQ((std::vector<uint64_t>{0}), received.feedIds_);
  // Records nested in XML arrive as text: no attachment is read.
  EXPECT_TRUE(received.attachments_.empty());
  EXPECT_TRUE(received.IsValid());
}

}  // namespace
}  // namespace tesselo
