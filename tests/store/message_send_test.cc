// Sending messages against the loopback account server: what a prepared
// message carries on the wire, which messages make no request, and the sent
// message coming back to its sender and its recipient through the poll.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/store/attachment.h"
#include "core/store/contact.h"
#include "core/store/message.h"
#include "store/server_session_test_support.h"

namespace tesselo {
namespace {

constexpr uint64_t kCarol = 77;  // a contact who is no user of the server

class MessageSendingTest : public ServerSessionTest {
 public:
  void SetUp() override {
    ServerSessionTest::SetUp();
    server_.AddContact(alice_, bob_, "Bob", "bob@example.com");
    server_.AddContact(alice_, kCarol, "Carol", "carol@x.org");
    server_.AddContact(bob_, alice_, "Alice", "alice@example.com");
  }

  static uint64_t Local(uint64_t contact_id) {
    return ContactManager::Instance()->GetLocalId(contact_id);
  }

  // The DsObjects part of each Messages/Send request's document.
  std::vector<std::string> SendPayloads() {
    std::vector<std::string> payloads;
    for (const std::string& xml : Sent("Messages/Send/")) {
      const size_t open = xml.find("<DsObjects>");
      const size_t close = xml.rfind("</DsObjects>");
      if (open == std::string::npos || close == std::string::npos) continue;
      payloads.push_back(xml.substr(open, close + 12 - open));
    }
    return payloads;
  }
};

TEST_F(MessageSendingTest, PreparedMessageOnTheWire) {
  LogIn(u"alice@example.com", u"secret");
  ASSERT_NE(0u, Local(bob_));
  ASSERT_NE(0u, Local(kCarol));
  AttachmentManager::Instance()->ApplyServerObjects({MakeAttachment(601, u"known")}, false);
  const uint64_t known_local = AttachmentManager::Instance()->GetLocalId(601);
  Attachment known(*AttachmentManager::Instance()->Get(known_local));
  Attachment fresh;
  fresh.item_->guid_ = u"fresh";

  MessageSend send;
  send.body_ = u"Look & see <this>";
  send.recipientId_ = {Local(bob_)};
  // No contact has it: an "Email:" route. Carol's: her server id.
  send.AddPendingRoute(EmailRoute(string16(u"  New@Example.ORG ")));
  send.AddPendingRoute(EmailRoute(string16(u"carol@x.org")));
  // Typed text that is no address goes nowhere.
  send.AddPendingRoute(EmailRoute(string16(u"Robert'); DROP TABLE")));
  send.AddAttachments({known, fresh}, {});
  const MessageSend before = send;
  EXPECT_TRUE(send.Send());
  Settle();

  // The panel's message is not changed.
  EXPECT_EQ(before.recipientId_, send.recipientId_);
  EXPECT_EQ(3u, send.pendingRoutes_.size());
  EXPECT_TRUE(send.routes_.empty());
  EXPECT_EQ(2u, send.attachments_.size());
  EXPECT_TRUE(send.attachmentId_.empty());

  // Recipients by server id, the new address as a route, the known item by
  // its id only and the fresh one in full.
  const std::string local = std::to_string(send.local_id());
  const std::string fresh_local = std::to_string(fresh.local_id());
  // The archive writes its tags in name order.
  const std::string expected =
      "<DsObjects>\n"
      "\t\t\t<Message>\n"
      "\t\t\t\t<Attachment>\n"
      "\t\t\t\t\t<ContentId>fresh</ContentId>\n"
      "\t\t\t\t\t<LocalId>" +
      fresh_local +
      "</LocalId>\n"
      "\t\t\t\t</Attachment>\n"
      "\t\t\t\t<AttachmentId>601</AttachmentId>\n"
      "\t\t\t\t<Body>Look &amp; see &lt;this&gt;</Body>\n"
      "\t\t\t\t<LocalId>" +
      local +
      "</LocalId>\n"
      "\t\t\t\t<RecipientId>" +
      std::to_string(bob_) +
      "</RecipientId>\n"
      "\t\t\t\t<RecipientId>77</RecipientId>\n"
      "\t\t\t\t<Route>Email:new@example.org</Route>\n"
      "\t\t\t</Message>\n"
      "\t\t</DsObjects>";
  EXPECT_EQ(std::vector<std::string>{expected}, SendPayloads());
}

TEST_F(MessageSendingTest, KnownAttachmentsOnlyGoByServerId) {
  LogIn(u"alice@example.com", u"secret");
  AttachmentManager* attachments = AttachmentManager::Instance();
  attachments->ApplyServerObjects({MakeAttachment(601), MakeAttachment(602)}, false);
  MessageSend send;
  send.recipientId_ = {Local(bob_)};
  send.AddAttachments({*attachments->Get(attachments->GetLocalId(602))},
                      {attachments->GetLocalId(601)});
  EXPECT_TRUE(send.Send());
  Settle();
  const std::vector<std::string> payloads = SendPayloads();
  ASSERT_EQ(1u, payloads.size());
  EXPECT_EQ(std::string::npos, payloads[0].find("<Attachment>")) << payloads[0];
  EXPECT_EQ((std::vector<std::string>{"601", "602"}),
            AccountServer::Elements(payloads[0], "AttachmentId"));
}

TEST_F(MessageSendingTest, MessagesWithoutRecipientsMakeNoRequest) {
  LogIn(u"alice@example.com", u"secret");
  struct Case {
    const char* name;
    std::vector<uint64_t> recipients;  // LocalIds
    std::vector<string16> typed;
    uint64_t id;
  };
  const Case kCases[] = {
      {"nobody", {}, {}, 0},
      {"typed text that is no address", {}, {u"bob at example", u"", u"a@b"}, 0},
      {"a contact not held", {987654321}, {}, 0},
      {"the LocalId 0", {0}, {}, 0},
      {"already sent: has a server id", {Local(bob_)}, {}, 55},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MessageSend send;
    send.set_id(c.id);
    send.body_ = u"Hello?";
    send.recipientId_ = c.recipients;
    for (const string16& text : c.typed) send.AddPendingRoute(EmailRoute(text));
    EXPECT_FALSE(send.Send());
    EXPECT_FALSE(MessageManager::Instance()->Send({send, send}));
  }
  EXPECT_FALSE(MessageManager::Instance()->Send({}));
  Settle();
  EXPECT_EQ(0, server_.CountTargets("Messages/Send/"));
  EXPECT_TRUE(notices_.messages.empty());

  // Among others, a message without recipients is left out of the request.
  MessageSend to_bob;
  to_bob.recipientId_ = {Local(bob_)};
  MessageSend to_nobody;
  EXPECT_TRUE(MessageManager::Instance()->Send({to_nobody, to_bob, to_bob}));
  Settle();
  const std::vector<std::string> payloads = SendPayloads();
  ASSERT_EQ(1u, payloads.size());
  EXPECT_EQ(2u, AccountServer::Elements(payloads[0], "RecipientId").size()) << payloads[0];
}

TEST_F(MessageSendingTest, SentMessageReachesBothUsersThroughThePoll) {
  LogIn(u"alice@example.com", u"secret");
  MessageSend send;
  send.body_ = u"Dinner at eight?";
  send.AddPendingRoute(EmailRoute(string16(u"Bob@Example.com")));
  EXPECT_TRUE(send.Send());
  Settle();

  // The Send reply made the loop poll at once, and the poll listed the
  // message back.
  const std::vector<AccountServer::SentMessage> sent = server_.sent();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(std::vector<uint64_t>{bob_}, sent[0].recipients);
  EXPECT_EQ(1, server_.CountTargets("Messages/List/"));
  MessageManager* messages = MessageManager::Instance();
  MessageList alice_view = messages->GetMessages(kMessageQueryAll, 0);
  ASSERT_EQ(1u, alice_view.messages.size());
  const Message& mine = *alice_view.messages[0];
  EXPECT_EQ(u"Dinner at eight?", mine.body_);
  EXPECT_EQ(sent[0].thread, mine.threadId_);
  EXPECT_FALSE(mine.IsIncoming());
  EXPECT_EQ(u"Read", mine.status_);
  MessageList by_contact = messages->GetMessages(kMessageQueryByContact, 0);
  ASSERT_EQ(1u, by_contact.groups.size());
  EXPECT_EQ(Local(bob_), by_contact.groups[0].key);

  LoginManager::Instance()->Logout();
  Settle();
  EXPECT_TRUE(messages->GetMessages(kMessageQueryAll, 0).messages.empty());

  // Bob gets it at his first poll.
  LogIn(u"bob@example.com", u"hunter2");
  Tick();
  MessageList received = messages->GetMessages(kMessageQueryReceived, 0);
  ASSERT_EQ(1u, received.messages.size());
  const Message& his = *received.messages[0];
  EXPECT_EQ(u"Dinner at eight?", his.body_);
  EXPECT_EQ(u"Unread", his.status_);
  EXPECT_EQ(Local(alice_), his.senderLocalId_);

  // His answer in the same thread comes back to him too: one thread, one
  // conversation, his received message setting its place.
  MessageSend answer;
  answer.body_ = u"Yes!";
  answer.threadId_ = his.threadId_;
  answer.recipientId_ = {Local(alice_)};
  EXPECT_TRUE(answer.Send());
  Settle();
  MessageList threads = messages->GetMessages(kMessageQueryByThread, 0);
  ASSERT_EQ(1u, threads.groups.size());
  ASSERT_EQ(2u, threads.groups[0].messages.size());
  EXPECT_EQ(u"Yes!", threads.groups[0].messages[0]->body_);
  EXPECT_EQ(his.timestamp_, threads.groups[0].lastReceived);
  MessageList conversation = messages->GetMessages(kMessageQueryByContact, 0);
  ASSERT_EQ(1u, conversation.groups.size());
  EXPECT_EQ(Local(alice_), conversation.groups[0].key);
  EXPECT_TRUE(notices_.messages.empty());
}

// What the server lists is hostile input: unknown senders, recipients,
// attachments and threads leave a message out or drop the reference.
TEST_F(MessageSendingTest, ListedMessagesNamingUnknownObjects) {
  server_.AddObject(alice_, "Messages",
                    "<Message><Id>1</Id><Revision>1</Revision><ThreadId>5</ThreadId>"
                    "<RecipientId>" +
                        std::to_string(alice_) +
                        "</RecipientId>"
                        "<Timestamp>10</Timestamp><SenderId>4444</SenderId></Message>");
  server_.AddObject(alice_, "Messages",
                    "<Message><Id>2</Id><Revision>1</Revision><ThreadId>18446744073709551615"
                    "</ThreadId><RecipientId>5555</RecipientId><RecipientId>" +
                        std::to_string(alice_) +
                        "</RecipientId><AttachmentId>6666</AttachmentId>"
                        "<Timestamp>20</Timestamp><SenderId>" +
                        std::to_string(bob_) +
                        "</SenderId><Status>\xE2\x80\xAEweird</Status></Message>");
  server_.AddObject(alice_, "Messages",
                    "<Message><Id>3</Id><Revision>1</Revision><ThreadId>0</ThreadId>"
                    "<RecipientId>1</RecipientId><Timestamp>30</Timestamp>"
                    "<SenderId>2</SenderId></Message>");
  LogIn(u"alice@example.com", u"secret");
  Tick();
  MessageManager* messages = MessageManager::Instance();
  // Message 3 has no thread: refused. Message 1's sender is unknown.
  EXPECT_EQ(2u, messages->byLocalId().size());
  MessageList all = messages->GetMessages(kMessageQueryAll, 0);
  ASSERT_EQ(1u, all.messages.size());
  const Message& known = *all.messages[0];
  EXPECT_EQ(2u, known.id());
  EXPECT_TRUE(known.IsIncoming());
  EXPECT_TRUE(known.GetAttachments().empty());
  EXPECT_EQ(1u, messages->GetMessages(kMessageQueryByThread, 0).groups.size());
  EXPECT_EQ(1u,
            messages->GetMessages(kMessageQueryThreadOldestFirst, known.threadId_).messages.size());
}

}  // namespace
}  // namespace tesselo
