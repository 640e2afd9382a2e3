#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_feed_factory.h"
#include "core/feeds/content_item.h"
#include "core/feeds/content_item_ui_delegate.h"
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

// The same for the favourites' feeds: the live feeds of the members get the
// star, those of the deleted members lose it, with mode 1 (no action even on
// a feed the wall shows); the public collection's feeds get none.
TEST_F(CollectionManagerTest, ApplyingStarsTheLiveFeedsOfTheFavourites) {
  struct Actions : ContentItemUIDelegate {
    bool RequestFavoriteFeed(const ContentFeedPtr&) override {
      ++calls;
      return true;
    }
    void AddFeedToFavorites(const ContentFeedPtr&) override { ++calls; }
    void RemoveFeedFromFavorites(const ContentFeedPtr&) override { ++calls; }
    int calls = 0;
  } actions;
  const string16 prefix = u"http://feeds.example.test/";
  struct Case {
    const char* name;
    bool before;
    bool after;
  };
  const Case kCases[] = {
      {"kept", false, true},
      {"dropped", true, false},
      {"shared", false, false},
      {"unknown", true, true},
  };
  std::vector<ContentFeedPtr> live;
  for (const Case& c : kCases) {
    live.push_back(CreateContentFeed(kContentSourceRss, prefix + Utf8ToUtf16(c.name)));
    if (c.before) live.back()->Set(kFeedFavoriteKey, u"true", PropertyGroup::kChangeInitialize);
    live.back()->uiDelegate_ = &actions;
  }
  auto favourites = MakeCollection(1, u"Private");
  favourites->feedIds_ = {40};
  favourites->deletedFeedIds_ = {41};
  auto shared = MakeCollection(2, u"Public");
  shared->feedIds_ = {42};
  ApplyObjectsToManagers({favourites, shared, MakeFeed(40, prefix + u"kept"),
                          MakeFeed(41, prefix + u"dropped"), MakeFeed(42, prefix + u"shared")},
                         false, false);
  pump_.Drain();
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].name);
    string16 value;
    EXPECT_EQ(kCases[i].after, live[i]->Get(kFeedFavoriteKey, &value));
    live[i]->uiDelegate_ = nullptr;
  }
  EXPECT_EQ(0, actions.calls);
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

// The user's star and unstar clicks on members while the server's answers
// to the edits wait at a gate: whatever order the answers come in, the state
// here follows the user's last click at every step, and the server ends
// with what the user wanted, each member once.
class MemberWishTest : public CollectionEditTest {
 protected:
  // One member: a live item or a feed, with what the user last wanted.
  struct Member {
    ContentItemPtr item;
    ContentFeedPtr feed;
    bool wish = false;
  };

  void SetUp() override {
    CollectionEditTest::SetUp();
    if (HasFatalFailure()) return;
    server_.AddCollection(alice_, 6, "Private");
    LogIn(u"alice@example.com", u"secret");
    ASSERT_NE(nullptr, collections_->GetCollection(false));
  }

  Member MakeMember(bool feed, const string16& name) {
    Member member;
    if (feed) {
      member.feed = CreateContentFeed(kContentSourceRss, u"http://feeds.example.test/" + name);
    } else {
      member.item = std::make_shared<ContentItem>(shown_);
      member.item->guid_ = name;
      member.item->link_ = u"http://photos.example.test/" + name;
      member.item->EnsureProperties();
    }
    return member;
  }

  uint64_t Find(const Member& member) {
    return member.item ? collections_->FindAttachment(member.item, false)
                       : collections_->FindFeed(member.feed, false);
  }

  // The click: the item or feed shows the star at once (no wall shows it, so
  // no action follows), then the edit is asked for as the item actions ask
  // for it.
  void Click(Member& member, bool star) {
    member.wish = star;
    PropertyGroup& shown = member.item ? static_cast<PropertyGroup&>(*member.item)
                                       : static_cast<PropertyGroup&>(*member.feed);
    const char16* key = member.item ? kItemFavoriteKey : kFeedFavoriteKey;
    if (star) {
      shown.Set(key, u"true", PropertyGroup::kChangeExternal);
    } else {
      shown.Remove(key, PropertyGroup::kChangeExternal);
    }
    const uint64_t found = Find(member);
    if (star && found == 0) {
      if (member.item) {
        collections_->AddAttachments({Attachment(member.item)}, false);
      } else {
        collections_->AddFeeds({Feed(member.feed)}, false);
      }
    } else if (!star && found != 0) {
      if (member.item) {
        collections_->RemoveAttachments({found}, false);
      } else {
        collections_->RemoveFeeds({found}, false);
      }
    }
  }

  static bool Marked(const Member& member) {
    return member.item ? Starred(*member.item, kItemFavoriteKey)
                       : Starred(*member.feed, kFeedFavoriteKey);
  }
  static bool Starred(PropertyGroup& shown, const char16* key) {
    string16 value;
    return shown.Get(key, &value) && value == u"true";
  }

  // How many of the held collection's members are this one. (A change the
  // server delivers twice, with the edit's answer and a list, may list the
  // same member twice: that one counts once.)
  size_t HeldCopies(const Member& member) {
    const std::shared_ptr<Collection> held = collections_->GetCollection(false);
    std::set<uint64_t> copies;
    if (member.item) {
      for (uint64_t id : held->attachmentIds_) {
        auto attachment = AttachmentManager::Instance()->Get(id);
        if (attachment && attachment->Matches(member.item)) copies.insert(id);
      }
    } else {
      for (uint64_t id : held->feedIds_) {
        auto feed = FeedManager::Instance()->Get(id);
        if (feed && feed->Matches(member.feed)) copies.insert(id);
      }
    }
    return copies.size();
  }

  // The server ids of the held collection's attachments or feeds, sorted.
  std::vector<uint64_t> HeldServerIds(bool feed) {
    const std::shared_ptr<Collection> held = collections_->GetCollection(false);
    return Sorted(feed ? FeedManager::Instance()->GetIds(held->feedIds_)
                       : AttachmentManager::Instance()->GetIds(held->attachmentIds_));
  }
  // Sorted, each once.
  static std::vector<uint64_t> Sorted(std::vector<uint64_t> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
  }

  void ExpectFollowsTheWish(const Member& member) {
    EXPECT_EQ(member.wish, Find(member) != 0);
    EXPECT_EQ(member.wish, Marked(member));
  }

  // Every request made so far has reached the server or its gate.
  void AllAtTheServer() {
    RunUntil([this] { return TSServerRequest::LiveCount() == server_.held(); });
  }

  ContentFeedPtr shown_ = CreateContentFeed(kContentSourceRss, u"http://photos.example.test/rss");
};

TEST_F(MemberWishTest, TheLastClickWinsWhateverOrderTheAnswersComeIn) {
  struct Case {
    const char* name;
    bool starred;              // before the clicks
    std::vector<bool> clicks;  // true: star, false: unstar
  };
  const Case kCases[] = {
      {"unstar, star", true, {false, true}},
      {"star, unstar", false, {true, false}},
      {"star, unstar, star", false, {true, false, true}},
      {"unstar, star, unstar", true, {false, true, false}},
  };
  int round = 0;
  for (bool feed : {false, true}) {
    for (const Case& c : kCases) {
      for (bool newest_first : {false, true}) {
        SCOPED_TRACE(std::string(feed ? "feed: " : "item: ") + c.name +
                     (newest_first ? ", newest answer first" : ", oldest answer first"));
        // Two members clicked in turn, so that answers of both wait at once.
        const string16 tag = Utf8ToUtf16(std::to_string(++round));
        std::vector<Member> members = {MakeMember(feed, u"a" + tag), MakeMember(feed, u"b" + tag)};
        if (c.starred) {
          for (Member& member : members) Click(member, true);
          Settle();
        }
        for (Member& member : members) {
          ASSERT_EQ(c.starred, Find(member) != 0);
          ASSERT_EQ(c.starred ? 1u : 0u, HeldCopies(member));
        }

        server_.ShutGate("Collections/Edit", true);
        for (bool star : c.clicks) {
          for (Member& member : members) {
            Click(member, star);
            ExpectFollowsTheWish(member);
          }
        }
        AllAtTheServer();
        ASSERT_GT(server_.gated(), 0u);
        while (server_.gated() > 0) {
          ASSERT_TRUE(server_.ReleaseGated(newest_first ? server_.gated() - 1 : 0));
          Settle();
          AllAtTheServer();
          for (const Member& member : members) ExpectFollowsTheWish(member);
        }
        server_.ShutGate("Collections/Edit", false);
        Settle();

        for (const Member& member : members) {
          ExpectFollowsTheWish(member);
          EXPECT_EQ(member.wish ? 1u : 0u, HeldCopies(member));
        }
        // The server holds exactly what is held here.
        EXPECT_EQ(Sorted(server_.Members(alice_, 6, feed ? "Feed" : "Attachment")),
                  HeldServerIds(feed));
        // Back to nothing for the next round.
        for (Member& member : members) Click(member, false);
        Settle();
      }
    }
  }
  EXPECT_TRUE(notices_.messages.empty());
}

// A refused edit: the state here and the star shown are the server's again
// and the failure is told; a click the other way made meanwhile stands.
TEST_F(MemberWishTest, ARefusedEditLeavesTheServersStateShown) {
  struct Case {
    const char* name;
    bool starred;
    std::vector<bool> clicks;
    bool ends;
  };
  const Case kCases[] = {
      {"a refused star", false, {true}, false},
      {"a refused unstar", true, {false}, true},
      {"a refused star, unstarred meanwhile", false, {true, false}, false},
      {"a refused unstar, starred again meanwhile", true, {false, true}, true},
  };
  int round = 0;
  for (bool feed : {false, true}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(feed ? "feed: " : "item: ") + c.name);
      Member member = MakeMember(feed, u"r" + Utf8ToUtf16(std::to_string(++round)));
      if (c.starred) {
        Click(member, true);
        Settle();
        ASSERT_EQ(1u, HeldCopies(member));
      }
      const size_t told = notices_.messages.size();
      server_.ScriptFault("Collections/Edit", AccountServer::Fault::kError6);
      for (bool star : c.clicks) Click(member, star);
      Settle();
      EXPECT_EQ(c.ends, Find(member) != 0);
      EXPECT_EQ(c.ends, Marked(member));
      EXPECT_EQ(c.ends ? 1u : 0u, HeldCopies(member));
      EXPECT_EQ(HeldServerIds(feed),
                Sorted(server_.Members(alice_, 6, feed ? "Feed" : "Attachment")));
      EXPECT_EQ(told + 1, notices_.messages.size());
      member.wish = c.ends;
      Click(member, false);
      Settle();
    }
  }
}

// The wall's feed star as the item actions handle it: a star asks for the
// add, an unstar for the removal. Whatever the server answers, every live
// feed of the address ends showing the server's state, and putting the star
// back in line asks the actions for nothing: the click's edit is the only
// one sent.
TEST_F(MemberWishTest, AFeedsStarFollowsTheAnswerWithoutAnEditOfItsOwn) {
  struct Actions : ContentItemUIDelegate {
    bool RequestFavoriteFeed(const ContentFeedPtr&) override {
      calls.push_back("request");
      return true;
    }
    void AddFeedToFavorites(const ContentFeedPtr& feed) override {
      calls.push_back("add");
      CollectionManager* collections = CollectionManager::Instance();
      if (collections->FindFeed(feed, false) == 0) collections->AddFeeds({Feed(feed)}, false);
    }
    void RemoveFeedFromFavorites(const ContentFeedPtr& feed) override {
      calls.push_back("remove");
      CollectionManager* collections = CollectionManager::Instance();
      if (const uint64_t found = collections->FindFeed(feed, false)) {
        collections->RemoveFeeds({found}, false);
      }
    }
    std::vector<std::string> calls;
  };
  struct Case {
    const char* name;
    bool starred;  // before the click
    bool refused;
    bool ends;
    std::vector<std::string> calls;  // the click's own
  };
  const Case kCases[] = {
      {"a refused star", false, true, false, {"request", "add"}},
      {"a refused unstar", true, true, true, {"remove"}},
      {"an accepted star", false, false, true, {"request", "add"}},
      {"an accepted unstar", true, false, false, {"remove"}},
  };
  int round = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const string16 address =
        u"http://feeds.example.test/star" + Utf8ToUtf16(std::to_string(++round));
    if (c.starred) {
      collections_->AddFeeds({Feed(CreateContentFeed(kContentSourceRss, address))}, false);
      Settle();
    }
    Actions actions;
    ContentFeedPtr shown = CreateContentFeed(kContentSourceRss, address);
    ASSERT_EQ(c.starred, Starred(*shown, kFeedFavoriteKey));
    shown->uiDelegate_ = &actions;

    const size_t sent = Sent("Collections/Edit/").size();
    if (c.refused) server_.ScriptFault("Collections/Edit", AccountServer::Fault::kError6);
    if (c.starred) {
      shown->Remove(kFeedFavoriteKey, PropertyGroup::kChangeExternal);
    } else {
      shown->Set(kFeedFavoriteKey, u"true", PropertyGroup::kChangeExternal);
    }
    // Another feed of the address, made while the edit is under way, shows
    // the wish.
    ContentFeedPtr twin = CreateContentFeed(kContentSourceRss, address);
    EXPECT_EQ(!c.starred, Starred(*twin, kFeedFavoriteKey));
    Settle();
    EXPECT_EQ(c.calls, actions.calls);
    EXPECT_EQ(sent + 1, Sent("Collections/Edit/").size());
    EXPECT_EQ(c.ends, collections_->FindFeed(shown, false) != 0);
    EXPECT_EQ(c.ends, Starred(*shown, kFeedFavoriteKey));
    EXPECT_EQ(c.ends, Starred(*twin, kFeedFavoriteKey));
    shown->uiDelegate_ = nullptr;
  }
}

// A logout drops what was wished while edits were under way; their late
// answers change nothing, and the next login shows what the server did.
TEST_F(MemberWishTest, ALogoutForgetsTheWishesOfEditsUnderWay) {
  Member member = MakeMember(false, u"gone");
  server_.ShutGate("Collections/Edit", true);
  Click(member, true);
  AllAtTheServer();
  ASSERT_EQ(1u, server_.gated());
  EXPECT_NE(0u, Find(member));
  LoginManager::Instance()->Logout();
  RunUntil([] { return LoginManager::Instance()->state() == kLoginStateNotLoggedIn; });
  EXPECT_EQ(0u, Find(member));
  server_.ShutGate("Collections/Edit", false);
  server_.Release();
  Settle();
  EXPECT_EQ(0u, Find(member));
  EXPECT_EQ(nullptr, collections_->GetCollection(false));

  LogIn(u"alice@example.com", u"secret");
  EXPECT_NE(0u, Find(member));
  EXPECT_EQ(1u, HeldCopies(member));
}

}  // namespace
}  // namespace tesselo
