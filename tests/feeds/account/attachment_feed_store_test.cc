// Attachment feeds over the object store's own managers: the thread's
// stored messages and attachments applied as the server sends them, the
// feed following each notice once, logout and a new login.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/feeds/attachment_content_feed.h"
#include "core/feeds/content_feed_factory.h"
#include "core/foundation/utf.h"
#include "feeds/feed_test_support.h"
#include "core/store/attachment.h"
#include "core/store/contact.h"
#include "core/store/login_manager.h"
#include "core/store/message.h"
#include "store/manager_test_support.h"

namespace tesselo {
namespace {

// Feeds messages, attachments and contacts into the object store's managers and checks the
// attachment feed that is built from them. A feed is asked for by its thread number as text, is
// shared between callers, and follows the managers' notices. The fixture logs in with two known
// contacts, and ApplyThread supplies one set of objects that covers ordering, absent attachments,
// another thread and an unknown sender. No server takes part: each change is applied directly, and
// the feed is read straight after it.
constexpr uint64_t kSelf = 100;
constexpr uint64_t kFriend = 1;
constexpr uint64_t kThread = 70;

std::shared_ptr<Contact> MakeContact(uint64_t id) {
  auto contact = std::make_shared<Contact>();
  contact->set_id(id);
  contact->set_revision(1);
  contact->firstname_ = u"Someone";
  return contact;
}

std::shared_ptr<Message> MakeMessage(uint64_t id, uint64_t sender, uint64_t thread,
                                     uint64_t timestamp, std::vector<uint64_t> attachments) {
  auto message = std::make_shared<Message>();
  message->set_id(id);
  message->set_revision(1);
  message->senderId_ = sender;
  // The recipient follows from the sender: a message from kSelf goes to kFriend, and one from
  // anybody else, the unknown sender 77 included, goes to kSelf.
  message->recipientId_ = {sender == kSelf ? kFriend : kSelf};
  message->threadId_ = thread;
  message->timestamp_ = timestamp;
  message->attachmentId_ = std::move(attachments);
  return message;
}

using testing_support::Guids;
using testing_support::UpdateCounter;

class AttachmentFeedStoreTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    LogIn();
  }
  void TearDown() override {
    // The login manager is a singleton, so the id set by LogIn would otherwise reach the next
    // test.
    LoginManager::Instance()->set_self_contact_id(0);
    ManagerTest::TearDown();
  }

  static void LogIn() {
    LoginManager::Instance()->SetState(kLoginStateLoggedIn);
    ContactManager* contacts = ContactManager::Instance();
    // The own contact must be added first, because the next line looks up the local id that the
    // store gave it. Server id 100 and that local id are different numbers.
    contacts->AddSelfContact(kSelf);
    LoginManager::Instance()->set_self_contact_id(contacts->GetLocalId(kSelf));
    // Makes kFriend a known sender; messages from a sender without a contact are left out of the
    // feed.
    contacts->ApplyServerObjects({MakeContact(kFriend)}, false);
  }

  // Two messages of the thread, the later-sent one with two attachments
  // and one the store lacks; one of another thread; one whose sender is
  // nobody the store holds.
  static void ApplyThread() {
    // Both managers must send notices, since the feed follows messages as well as attachments.
    for (DsObjectManager* manager :
         std::vector<DsObjectManager*>{AttachmentManager::Instance(), MessageManager::Instance()}) {
      manager->SetNotificationsEnabled(true);
    }
    ApplyObjectsToManagers(
        {MakeAttachment(501, u"g1"), MakeAttachment(502, u"g2"), MakeAttachment(503, u"g3"),
         MakeMessage(11, kFriend, kThread, 200, {501, 502}),
         MakeMessage(12, kSelf, kThread, 100, {503, 999}),
         MakeMessage(13, kFriend, kThread + 1, 150, {502}),
         MakeMessage(14, 77, kThread, 50, {501})},
        false, false);
  }
};

TEST_F(AttachmentFeedStoreTest, TheThreadsAttachmentsInMessageThenAttachmentOrder) {
  ContentFeedPtr feed = CreateContentFeed(kContentSourceAttachment, u"70");
  ASSERT_NE(feed, nullptr);
  EXPECT_TRUE(feed->items().empty());
  ApplyThread();
  // Oldest message first: 12 (g3; 999 is not held), then 11 (g1, g2).
  EXPECT_EQ(Guids(feed), (std::vector<std::string>{"g3", "g1", "g2"}));
  // Message 14 has the earliest time, 50, but its sender 77 is unknown, and message 13 belongs to
  // thread 71. That leaves one item from message 12 and two from message 11. The range end is
  // exclusive, and the absent 999 leaves no gap.
  EXPECT_EQ(feed->loadedRange(), (IndexRange{0, 3}));
  EXPECT_EQ(feed->bounds(), (IndexRange{0, 3}));
  // Detached copies that belong to the feed.
  const ContentItemPtr held =
      AttachmentManager::Instance()->Get(AttachmentManager::Instance()->GetLocalId(503))->item_;
  EXPECT_NE(feed->items()[0], held);
  EXPECT_EQ(feed->items()[0]->GetFeed(), feed);
}

TEST_F(AttachmentFeedStoreTest, HandedOutOftenOneNoticeRebuildsOnce) {
  ApplyThread();
  ContentFeedPtr feed = CreateContentFeed(kContentSourceAttachment, u"70");
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(CreateContentFeed(kContentSourceAttachment, u"70"), feed);
  }
  // The cache is keyed by the number, so the text "70" and kThread lead to the same feed.
  EXPECT_EQ(GetAttachmentFeed(*AttachmentFeedCache::Instance(), kThread), feed);
  UpdateCounter counter;
  feed->feedUpdated_.connect(&counter, &UpdateCounter::OnUpdated);

  MessageManager::Instance()->ApplyServerObjects({MakeMessage(15, kFriend, kThread, 300, {502})},
                                                 false);
  // Being handed out four times must not subscribe the feed four times, or this one notice would
  // count more than once.
  EXPECT_EQ(counter.updates, 1);
  // Attachment 502 is now in two messages of the thread and appears twice: items follow messages
  // and are not merged.
  EXPECT_EQ(Guids(feed), (std::vector<std::string>{"g3", "g1", "g2", "g2"}));
  AttachmentManager::Instance()->ApplyServerObjects({MakeAttachment(504, u"g4")}, false);
  // No message refers to attachment 504, yet its notice still counts as an update.
  EXPECT_EQ(counter.updates, 2);
}

TEST_F(AttachmentFeedStoreTest, LogoutEmptiesItAndTheNextNoticeAfterALoginFillsIt) {
  ApplyThread();
  ContentFeedPtr feed = CreateContentFeed(kContentSourceAttachment, u"70");
  ASSERT_EQ(feed->items().size(), 3u);
  UpdateCounter counter;
  feed->feedUpdated_.connect(&counter, &UpdateCounter::OnUpdated);

  // The feed empties within this state change; nothing is pumped before the checks.
  LoginManager::Instance()->SetState(kLoginStateNotLoggedIn);
  EXPECT_TRUE(feed->items().empty());
  EXPECT_EQ(feed->bounds(), (IndexRange{0, 0}));
  EXPECT_GE(counter.updates, 1);

  // Logged in again, the feed stays empty until the store tells it more.
  LogIn();
  EXPECT_TRUE(feed->items().empty());
  // The same objects at the same revisions fill the feed again after the new login.
  ApplyThread();
  EXPECT_EQ(Guids(feed), (std::vector<std::string>{"g3", "g1", "g2"}));
}

TEST_F(AttachmentFeedStoreTest, OtherThreadsHaveTheirOwnAndANonNumericUrlIsThreadZero) {
  ApplyThread();
  ContentFeedPtr other = CreateContentFeed(kContentSourceAttachment, u"abc");
  EXPECT_EQ(std::static_pointer_cast<AttachmentContentFeed>(other)->thread_id(), 0u);
  EXPECT_TRUE(other->items().empty());
  // Thread 71 holds only message 13 with attachment 502. This feed is created after the objects
  // were applied, so it is filled on creation without waiting for a notice.
  EXPECT_EQ(CreateContentFeed(kContentSourceAttachment, u"71")->items().size(), 1u);
}

}  // namespace
}  // namespace tesselo
