#include "core/store/ds_object_manager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/config_settings.h"
#include "core/foundation/detached_thread.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/utf.h"
#include "core/foundation/worker_pool.h"
#include "core/store/attachment.h"
#include "core/store/collection.h"
#include "core/store/contact.h"
#include "core/store/ds_object_db.h"
#include "core/store/feed.h"
#include "core/store/login_manager.h"
#include "core/store/message.h"
#include "foundation/main_queue_pump.h"
#include "store/manager_test_support.h"
#include "support/sqlite_files.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

using Notices = DsObjectManager::Notifications;
using testing_support::Query;
using testing_support::Rows;

TEST_F(ManagerTest, OneObjectAtATime) {
  FeedManager* feeds = FeedManager::Instance();
  feeds->SetNotificationsEnabled(true);
  NoticeRecorder<Feed> recorder;

  // The same Id twice: the second is an update under the first LocalId.
  auto first = MakeFeed(5);
  auto second = MakeFeed(5, u"http://again/");
  feeds->ApplyServerObjects({first}, false);
  feeds->ApplyServerObjects({second}, false);
  EXPECT_EQ(first->local_id(), second->local_id());
  EXPECT_EQ(second, feeds->Get(first->local_id()));
  EXPECT_EQ(first->local_id(), feeds->GetLocalId(5));

  // An unknown Deleted copy; then the held one deleted by its Id.
  auto unknown = MakeFeed(77);
  unknown->set_deleted(true);
  feeds->ApplyServerObjects({unknown}, false);
  auto other = MakeFeed(6);
  feeds->ApplyServerObjects({other}, false);
  auto gone = MakeFeed(6);
  gone->set_deleted(true);
  feeds->ApplyServerObjects({gone}, false);

  EXPECT_EQ((std::vector<Notices>{{{first->local_id(), u"Add"}},
                                  {{first->local_id(), u"Update"}},
                                  {{0, u"Delete"}},
                                  {{other->local_id(), u"Add"}},
                                  {{other->local_id(), u"Delete"}}}),
            recorder.batches);
  EXPECT_EQ(1u, feeds->byLocalId().size());
  EXPECT_EQ(0u, feeds->GetLocalId(6));
}

// A known LocalId with Id 0 updates the object held under it (collections
// are valid without an Id); the replaced object's Id leaves byId with it.
TEST_F(ManagerTest, KnownLocalIdWithIdZeroUpdates) {
  CollectionManager* collections = CollectionManager::Instance();
  auto held = std::make_shared<Collection>();
  held->set_id(5);
  collections->ApplyServerObjects({held}, false);
  auto by_local = std::make_shared<Collection>();
  by_local->set_local_id(held->local_id());
  collections->SetNotificationsEnabled(true);
  NoticeRecorder<Collection> recorder;
  collections->ApplyServerObjects({by_local}, false);
  EXPECT_EQ((std::vector<Notices>{{{held->local_id(), u"Update"}}}), recorder.batches);
  EXPECT_EQ(by_local, collections->Get(held->local_id()));
  EXPECT_EQ(0u, collections->GetLocalId(5));
  EXPECT_EQ(1u, collections->byLocalId().size());
}

TEST_F(ManagerTest, AGroupIsOneEmissionErrorsIncluded) {
  FeedManager* feeds = FeedManager::Instance();
  feeds->SetNotificationsEnabled(true);
  NoticeRecorder<Feed> recorder;
  auto a = MakeFeed(1);
  auto invalid = MakeFeed(2, u"");  // no weblink
  auto b = MakeFeed(3);
  auto contact = std::make_shared<Contact>();  // not a feed
  feeds->ApplyServerObjects({a, invalid, nullptr, contact, b}, false);
  EXPECT_EQ((std::vector<Notices>{{{a->local_id(), u"Add"},
                                   {0, u"Error"},
                                   {0, u"Error"},
                                   {0, u"Error"},
                                   {b->local_id(), u"Add"}}}),
            recorder.batches);
  EXPECT_EQ(2u, feeds->byLocalId().size());
  EXPECT_EQ(0u, feeds->GetLocalId(2));
  // An empty group tells nothing.
  feeds->ApplyServerObjects({}, false);
  EXPECT_EQ(1u, recorder.batches.size());
}

TEST_F(ManagerTest, FirstBatchTellsNothingThenAddsInLocalIdOrder) {
  NoticeRecorder<Feed> feed_notices;
  NoticeRecorder<Contact> contact_notices;
  auto late = MakeFeed(9);
  auto early = MakeFeed(8);  // made later: the higher LocalId
  auto contact = Contact::CreateSelf(4);
  ApplyObjectsToManagers({contact, early, late}, true, false);
  EXPECT_TRUE(feed_notices.batches.empty());
  EXPECT_TRUE(contact_notices.batches.empty());
  pump_.Drain();
  EXPECT_EQ((std::vector<Notices>{{{late->local_id(), u"Add"}, {early->local_id(), u"Add"}}}),
            feed_notices.batches);
  EXPECT_EQ((std::vector<Notices>{{{contact->local_id(), u"Add"}}}), contact_notices.batches);
  // Switching on again tells nothing.
  FeedManager::Instance()->SetNotificationsEnabled(true);
  EXPECT_EQ(1u, feed_notices.batches.size());
}

TEST_F(ManagerTest, BatchOrderFeedsThenAttachmentsThenTheRest) {
  // The order managers are used in shows in the order notices are switched on.
  std::vector<std::string> order;
  struct Listener : sigslot::has_slots<> {
    std::vector<std::string>* order;
    void OnFeed(const Notices&) { order->push_back("Feed"); }
    void OnAttachment(const Notices&) { order->push_back("Attachment"); }
    void OnContact(const Notices&) { order->push_back("Contact"); }
    void OnCollection(const Notices&) { order->push_back("Collection"); }
  } listener;
  listener.order = &order;
  FeedManager::Changed().connect(&listener, &Listener::OnFeed);
  AttachmentManager::Changed().connect(&listener, &Listener::OnAttachment);
  ContactManager::Changed().connect(&listener, &Listener::OnContact);
  CollectionManager::Changed().connect(&listener, &Listener::OnCollection);
  ApplyObjectsToManagers({std::make_shared<Collection>(), Contact::CreateSelf(3), MakeAttachment(4),
                          nullptr, MakeFeed(5), std::make_shared<Collection>()},
                         true, false);
  pump_.Drain();
  EXPECT_EQ((std::vector<std::string>{"Feed", "Attachment", "Collection", "Contact"}), order);
}

TEST_F(ManagerTest, LogoutEmptiesTheMapsAndTellsOnce) {
  FeedManager* feeds = FeedManager::Instance();
  NoticeRecorder<Feed> recorder;
  feeds->ApplyServerObjects({MakeFeed(1), MakeFeed(2)}, false);
  LoginManager::Instance()->SetState(kLoginStateLoggedIn);
  EXPECT_EQ(2u, feeds->byLocalId().size());
  EXPECT_TRUE(recorder.batches.empty());
  // Notices are off, and the logout is told all the same.
  LoginManager::Instance()->SetState(kLoginStateNotLoggedIn);
  EXPECT_TRUE(feeds->byLocalId().empty());
  EXPECT_EQ(0u, feeds->GetLocalId(1));
  EXPECT_EQ((std::vector<Notices>{{{0, u"LoggedOut"}}}), recorder.batches);
}

// An echoed LocalId of another process names an object here only when the
// server Ids agree.
TEST_F(ManagerTest, EchoedLocalIdOfAnotherObjectReplacesNothing) {
  FeedManager* feeds = FeedManager::Instance();
  auto held = MakeFeed(5);
  feeds->ApplyServerObjects({held}, false);
  auto echoed = MakeFeed(7);
  echoed->set_local_id(held->local_id());
  feeds->SetNotificationsEnabled(true);
  NoticeRecorder<Feed> recorder;
  feeds->ApplyServerObjects({echoed}, false);
  EXPECT_EQ(held, feeds->Get(held->local_id()));
  EXPECT_NE(held->local_id(), echoed->local_id());
  EXPECT_EQ(echoed, feeds->Get(feeds->GetLocalId(7)));
  EXPECT_EQ(held->local_id(), feeds->GetLocalId(5));
  EXPECT_EQ((std::vector<Notices>{{{echoed->local_id(), u"Add"}}}), recorder.batches);

  // A LocalId not issued here yet is not kept either: it would collide with
  // an object made later.
  auto ahead = MakeFeed(8);
  ahead->set_local_id(DsObject::LastLocalId() + 5);
  feeds->ApplyServerObjects({ahead}, false);
  EXPECT_LE(ahead->local_id(), DsObject::LastLocalId());
  EXPECT_EQ(ahead, feeds->Get(feeds->GetLocalId(8)));
}

TEST_F(ManagerTest, SelfContactReplacesTheContactOfTheUserAndIsNotSaved) {
  ContactManager* contacts = ContactManager::Instance();
  auto from_server = Contact::CreateSelf(12);
  from_server->set_mem_only(false);
  contacts->ApplyServerObjects({from_server}, false);
  StoreWorkerTasks tasks;
  contacts->AddSelfContact(12);
  EXPECT_EQ(0, tasks.Count());
  auto self = contacts->Get(contacts->GetLocalId(12));
  ASSERT_NE(nullptr, self);
  EXPECT_NE(from_server, self);
  EXPECT_EQ(from_server->local_id(), self->local_id());
  EXPECT_TRUE(self->mem_only());
}

class ManagerSaveTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    ASSERT_TRUE(temp_.ok());
    path_ = temp_.File("vistrama_dsobjects_sqlite3.db");
    db_ = std::make_unique<DsObjectDb>();
    db_->OpenInFolder(Utf8ToUtf16(temp_.path()));
    db_->CreateTables();
    ASSERT_TRUE(db_->IsOpen());
    sqlite3_commit_hook(db_->handle(), &ManagerSaveTest::OnCommit, &commits_);
    DsObjectManager::set_database(db_.get());
  }
  void TearDown() override {
    FinishStoreWork();
    DsObjectManager::set_database(nullptr);
    ManagerTest::TearDown();
  }
  static int OnCommit(void* count) {
    ++*static_cast<std::atomic<int>*>(count);
    return 0;
  }
  void FinishStoreWork() {
    // The marker answers through the main queue, which wakes the pump.
    bool done = false;
    GetStoreWorkerPool()->Post([&done] { ThreadQueue::Main()->Post([&done] { done = true; }); });
    ASSERT_TRUE(pump_.RunUntil([&] { return done; }));
    pump_.Drain();
  }
  Rows StoredIds() { return Query(path_, "SELECT DISTINCT DsObjectId FROM DsObjects ORDER BY 1"); }

  ScopedDsObjectsSetting setting_;
  testing_support::ScopedTempDir temp_{"vistrama-managers"};
  std::string path_;
  std::unique_ptr<DsObjectDb> db_;
  std::atomic<int> commits_{0};
};

TEST_F(ManagerSaveTest, SaveFalsePostsNothing) {
  StoreWorkerTasks tasks;
  ApplyObjectsToManagers({MakeFeed(1), MakeAttachment(2)}, true, false);
  FinishStoreWork();
  // Only the test's own marker ran on the store worker.
  EXPECT_EQ(1, tasks.Count(1));
  EXPECT_EQ(Rows{}, StoredIds());
}

TEST_F(ManagerSaveTest, SaveTrueEndsInOneTransaction) {
  StoreWorkerTasks tasks;
  ApplyObjectsToManagers({MakeFeed(1), MakeAttachment(2), MakeFeed(3)}, true, true);
  FinishStoreWork();
  // Three copies, the closing marker and the test's own.
  EXPECT_EQ(5, tasks.Count(5));
  EXPECT_EQ(1, commits_.load());
  EXPECT_EQ((Rows{{"1"}, {"2"}, {"3"}}), StoredIds());
}

// Deleted copies reach the file: their rows go, the deletion alone commits,
// and a reload does not bring them back.
TEST_F(ManagerSaveTest, DeletionsReachTheDatabase) {
  auto favourite = MakeAttachment(21);
  ApplyObjectsToManagers({MakeFeed(1), favourite, MakeFeed(3)}, true, true);
  FinishStoreWork();
  ASSERT_EQ((Rows{{"1"}, {"3"}, {"21"}}), StoredIds());
  ASSERT_EQ(1, commits_.load());

  auto deleted = MakeAttachment(21);
  deleted->set_deleted(true);
  auto feed_deleted = MakeFeed(0);
  feed_deleted->set_deleted(true);
  // Known by LocalId only: the held object's Id is the one deleted.
  feed_deleted->set_local_id(FeedManager::Instance()->GetLocalId(3));
  ApplyObjectsToManagers({deleted, feed_deleted}, true, true);
  FinishStoreWork();
  EXPECT_EQ(2, commits_.load());
  EXPECT_EQ((Rows{{"1"}}), StoredIds());

  // The next start: managers empty, the stored objects loaded.
  LoginManager::Instance()->SetState(kLoginStateLoggedIn);
  LoginManager::Instance()->SetState(kLoginStateNotLoggedIn);
  PostStoredObjectsToManagers(db_.get());
  FinishStoreWork();
  pump_.Drain();
  EXPECT_EQ(0u, AttachmentManager::Instance()->byLocalId().size());
  ASSERT_EQ(1u, FeedManager::Instance()->byLocalId().size());
  EXPECT_NE(0u, FeedManager::Instance()->GetLocalId(1));
  // Loading told the feed as added and switched notices on.
  EXPECT_TRUE(FeedManager::Instance()->notifications_enabled());
  EXPECT_EQ(2, commits_.load());
}

}  // namespace
}  // namespace tesselo
