/*
 * Checks that messages survive the trip from server XML into fields, back out as request XML, and
 * through an archive. Message covers the receiving side and MessageSend the outgoing one; both are
 * filled either from a parsed element or by setting fields directly. The send tests write an
 * object, look at the result and load it into a fresh object, so a mismatch between writing and
 * reading shows up as a lost or changed field.
 */
#include "core/store/message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/store_test_support.h"

namespace tesselo {
namespace {

TEST(MessageTest, ServerXmlReadsEveryField) {
  DomNodePtr element = ParseElement(
      "<Message><Id>1</Id><Revision>2</Revision><Body>Hi &amp; bye</Body><ThreadId>3</ThreadId>"
      "<ParentId>4</ParentId><RecipientId>5</RecipientId><RecipientId>6</RecipientId>"
      "<AttachmentId>7</AttachmentId><Status>Read</Status><Timestamp>1234567890123</Timestamp>"
      "<SenderId>8</SenderId><SenderLocalId>9</SenderLocalId></Message>");
  ASSERT_NE(nullptr, element);
  Message message;
  SerializableFromXml(message, element);
  EXPECT_EQ(u"Hi & bye", message.body_);
  EXPECT_EQ(3u, message.threadId_);
  EXPECT_EQ(4u, message.parentId_);
  // Repeated elements add up in document order: two RecipientId elements give {5, 6}.
  EXPECT_EQ((std::vector<uint64_t>{5, 6}), message.recipientId_);
  EXPECT_EQ((std::vector<uint64_t>{7}), message.attachmentId_);
  EXPECT_EQ(u"Read", message.status_);
  // The value needs more than 32 bits, so a narrower parse would fail here.
  EXPECT_EQ(1234567890123u, message.timestamp_);
  EXPECT_EQ(8u, message.senderId_);
  // The XML carries 9, yet the field stays 0: a local id is not taken from the server's element.
  EXPECT_EQ(0u, message.senderLocalId_);
  EXPECT_TRUE(message.IsValid());

  // A message nobody filled in already has a status, and that default is written to the archive
  // too.
  Message fresh;
  EXPECT_EQ(u"Unread", fresh.status_);
  Archive archive(true);
  StoreToArchive(fresh, archive);
  EXPECT_EQ(u"Message", archive.GetName());
  EXPECT_EQ((std::vector<string16>{u"Unread"}), TextsOf(archive, u"Status"));
}

TEST(MessageTest, Validity) {
  struct Case {
    const char* name;
    uint64_t id, thread, timestamp, sender;
    std::vector<uint64_t> recipients;
    bool message_valid;
    bool send_valid;
  };
  // Each row after the first blanks one field of the complete one. A missing time stamp or sender
  // invalidates only Message; a missing id, thread or recipient invalidates both types.
  const Case cases[] = {
      {"complete", 1, 2, 3, 4, {5}, true, true},    {"no time stamp", 1, 2, 0, 4, {5}, false, true},
      {"no sender", 1, 2, 3, 0, {5}, false, true},  {"no id", 0, 2, 3, 4, {5}, false, false},
      {"no thread", 1, 0, 3, 4, {5}, false, false}, {"no recipient", 1, 2, 3, 4, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Message message;
    message.set_id(c.id);
    message.threadId_ = c.thread;
    message.timestamp_ = c.timestamp;
    message.senderId_ = c.sender;
    message.recipientId_ = c.recipients;
    EXPECT_EQ(c.message_valid, message.IsValid());
    MessageSend send;
    send.set_id(c.id);
    send.threadId_ = c.thread;
    send.recipientId_ = c.recipients;
    EXPECT_EQ(c.send_valid, send.IsValid());
  }
}

TEST(MessageSendTest, RoutesAreWrittenAsTextAndReadBack) {
  MessageSend send;
  send.body_ = u"Look";
  send.recipientId_ = {12};
  send.routes_.emplace_back(kEmailRouteKind, u"ann@x.org");
  // A pending route stays out of routes_ and out of the XML, so the loaded object has one route
  // and nothing pending.
  send.AddPendingRoute(EmailRoute(string16(u"bob@y.org")));
  ASSERT_EQ(1u, send.pendingRoutes_.size());

  const std::string xml = ToUtf8(SerializableToXml(send, 0));
  EXPECT_NE(std::string::npos, xml.find("\t<Route>Email:ann@x.org</Route>\n")) << xml;
  EXPECT_EQ(std::string::npos, xml.find("bob@y.org")) << xml;
  // Position 0 means the root element is Message, although the type is MessageSend.
  EXPECT_EQ(0u, xml.find("<Message>\n")) << xml;

  DomNodePtr element = ParseElement(xml);
  ASSERT_NE(nullptr, element);
  MessageSend loaded;
  SerializableFromXml(loaded, element);
  ASSERT_EQ(1u, loaded.routes_.size());
  // The route text keeps its kind prefix; EmailRoute strips it to give the bare address.
  EXPECT_EQ(u"Email:ann@x.org", loaded.routes_[0].text());
  EXPECT_EQ(u"ann@x.org", EmailRoute(loaded.routes_[0]).address());
  EXPECT_EQ(u"Look", loaded.body_);
  EXPECT_EQ((std::vector<uint64_t>{12}), loaded.recipientId_);
  EXPECT_TRUE(loaded.pendingRoutes_.empty());
}

TEST(MessageSendTest, AttachmentsAreSentInFull) {
  Attachment known;
  known.item_->guid_ = u"g";
  known.item_->contents_.resize(1);
  known.item_->contents_[0].url = u"http://x/a.jpg";
  MessageSend send;
  send.attachmentId_ = {1};
  // The ids are appended after the existing 1, while the attachment itself goes to attachments_,
  // sharing its item.
  send.AddAttachments({known}, {2, 3});
  EXPECT_EQ((std::vector<uint64_t>{1, 2, 3}), send.attachmentId_);
  ASSERT_EQ(1u, send.attachments_.size());
  EXPECT_EQ(known.item_, send.attachments_[0].item_);

  const std::string xml = ToUtf8(SerializableToXml(send, 0));
  // The height was never set here and is written as -1.
  EXPECT_NE(std::string::npos,
            xml.find("\t<Attachment>\n\t\t<ContentId>g</ContentId>\n\t\t<Height>-1</Height>\n"))
      << xml;

  Archive archive = StoreAndTurn(send);
  MessageSend loaded;
  LoadFromArchive(loaded, archive);
  ASSERT_EQ(1u, loaded.attachments_.size());
  EXPECT_EQ(u"g", loaded.attachments_[0].item_->guid_);
  ASSERT_EQ(1u, loaded.attachments_[0].item_->contents_.size());
  EXPECT_EQ(u"http://x/a.jpg", loaded.attachments_[0].item_->contents_[0].url);
}

}  // namespace
}  // namespace tesselo
