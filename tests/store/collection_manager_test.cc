#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_feed_factory.h"
#include "core/feeds/content_item.h"
#include "core/store/collection.h"
#include "core/store/ts_server_api.h"
#include "store/manager_test_support.h"
#include "store/server_session_test_support.h"
#include "store/store_test_support.h"

namespace tesselo {
namespace {

std::shared_ptr<Collection> MakeCollection(uint64_t id, const string16& access,
                                           std::vector<uint64_t> attachment_ids = {},
                                           std::vector<uint64_t> deleted_ids = {}) {
  auto collection = std::make_shared<Collection>();
  collection->set_id(id);
  collection->set_revision(1);
  collection->access_ = access;
  collection->attachmentIds_ = std::move(attachment_ids);
  collection->deletedAttachmentIds_ = std::move(deleted_ids);
  return collection;
}

class CollectionManagerTest : public ManagerTest {
 protected:
  CollectionManager* collections_ = CollectionManager::Instance();
  AttachmentManager* attachments_ = AttachmentManager::Instance();
};

TEST_F(CollectionManagerTest, TheLowerLocalIdOfAnAccessIsUsed) {
  EXPECT_EQ(nullptr, collections_->GetCollection(false));
  EXPECT_EQ(nullptr, collections_->GetCollection(true));
  auto lower = MakeCollection(1, u"Private");
  auto higher = MakeCollection(2, u"Private");
  auto wrong_case = MakeCollection(3, u"public");
  ApplyObjectsToManagers({higher, wrong_case, lower}, false, false);
  EXPECT_EQ(lower, collections_->GetCollection(false));
  EXPECT_EQ(nullptr, collections_->GetCollection(true));
  auto shared = MakeCollection(4, u"Public");
  ApplyObjectsToManagers({shared}, false, false);
  EXPECT_EQ(shared, collections_->GetCollection(true));
}

// A feed and a collection listing it in one batch: the feed applies first,
// so the collection resolves it.
TEST_F(CollectionManagerTest, MembersResolveAndTheFirstMatchInOrderIsFound) {
  auto feed = MakeFeed(40, u"http://feeds.example.test/rss");
  auto first = MakeAttachment(12, u"g");
  auto second = MakeAttachment(11, u"g");
  auto collection = MakeCollection(1, u"Private", {12, 99, 11});
  collection->feedIds_ = {40};
  collection->deletedFeedIds_ = {41};
  ApplyObjectsToManagers({collection, second, feed, first}, false, false);
  auto held = collections_->GetCollection(false);
  ASSERT_EQ(collection, held);
  EXPECT_EQ((std::vector<uint64_t>{first->local_id(), second->local_id()}), held->attachmentIds_);
  EXPECT_EQ((std::vector<uint64_t>{feed->local_id()}), held->feedIds_);
  EXPECT_TRUE(held->deletedFeedIds_.empty());

  ContentFeedPtr live = CreateContentFeed(kContentSourceRss, u"http://feeds.example.test/rss");
  auto item = std::make_shared<ContentItem>(live);
  item->guid_ = u"g";
  item->link_ = u"http://item/";
  EXPECT_EQ(first->local_id(), collections_->FindAttachment(item, false));
  EXPECT_EQ(0u, collections_->FindAttachment(item, true));
  item->link_ = u"http://elsewhere/";
  EXPECT_EQ(0u, collections_->FindAttachment(item, false));
  EXPECT_EQ(feed->local_id(), collections_->FindFeed(live, false));
  EXPECT_EQ(0u,
            collections_->FindFeed(CreateContentFeed(kContentSourceRss, u"http://other/"), false));
}

TEST_F(CollectionManagerTest, UpdatesMergeIntoTheHeldMembers) {
  std::vector<std::shared_ptr<Attachment>> held_attachments;
  for (uint64_t id : {3, 4, 5, 9}) held_attachments.push_back(MakeAttachment(id));
  ApplyObjectsToManagers({held_attachments.begin(), held_attachments.end()}, false, false);
  auto held = MakeCollection(1, u"Private", {3, 9});
  collections_->ApplyServerObjects({held}, false);

  // {5, 3} over held {3, 9} less {9}: server ids {3, 3, 5}; 4 both added and
  // deleted goes.
  auto update = MakeCollection(1, u"Private", {5, 3, 4}, {9, 4});
  update->MergeFrom(held);
  EXPECT_EQ(held->local_id(), update->local_id());
  EXPECT_EQ((std::vector<uint64_t>{3, 3, 5}), update->attachmentIds_);
  EXPECT_TRUE(update->deletedAttachmentIds_.empty());
  EXPECT_TRUE(update->deletedFeedIds_.empty());

  auto again = MakeCollection(1, u"Private", {5, 3, 4}, {9, 4});
  collections_->ApplyServerObjects({again}, false);
  auto local = [&](uint64_t id) { return attachments_->GetLocalId(id); };
  EXPECT_EQ((std::vector<uint64_t>{local(3), local(3), local(5)}), again->attachmentIds_);
  EXPECT_EQ(again, collections_->GetCollection(false));
  EXPECT_EQ(1u, collections_->byLocalId().size());
}

TEST_F(CollectionManagerTest, AnEntryThatIsNoNumberIsGoneAfterResolution) {
  ApplyObjectsToManagers({MakeAttachment(7)}, false, false);
  Collection read;
  Archive archive = LoadingArchive({{u"Id", u"1"},
                                    {u"Revision", u"1"},
                                    {u"Access", u"Private"},
                                    {u"AttachmentId", u"x7"},
                                    {u"AttachmentId", u"7"}});
  LoadFromArchive(read, archive);
  EXPECT_EQ((std::vector<uint64_t>{0, 7}), read.attachmentIds_);
  auto collection = std::make_shared<Collection>(read);
  collections_->ApplyServerObjects({collection}, false);
  EXPECT_EQ((std::vector<uint64_t>{attachments_->GetLocalId(7)}), collection->attachmentIds_);
}

// Applying a collection marks the live items of its members as favourites and
// unmarks those of its deleted members, once the batch has been applied;
// items of attachments the client lacks are left alone.
TEST_F(CollectionManagerTest, ApplyingMarksFavouritesOfTheLiveItems) {
  ContentFeedPtr feed = CreateContentFeed(kContentSourceRss, u"http://x/");
  auto live = [&feed](const string16& guid) {
    auto item = std::make_shared<ContentItem>(feed);
    item->guid_ = guid;
    item->link_ = u"http://item/";
    item->EnsureProperties();
    return item;
  };
  ContentItemPtr kept = live(u"kept");
  ContentItemPtr dropped = live(u"dropped");
  ContentItemPtr unknown = live(u"unknown");
  dropped->Set(kItemFavoriteKey, u"true", PropertyGroup::kChangeInitialize);
  unknown->Set(kItemFavoriteKey, u"true", PropertyGroup::kChangeInitialize);
  struct ModeRecorder : sigslot::has_slots<> {
    void On(PropertyGroup*, const string16& key, const string16*, PropertyGroup::ChangeMode mode) {
      if (key == kItemFavoriteKey) modes.push_back(mode);
    }
    std::vector<PropertyGroup::ChangeMode> modes;
  } modes;
  kept->propertyChanged_.connect(&modes, &ModeRecorder::On);

  ApplyObjectsToManagers({MakeCollection(1, u"Private", {1, 8}, {2, 3}), MakeAttachment(1, u"kept"),
                          MakeAttachment(2, u"dropped")},
                         false, false);
  string16 value;
  EXPECT_FALSE(kept->Get(kItemFavoriteKey, &value));
  pump_.Drain();
  EXPECT_TRUE(kept->Get(kItemFavoriteKey, &value));
  EXPECT_EQ(u"true", value);
  EXPECT_EQ((std::vector<PropertyGroup::ChangeMode>{PropertyGroup::ChangeMode(1)}), modes.modes);
  EXPECT_FALSE(dropped->Get(kItemFavoriteKey, &value));
  EXPECT_TRUE(unknown->Get(kItemFavoriteKey, &value));

  // An item made now reads its state through the installed lookup.
  EXPECT_EQ(collections_, CollectionLookup::Get());
  ContentItemPtr later = live(u"kept");
  EXPECT_TRUE(later->Get(kItemFavoriteKey, &value));
  ContentItemPtr not_favourite = live(u"dropped");
  EXPECT_FALSE(not_favourite->Get(kItemFavoriteKey, &value));
}

// Edit records go to the loopback account server, which merges them into the
// user's collection and answers with what changed.
class CollectionEditTest : public ServerSessionTest {
 protected:
  using Node = AccountServer::Node;

  // The names of the record's children, in order.
  static std::vector<std::string> Names(const Node& record) {
    std::vector<std::string> names;
    for (const Node& child : AccountServer::Children(record.Inner())) names.push_back(child.name);
    return names;
  }

  CollectionManager* collections_ = CollectionManager::Instance();
};

TEST_F(CollectionEditTest, EditRecordsAskTheServerAndChangeNothingUntilItAnswers) {
  server_.AddCollection(alice_, 6, "Private");
  server_.ApplyEdit(alice_,
                    "<Collection><Id>6</Id><Attachment><ContentId>g</ContentId>"
                    "<Weblink>http://item/</Weblink></Attachment>"
                    "<Feed><Weblink>http://f/</Weblink></Feed></Collection>");
  const uint64_t held_attachment = server_.Members(alice_, 6, "Attachment").at(0);
  const uint64_t held_feed = server_.Members(alice_, 6, "Feed").at(0);
  LogIn(u"alice@example.com", u"secret");
  AttachmentManager* attachments = AttachmentManager::Instance();
  FeedManager* feeds = FeedManager::Instance();
  ASSERT_NE(nullptr, collections_->GetCollection(false));
  ASSERT_NE(0u, attachments->GetLocalId(held_attachment));
  ASSERT_NE(0u, feeds->GetLocalId(held_feed));

  Attachment added;
  added.item_->guid_ = u"new";
  Feed added_feed;
  added_feed.weblink_ = u"http://new/";
  struct Case {
    const char* name;
    std::function<void()> edit;
    // The children of the one edit record's one member record.
    std::vector<std::string> member;
  };
  const Case kCases[] = {
      {"add attachment",
       [&] { collections_->AddAttachments({added}, false); },
       {"ContentId", "LocalId"}},
      {"remove attachments",
       [&] {
         collections_->RemoveAttachments({attachments->GetLocalId(held_attachment), 123456}, false);
       },
       {"Deleted", "Id", "LocalId"}},
      {"add feed", [&] { collections_->AddFeeds({added_feed}, false); }, {"LocalId", "Weblink"}},
      {"remove feed",
       [&] { collections_->RemoveFeeds({feeds->GetLocalId(held_feed)}, false); },
       {"Deleted", "Id", "LocalId"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const size_t sent = Sent("Collections/Edit/").size();
    const std::shared_ptr<Collection> before = collections_->GetCollection(false);
    const std::vector<uint64_t> members = before->attachmentIds_;
    c.edit();
    // Nothing changes here until the server's answer is applied.
    EXPECT_EQ(before, collections_->GetCollection(false));
    EXPECT_EQ(members, before->attachmentIds_);
    Settle();
    const std::vector<std::string> documents = Sent("Collections/Edit/");
    ASSERT_EQ(sent + 1, documents.size());
    const std::vector<Node> records = AccountServer::RequestObjects(documents.back());
    ASSERT_EQ(1u, records.size());
    const Node& record = records[0];
    EXPECT_EQ("Collection", record.name);
    EXPECT_EQ("6", AccountServer::Field(record, "Id"));
    // A fresh record: no revision, no member ids, one nested member record.
    const std::vector<std::string> names = Names(record);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ((std::vector<std::string>{"Id", "LocalId"}),
              std::vector<std::string>(names.end() - 2, names.end()));
    const Node member = AccountServer::Children(record.Inner()).at(0);
    EXPECT_EQ(c.member, Names(member));
  }
  // The removal of a local id nobody holds carries no id.
  const std::vector<Node> removals = AccountServer::Children(
      AccountServer::RequestObjects(Sent("Collections/Edit/")[1])[0].Inner());
  ASSERT_EQ(4u, removals.size());
  EXPECT_EQ(std::to_string(held_attachment), AccountServer::Field(removals[0], "Id"));
  EXPECT_EQ((std::vector<std::string>{"Deleted", "LocalId"}), Names(removals[1]));
  EXPECT_EQ("true", AccountServer::Field(removals[1], "Deleted"));

  // The server merged the four edits, and each answer was applied here.
  const std::vector<uint64_t> server_attachments = server_.Members(alice_, 6, "Attachment");
  const std::vector<uint64_t> server_feeds = server_.Members(alice_, 6, "Feed");
  ASSERT_EQ(1u, server_attachments.size());
  ASSERT_EQ(1u, server_feeds.size());
  const std::shared_ptr<Collection> held = collections_->GetCollection(false);
  EXPECT_EQ((std::vector<uint64_t>{attachments->GetLocalId(server_attachments[0])}),
            held->attachmentIds_);
  EXPECT_EQ(u"new", attachments->Get(held->attachmentIds_.at(0))->item_->guid_);
  EXPECT_EQ((std::vector<uint64_t>{feeds->GetLocalId(server_feeds[0])}), held->feedIds_);
  EXPECT_EQ(server_.Revision(alice_, "Collections"),
            PollManager::Instance()->GetRevision(u"Collections"));
}

TEST_F(CollectionEditTest, NoCollectionOrNoServerIdSendsNothing) {
  LogIn(u"alice@example.com", u"secret");
  Attachment added;
  collections_->AddAttachments({added}, false);
  collections_->RemoveAttachments({1}, false);
  collections_->AddFeeds({Feed()}, true);
  collections_->RemoveFeeds({1}, true);
  Settle();
  EXPECT_EQ(0u, Sent("Collections/Edit/").size());

  // A collection the server lists without an id.
  server_.AddObject(alice_, "Collections",
                    "<Collection><Revision>1</Revision><Access>Private</Access></Collection>");
  Tick();
  ASSERT_NE(nullptr, collections_->GetCollection(false));
  EXPECT_EQ(0u, collections_->GetCollection(false)->id());
  collections_->AddAttachments({added}, false);
  collections_->RemoveFeeds({1}, false);
  Settle();
  EXPECT_EQ(0u, Sent("Collections/Edit/").size());
}

}  // namespace
}  // namespace tesselo
