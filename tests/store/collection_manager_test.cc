#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_feed_factory.h"
#include "core/feeds/content_item.h"
#include "core/store/collection.h"
#include "core/store/ts_server_api.h"
#include "store/manager_test_support.h"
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
  void SetUp() override {
    ManagerTest::SetUp();
    TSServerApi::Instance()->edited_.clear();
  }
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

std::string Xml(const Serializable& object) { return ToUtf8(SerializableToXml(object, 0)); }

TEST_F(CollectionManagerTest, EditRecordsAskTheServerAndChangeNothingHere) {
  auto feed = MakeFeed(40, u"http://f/");
  auto attachment = MakeAttachment(12, u"g");
  auto collection = MakeCollection(6, u"Private", {12});
  ApplyObjectsToManagers({collection, feed, attachment}, false, false);
  const std::vector<uint64_t> members = collection->attachmentIds_;

  Attachment added;
  added.item_->guid_ = u"new";
  collections_->AddAttachments({added}, false);
  collections_->RemoveAttachments({attachment->local_id(), 123456}, false);
  Feed added_feed;
  added_feed.weblink_ = u"http://new/";
  collections_->AddFeeds({added_feed}, false);
  collections_->RemoveFeeds({feed->local_id()}, false);

  const auto& edited = TSServerApi::Instance()->edited_;
  ASSERT_EQ(4u, edited.size());
  std::vector<std::string> xml;
  for (const auto& request : edited) {
    ASSERT_EQ(1u, request.size());
    EXPECT_EQ(6u, request[0]->id());
    EXPECT_EQ(0u, request[0]->revision());
    EXPECT_TRUE(request[0]->attachmentIds_.empty());
    EXPECT_TRUE(request[0]->feedIds_.empty());
    xml.push_back(Xml(*request[0]));
  }
  auto local = [](const std::shared_ptr<Collection>& c) { return std::to_string(c->local_id()); };
  EXPECT_EQ("<Collection>\n\t<Attachment>\n\t\t<ContentId>new</ContentId>\n\t\t<LocalId>" +
                std::to_string(edited[0][0]->attachments_[0].local_id()) +
                "</LocalId>\n\t</Attachment>\n\t<Id>6</Id>\n\t<LocalId>" + local(edited[0][0]) +
                "</LocalId>\n</Collection>\n",
            xml[0]);
  // The unknown local id gives a record with no id.
  const auto& removals = edited[1][0]->attachments_;
  ASSERT_EQ(2u, removals.size());
  EXPECT_EQ(12u, removals[0].id());
  EXPECT_EQ(0u, removals[1].id());
  EXPECT_TRUE(removals[0].deleted() && removals[1].deleted());
  EXPECT_NE(std::string::npos, xml[1].find("\t\t<Deleted>true</Deleted>\n\t\t<Id>12</Id>\n"));
  EXPECT_EQ(
      "<Collection>\n\t<Feed>\n\t\t<LocalId>" + std::to_string(edited[2][0]->feeds_[0].local_id()) +
          "</LocalId>\n\t\t<Weblink>http://new/</Weblink>\n\t</Feed>\n\t<Id>6</Id>\n\t<LocalId>" +
          local(edited[2][0]) + "</LocalId>\n</Collection>\n",
      xml[2]);
  EXPECT_EQ("<Collection>\n\t<Feed>\n\t\t<Deleted>true</Deleted>\n\t\t<Id>40</Id>\n\t\t<LocalId>" +
                std::to_string(edited[3][0]->feeds_[0].local_id()) +
                "</LocalId>\n\t</Feed>\n\t<Id>6</Id>\n\t<LocalId>" + local(edited[3][0]) +
                "</LocalId>\n</Collection>\n",
            xml[3]);
  // Nothing changed here.
  EXPECT_EQ(members, collections_->GetCollection(false)->attachmentIds_);
  EXPECT_EQ(feed, FeedManager::Instance()->Get(feed->local_id()));
}

TEST_F(CollectionManagerTest, NoCollectionOrNoServerIdSendsNothing) {
  Attachment added;
  collections_->AddAttachments({added}, false);
  collections_->RemoveAttachments({1}, false);
  collections_->AddFeeds({Feed()}, true);
  collections_->RemoveFeeds({1}, true);
  auto without_id = MakeCollection(0, u"Private");
  collections_->ApplyServerObjects({without_id}, false);
  ASSERT_EQ(without_id, collections_->GetCollection(false));
  collections_->AddAttachments({added}, false);
  collections_->RemoveFeeds({1}, false);
  EXPECT_TRUE(TSServerApi::Instance()->edited_.empty());
}

}  // namespace
}  // namespace tesselo
