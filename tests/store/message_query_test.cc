// The MessageManager's queries over messages applied as the server sends
// them: selection, order and grouping, references resolved as contacts and
// attachments arrive, and the unread notices.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/store/attachment.h"
#include "core/store/contact.h"
#include "core/store/login_manager.h"
#include "core/store/message.h"
#include "store/manager_test_support.h"

namespace tesselo {
namespace {

constexpr uint64_t kSelf = 100;  // the user's id, and his own contact's
constexpr uint64_t kA = 1, kB = 2, kC = 3, kStranger = 9;

std::shared_ptr<Contact> MakeContact(uint64_t id) {
  auto contact = std::make_shared<Contact>();
  contact->set_id(id);
  contact->set_revision(1);
  contact->firstname_ = u"Someone";
  return contact;
}

std::shared_ptr<Message> MakeMessage(uint64_t id, uint64_t sender, std::vector<uint64_t> to,
                                     uint64_t thread, uint64_t timestamp,
                                     const char16* status = u"Unread") {
  auto message = std::make_shared<Message>();
  message->set_id(id);
  message->set_revision(1);
  message->senderId_ = sender;
  message->recipientId_ = std::move(to);
  message->threadId_ = thread;
  message->timestamp_ = timestamp;
  message->status_ = status;
  return message;
}

class MessageQueryTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    LoginManager::Instance()->SetState(kLoginStateLoggedIn);
    ContactManager* contacts = ContactManager::Instance();
    contacts->AddSelfContact(kSelf);
    LoginManager::Instance()->set_self_contact_id(contacts->GetLocalId(kSelf));
    contacts->ApplyServerObjects({MakeContact(kA), MakeContact(kB), MakeContact(kC)}, false);
  }
  void TearDown() override {
    LoginManager::Instance()->set_self_contact_id(0);
    ManagerTest::TearDown();
  }

  static uint64_t Local(uint64_t contact_id) {
    return ContactManager::Instance()->GetLocalId(contact_id);
  }

  // The conversation of the cases: ids 11 to 16, times as in the names.
  static void ApplyConversation() {
    MessageManager::Instance()->ApplyServerObjects(
        {
            MakeMessage(11, kA, {kSelf}, 70, 100),                   // A to me
            MakeMessage(12, kSelf, {kA, kB, kC}, 71, 200, u"Read"),  // me to all three
            MakeMessage(13, kB, {kSelf}, 72, 150),                   // B to me
            MakeMessage(14, kSelf, {kSelf}, 73, 50, u"Read"),        // me to myself
            MakeMessage(15, kB, {kSelf, kA}, 71, 120, u"Read"),      // B to me and A
            MakeMessage(16, kStranger, {kSelf}, 74, 300),            // unknown sender
        },
        false);
  }

  // The server ids of the plain list, read through its cursor.
  static std::vector<uint64_t> Query(MessageQuery kind, uint64_t id = 0) {
    MessageList list = MessageManager::Instance()->GetMessages(kind, id);
    EXPECT_TRUE(list.groups.empty());
    std::vector<uint64_t> ids;
    while (Message* message = list.NextMessage()) ids.push_back(message->id());
    return ids;
  }

  struct GroupView {
    uint64_t key;
    uint64_t lastReceived;
    uint64_t newest;
    std::vector<uint64_t> ids;
    bool operator==(const GroupView&) const = default;
  };
  static std::vector<GroupView> Groups(MessageQuery kind) {
    MessageList list = MessageManager::Instance()->GetMessages(kind, 0);
    EXPECT_TRUE(list.messages.empty());
    std::vector<GroupView> views;
    while (MessageGroup* group = list.NextGroup()) {
      GroupView view{group->key, group->lastReceived, group->newest, {}};
      while (Message* message = group->NextMessage()) view.ids.push_back(message->id());
      views.push_back(view);
    }
    return views;
  }
};

using Ids = std::vector<uint64_t>;

TEST_F(MessageQueryTest, PlainKindsSelectAndOrder) {
  ApplyConversation();
  struct Case {
    const char* name;
    MessageQuery kind;
    uint64_t id;
    Ids ids;
  };
  const Case kCases[] = {
      {"all, by LocalId", kMessageQueryAll, 0, {11, 12, 13, 14, 15}},
      {"received, newest first", kMessageQueryReceived, 0, {13, 15, 11, 14}},
      {"with A, newest first", kMessageQueryWithContactNewestFirst, Local(kA), {12, 15, 11}},
      {"with A, oldest first", kMessageQueryWithContactOldestFirst, Local(kA), {11, 15, 12}},
      {"with C", kMessageQueryWithContactNewestFirst, Local(kC), {12}},
      // The own contact: only what the user sent to himself.
      {"with me", kMessageQueryWithContactNewestFirst, Local(kSelf), {14}},
      {"thread 71, newest first", kMessageQueryThreadNewestFirst, 71, {12, 15}},
      {"thread 71, oldest first", kMessageQueryThreadOldestFirst, 71, {15, 12}},
      {"unknown thread", kMessageQueryThreadOldestFirst, 99, {}},
      {"unknown contact", kMessageQueryWithContactOldestFirst, 999999, {}},
      {"contact id 0", kMessageQueryWithContactNewestFirst, 0, {}},
      {"contact id 0, oldest", kMessageQueryWithContactOldestFirst, 0, {}},
      {"thread id 0", kMessageQueryThreadNewestFirst, 0, {}},
      {"thread id 0, oldest", kMessageQueryThreadOldestFirst, 0, {}},
      {"not a kind", static_cast<MessageQuery>(8), 0, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.ids, Query(c.kind, c.id));
  }
}

TEST_F(MessageQueryTest, IncomingAndInvolves) {
  ApplyConversation();
  MessageManager* messages = MessageManager::Instance();
  messages->GetMessages(kMessageQueryAll, 0);
  struct Case {
    uint64_t id;
    bool incoming;
    bool with_self, with_a, with_b;
  };
  const Case kCases[] = {
      {11, true, false, true, false}, {12, false, false, true, true},
      {13, true, false, false, true}, {14, true, true, false, false},
      {15, true, false, true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    std::shared_ptr<Message> message = messages->Get(messages->GetLocalId(c.id));
    ASSERT_NE(nullptr, message);
    EXPECT_EQ(c.incoming, message->IsIncoming());
    EXPECT_EQ(c.with_self, message->Involves(Local(kSelf)));
    EXPECT_EQ(c.with_a, message->Involves(Local(kA)));
    EXPECT_EQ(c.with_b, message->Involves(Local(kB)));
  }
}

TEST_F(MessageQueryTest, GroupsByContactAndByThread) {
  ApplyConversation();
  // Sent to three contacts: in each of their groups. A group holds its
  // messages newest first; lastReceived is the newest received message's
  // time, or the oldest message's when the user received none (C), and
  // the groups go by it, newest first.
  EXPECT_EQ((std::vector<GroupView>{
                {Local(kC), 200, 200, {12}},
                {Local(kB), 150, 200, {12, 13, 15}},
                {Local(kA), 100, 200, {12, 11}},
                {Local(kSelf), 50, 50, {14}},
            }),
            Groups(kMessageQueryByContact));
  // One group per thread: the message to three is in one.
  EXPECT_EQ((std::vector<GroupView>{
                {72, 150, 150, {13}},
                {71, 120, 200, {12, 15}},
                {70, 100, 100, {11}},
                {73, 50, 50, {14}},
            }),
            Groups(kMessageQueryByThread));
}

TEST_F(MessageQueryTest, UnknownSenderAppearsOnceItsContactArrives) {
  ApplyConversation();
  EXPECT_EQ((Ids{11, 12, 13, 14, 15}), Query(kMessageQueryAll));
  ContactManager::Instance()->ApplyServerObjects({MakeContact(kStranger)}, false);
  EXPECT_EQ((Ids{11, 12, 13, 14, 15, 16}), Query(kMessageQueryAll));
  EXPECT_EQ((Ids{16, 13, 15, 11, 14}), Query(kMessageQueryReceived));
  const std::vector<GroupView> groups = Groups(kMessageQueryByContact);
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ((GroupView{Local(kStranger), 300, 300, {16}}), groups.front());
}

TEST_F(MessageQueryTest, RecipientsResolveAsTheirContactsArrive) {
  MessageManager::Instance()->ApplyServerObjects({MakeMessage(21, kSelf, {kA, 42}, 80, 10)}, false);
  EXPECT_EQ((Ids{21}), Query(kMessageQueryWithContactNewestFirst, Local(kA)));
  // 42 is no contact yet: no group of its own.
  EXPECT_EQ(1u, Groups(kMessageQueryByContact).size());
  ContactManager::Instance()->ApplyServerObjects({MakeContact(42)}, false);
  EXPECT_EQ((Ids{21}), Query(kMessageQueryWithContactNewestFirst, Local(42)));
  EXPECT_EQ(2u, Groups(kMessageQueryByContact).size());
}

TEST_F(MessageQueryTest, LoggedOutEveryKindIsEmpty) {
  ApplyConversation();
  LoginManager::Instance()->SetState(kLoginStateAuthorizing);
  for (int kind = kMessageQueryAll; kind <= kMessageQueryByThread; ++kind) {
    SCOPED_TRACE(kind);
    for (uint64_t id : {uint64_t{0}, uint64_t{71}, Local(kA)}) {
      MessageList list =
          MessageManager::Instance()->GetMessages(static_cast<MessageQuery>(kind), id);
      EXPECT_EQ(nullptr, list.NextMessage());
      EXPECT_EQ(nullptr, list.NextGroup());
    }
  }
  // The logout itself drops every message.
  LoginManager::Instance()->SetState(kLoginStateNotLoggedIn);
  EXPECT_TRUE(MessageManager::Instance()->byLocalId().empty());
}

TEST_F(MessageQueryTest, AttachmentsHeldByTheManagerInOrder) {
  AttachmentManager::Instance()->ApplyServerObjects({MakeAttachment(501, u"one")}, false);
  MessageManager* messages = MessageManager::Instance();
  auto message = MakeMessage(31, kA, {kSelf}, 81, 10);
  message->attachmentId_ = {502, 501, 0};
  messages->ApplyServerObjects({message}, false);
  std::shared_ptr<Message> held = messages->Get(messages->GetLocalId(31));
  ASSERT_NE(nullptr, held);
  std::vector<std::shared_ptr<Attachment>> attachments = held->GetAttachments();
  ASSERT_EQ(1u, attachments.size());
  EXPECT_EQ(u"one", attachments[0]->item_->guid_);

  // An attachment that arrives later is found at the next query.
  AttachmentManager::Instance()->ApplyServerObjects({MakeAttachment(502, u"two")}, false);
  messages->GetMessages(kMessageQueryAll, 0);
  attachments = held->GetAttachments();
  ASSERT_EQ(2u, attachments.size());
  EXPECT_EQ(u"two", attachments[0]->item_->guid_);
  EXPECT_EQ(u"one", attachments[1]->item_->guid_);
}

class UnreadRecorder : public sigslot::has_slots<> {
 public:
  UnreadRecorder() { MessageManager::UnreadAdded.connect(this, &UnreadRecorder::On); }
  void On(const DsObjectManager::Notifications& notices) { batches.push_back(notices); }
  std::vector<DsObjectManager::Notifications> batches;
};

TEST_F(MessageQueryTest, UnreadAdditionsAreToldWhileNoticesAreOn) {
  UnreadRecorder unread;
  MessageManager* messages = MessageManager::Instance();
  ApplyConversation();
  EXPECT_TRUE(unread.batches.empty());
  auto local = [messages](uint64_t id) { return messages->GetLocalId(id); };

  // Switching notices on announces every message as "Add"; the unread ones
  // (whatever their sender) are told again, in LocalId order.
  messages->SetNotificationsEnabled(true);
  using Notices = DsObjectManager::Notifications;
  EXPECT_EQ((std::vector<Notices>{{{local(11), u"Add"}, {local(13), u"Add"}, {local(16), u"Add"}}}),
            unread.batches);

  // A later batch: only its new unread messages; updates, deletions and
  // read messages are not told.
  auto update = MakeMessage(11, kA, {kSelf}, 70, 100);
  auto deleted = MakeMessage(13, kB, {kSelf}, 72, 150);
  deleted->set_deleted(true);
  messages->ApplyServerObjects({update, deleted, MakeMessage(17, kC, {kSelf}, 75, 400),
                                MakeMessage(18, kC, {kSelf}, 75, 410, u"Read")},
                               false);
  ASSERT_EQ(2u, unread.batches.size());
  EXPECT_EQ((Notices{{local(17), u"Add"}}), unread.batches[1]);

  // Off: nothing.
  messages->SetNotificationsEnabled(false);
  messages->ApplyServerObjects({MakeMessage(19, kC, {kSelf}, 75, 420)}, false);
  EXPECT_EQ(2u, unread.batches.size());
  // Logging out is told on the type's signal, never as unread.
  LoginManager::Instance()->SetState(kLoginStateNotLoggedIn);
  EXPECT_EQ(2u, unread.batches.size());
}

}  // namespace
}  // namespace tesselo
