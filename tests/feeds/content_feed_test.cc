/*
 * Checks a feed from its making to its marks: the factory picks and initializes it by source or
 * address, then items, titles and addresses are read from it. Properties sit in an inner group
 * whose changes the feed passes on, and the mode of a change decides whether the delegate is
 * asked. Initialized feeds can also be reached all at once by address, which is how marks arrive
 * from the collections and vanish at logout.
 */
#include "core/feeds/content_feed.h"
#include "common/proto/FargroveInterface.pb.h"
#include "core/feeds/content_feed_factory.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/feeds/collection_lookup.h"
#include "core/feeds/content_item_ui_delegate.h"
#include "core/foundation/utf.h"

namespace tesselo {
namespace {

// Ties the item to the feed without adding it to the list, so a test can choose when and where it
// goes in.
ContentItemPtr MakeItem(const ContentFeedPtr& feed, const std::string& guid) {
  auto item = std::make_shared<ContentItem>(feed);
  item->guid_ = Utf8ToUtf16(guid);
  return item;
}

// Records what the feed asks of the favourites side.
class FeedFavoritesRecorder : public ContentItemUIDelegate {
 public:
  // The answer decides what follows: with false the feed neither stores the mark nor calls the add
  // below.
  bool RequestFavoriteFeed(const std::shared_ptr<ContentFeed>& feed) override {
    calls.push_back("request");
    return logged_in;
  }
  void AddFeedToFavorites(const std::shared_ptr<ContentFeed>& feed) override {
    calls.push_back("add");
  }
  void RemoveFeedFromFavorites(const std::shared_ptr<ContentFeed>& feed) override {
    calls.push_back("remove");
  }
  string16 GetFilterMenuLabel() override { return filter_label; }

  bool logged_in = false;
  string16 filter_label;
  std::vector<std::string> calls;
};

TEST(ContentFeedTest, CreateMakesTheFeedOfEachSourceInitialized) {
  struct Case {
    ContentSources source;
    bool made;
  };
  // The sources with false give null from the factory and not an uninitialized feed, so callers
  // have to check the result.
  const Case cases[] = {
      {11, true},  {21, true},  {30, true}, {32, true},  {35, true},
      {33, false},  // no photo album matches
      {31, false}, {12, false}, {0, false}, {22, false}, {-1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    ContentFeedPtr feed = CreateContentFeed(c.source, u"7");
    // An ASSERT on the whole comparison, so that a missing feed ends the test before it is
    // dereferenced.
    ASSERT_EQ(c.made, feed != nullptr);
    if (!feed) continue;
    EXPECT_EQ(c.source, feed->source());
    EXPECT_TRUE(feed->initialized());
    EXPECT_TRUE(feed->feedItem());
  }
}

TEST(ContentFeedTest, AttachmentFeedsAreKeptPerIdAndInitializedEachTime) {
  ContentFeedPtr first = CreateContentFeed(kContentSourceAttachment, u"42");
  ContentItemPtr first_item = first->feedItem();
  ContentFeedPtr again = CreateContentFeed(kContentSourceAttachment, u"42");
  EXPECT_EQ(first, again);
  // The feed is the same object but is initialized again when handed out, which gives it a new
  // feed item. The first item is still held here, so the two addresses cannot coincide by reuse.
  EXPECT_NE(first_item, again->feedItem());
  EXPECT_EQ(u"42", first->GetUrl());
  // A non-numeric id reaches the factory as 0.
  EXPECT_EQ(u"", CreateContentFeed(kContentSourceAttachment, u"x1")->GetUrl());
}

TEST(ContentFeedTest, CreateFromUri) {
  struct Case {
    const char16* uri;
    ContentSources source;  // 0: null
    const char16* url;
    const char16* fullUri;
  };
  // The prefix is matched without regard to capitals. "feed:" is dropped for good, while a script
  // feed keeps its prefix in the full URI, in small letters: "JSFEED:x" has the URL "x" and the
  // URI "jsfeed:x". Text without a prefix takes the plain route, and empty text gives no feed.
  const Case cases[] = {
      {u"FEED:http://a/b", 11, u"http://a/b", u"http://a/b"},
      {u"feed:http://a/b", 11, u"http://a/b", u"http://a/b"},
      {u"http://a/b", 11, u"http://a/b", u"http://a/b"},
      {u"JSFEED:x", 35, u"x", u"jsfeed:x"},
      {u"jsfeed:http://p/", 35, u"http://p/", u"jsfeed:http://p/"},
      {u"", 0, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.uri));
    ContentFeedPtr feed = CreateContentFeedFromUri(c.uri);
    if (c.source == 0) {
      EXPECT_FALSE(feed);
      continue;
    }
    ASSERT_TRUE(feed);
    EXPECT_EQ(c.source, feed->source());
    EXPECT_EQ(c.url, feed->GetUrl());
    EXPECT_EQ(c.fullUri, feed->GetUri());
    EXPECT_TRUE(feed->initialized());
  }
}

TEST(ContentFeedTest, OriginFollowsTheSource) {
  using O = UserActivityLog_StartFeedEvent_FeedOrigin;
  const std::pair<ContentSources, O> cases[] = {
      {11, UserActivityLog_StartFeedEvent_FeedOrigin_kOriginMediaRss},
      {12, UserActivityLog_StartFeedEvent_FeedOrigin_kOriginMediaRss},
      {30, UserActivityLog_StartFeedEvent_FeedOrigin_kOriginMediaRss},
      {32, UserActivityLog_StartFeedEvent_FeedOrigin_kOriginVistramaQuick},
      {21, UserActivityLog_StartFeedEvent_FeedOrigin_kOriginLocal},
      {33, UserActivityLog_StartFeedEvent_FeedOrigin_kOriginLocal},
      {35, UserActivityLog_StartFeedEvent_FeedOrigin_kOriginScraper},
      {2, UserActivityLog_StartFeedEvent_FeedOrigin_kOriginScraper},
  };
  for (const auto& [source, origin] : cases) {
    SCOPED_TRACE(source);
    // The feed is constructed directly, so the origin can also be asked of sources the factory
    // refuses, such as 12 and 33.
    EXPECT_EQ(origin, ContentFeed(source, u"u").origin());
  }
}

TEST(ContentFeedTest, CreateEmptyIsPlainAndComplete) {
  ContentFeedPtr feed = ContentFeed::CreateEmpty();
  EXPECT_EQ(kContentSourcePlain, feed->source());
  EXPECT_TRUE(feed->initialized());
  // Both ranges are {0, 0}: the feed counts as fully loaded, so nobody waits for items that will
  // not come.
  EXPECT_EQ((IndexRange{0, 0}), feed->loadedRange());
  EXPECT_EQ((IndexRange{0, 0}), feed->bounds());
}

TEST(ContentFeedTest, CreateWithPropertiesSetsTheSavedProperties) {
  ContentFeedPtr feed = CreateContentFeedWithProperties(kContentSourceRss, u"http://a/",
                                                        {{u"k1", u"v1"}, {u"k2", u"v2"}});
  ASSERT_TRUE(feed);
  EXPECT_EQ(u"http://a/", feed->GetUrl());
  string16 value;
  EXPECT_TRUE(feed->Get(u"k2", &value));
  EXPECT_EQ(u"v2", value);

  // When the source yields no feed the properties have nowhere to go, and the result is null.
  EXPECT_FALSE(CreateContentFeedWithProperties(kContentSourceNone, u"", {{u"k1", u"v1"}}));
}

TEST(ContentFeedTest, SpecQuery) {
  struct Case {
    const char* name;
    ContentSources source;
    const char16* url;
    const char16* pageUrl;
    const char16* layoutName;
    const char16* layoutUri;
    const char16* query;
  };
  const Case cases[] = {
      {"rss", 11, u"http://a/b?c=d", u"", u"", u"", u"cs=11&url=http%3A%2F%2Fa%2Fb%3Fc%3Dd"},
      {"page url wins", 11, u"http://a/", u"http://a/2", u"", u"", u"cs=11&url=http%3A%2F%2Fa%2F2"},
      {"script feed", 35, u"x.y", u"", u"", u"", u"url=jsfeed%3Ax.y"},
      {"layout", 11, u"http://a/", u"", u"Local", u"local:x", u"lt=Local&lu=local%3Ax"},
      {"half a layout", 11, u"http://a/", u"", u"Local", u"", u"cs=11&url=http%3A%2F%2Fa%2F"},
      {"no url", 12, u"", u"", u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentFeed feed(c.source, c.url);
    feed.layoutRef_ = {c.layoutName, c.layoutUri};
    EXPECT_EQ(c.query, feed.GetSpecQuery(c.pageUrl));
  }
}

TEST(ContentFeedTest, DisplayTitle) {
  FeedFavoritesRecorder delegate;
  struct Case {
    const char* name;
    const char16* title;
    const char16* layout;
    const char16* provider;
    const char16* query;
    const char16* filter;
    const char16* expected;
  };
  // With a layout the title becomes layout, title, filter and query, skipping empty parts, and the
  // provider is not shown. Without a layout, provider and query replace the title, but only when
  // there is a query: provider "P" alone still shows "T".
  const Case cases[] = {
      {"title only", u"T", u"", u"", u"", u"", u"T"},
      {"search", u"T", u"", u"P", u"Q", u"", u"P \u00BB Q"},
      {"provider without query", u"T", u"", u"P", u"", u"", u"T"},
      {"layout", u"T", u"L", u"P", u"", u"", u"L \u00BB T"},
      {"layout, filter and query", u"T", u"L", u"P", u"Q", u"F", u"L \u00BB T \u00BB F \u00BB Q"},
      {"empty", u"", u"", u"", u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentFeed feed(kContentSourceRss, u"u");
    feed.title_ = c.title;
    feed.layoutRef_.first = c.layout;
    feed.searchProvider_ = c.provider;
    feed.searchQuery_ = c.query;
    // The filter text is not stored in the feed but asked of its delegate, so it is set here
    // before the title is read.
    delegate.filter_label = c.filter;
    feed.uiDelegate_ = &delegate;
    EXPECT_EQ(c.expected, feed.GetDisplayTitle());
  }
}

TEST(ContentFeedTest, ItemsKeepOrderAndTheGuidIndexTheLaterItem) {
  ContentFeedPtr feed = ContentFeed::CreateEmpty();
  ContentItemPtr c = MakeItem(feed, "c");
  // The last argument chooses the end: true appends, false puts the batch in front.
  EXPECT_EQ(1u, feed->AddItems({c}, u"http://page/1", true));
  ContentItemPtr a = MakeItem(feed, "a"), b = MakeItem(feed, "b");
  EXPECT_EQ(2u, feed->AddItems({a, b}, u"http://page/0", false));
  // The batch goes in front as a whole and keeps its own order, so the list reads a, b, c and not
  // b, a, c.
  EXPECT_EQ((std::vector<ContentItemPtr>{a, b, c}), feed->items());
  EXPECT_EQ(u"http://page/0", a->pageUrl_);
  // Adding also fills in the item's saved XML, which has to match what the item would write now.
  EXPECT_EQ(a->ToMediaRss(u"", u""), a->mediaRssXml_);

  ContentItemPtr c2 = MakeItem(feed, "c");
  // An item that already has a page address keeps it; only an empty one takes the address of the
  // page it came with.
  c2->pageUrl_ = u"kept";
  feed->AddItem(c2, u"http://page/2", true);
  EXPECT_EQ(4u, feed->items().size());
  // Both items with the GUID "c" stay in the list, which now has four entries, but the lookup
  // finds the one added last.
  EXPECT_EQ(c2, feed->FindItemById(u"c"));
  EXPECT_EQ(u"kept", c2->pageUrl_);
  EXPECT_FALSE(feed->AddItem(nullptr, u"", true));

  EXPECT_EQ(nullptr, feed->GetPreviousItem(a));
  EXPECT_EQ(a, feed->GetPreviousItem(b));
  EXPECT_EQ(c, feed->GetNextItem(b));
  // Neighbours are found by the item itself and not by its GUID: c2 is last and has no next one,
  // though c shares its GUID and stands before it.
  EXPECT_EQ(nullptr, feed->GetNextItem(c2));
  ContentItemPtr stranger = MakeItem(feed, "s");
  EXPECT_EQ(nullptr, feed->GetNextItem(stranger));
  EXPECT_EQ(nullptr, feed->GetPreviousItem(stranger));

  feed->ClearItems();
  EXPECT_TRUE(feed->items().empty());
  EXPECT_EQ(nullptr, feed->FindItemById(u"c"));  // the index goes with the list
}

TEST(ContentFeedTest, TheItemPastTheCapIsDropped) {
  ContentFeedPtr feed = ContentFeed::CreateEmpty();
  std::vector<ContentItemPtr> batch;
  // Fills the feed exactly to the limit, so the very next item is the first to be refused.
  for (uint64_t i = 0; i < ContentFeed::kMaxItems; ++i) {
    batch.push_back(std::make_shared<ContentItem>(feed));
  }
  EXPECT_EQ(ContentFeed::kMaxItems, feed->AddItems(batch, u"", true));
  ContentItemPtr extra = MakeItem(feed, "extra");
  EXPECT_FALSE(feed->AddItem(extra, u"", true));
  // Adding at the front is refused as well and does not push the last item out.
  EXPECT_FALSE(feed->AddItem(extra, u"", false));
  EXPECT_EQ(ContentFeed::kMaxItems, feed->items().size());
  // A refused item must not remain in the index, where it would be found without being in the
  // list.
  EXPECT_EQ(nullptr, feed->FindItemById(u"extra"));
  feed->SetCompleteRange();
  EXPECT_EQ((IndexRange{0, 10000}), feed->bounds());
}

TEST(ContentFeedTest, FavouriteHookActsOnlyOnExternalChangesWithADelegate) {
  auto feed = CreateContentFeed(kContentSourceRss, u"http://a/");
  FeedFavoritesRecorder delegate;
  string16 value;

  // Modes 1 and 2 store without any action; no delegate stores too.
  feed->Set(kFeedFavoriteKey, u"true", PropertyGroup::kChangeInitialize);
  EXPECT_TRUE(feed->Get(kFeedFavoriteKey, &value));
  // Removing in the internal mode is just clearing up: it resets the mark between steps without
  // calling the delegate.
  feed->Remove(kFeedFavoriteKey, PropertyGroup::kChangeInternal);
  feed->Set(kFeedFavoriteKey, u"true", PropertyGroup::kChangeExternal);
  EXPECT_TRUE(feed->Get(kFeedFavoriteKey, &value));
  feed->Remove(kFeedFavoriteKey, PropertyGroup::kChangeInternal);

  feed->uiDelegate_ = &delegate;
  // A delegate is attached by now, but the change is the engine's own, so the delegate hears
  // nothing.
  feed->Set(kFeedFavoriteKey, u"true", PropertyGroup::kChangeInternal);
  EXPECT_TRUE(delegate.calls.empty());
  feed->Remove(kFeedFavoriteKey, PropertyGroup::kChangeInternal);

  // Logged out: the request is refused and nothing is stored.
  feed->Set(kFeedFavoriteKey, u"true", PropertyGroup::kChangeExternal);
  // The request comes before the storing, so a refusal leaves no mark that would have to be taken
  // back.
  EXPECT_FALSE(feed->Get(kFeedFavoriteKey, &value));
  EXPECT_EQ(std::vector<std::string>{"request"}, delegate.calls);

  delegate.logged_in = true;
  delegate.calls.clear();
  feed->Set(kFeedFavoriteKey, u"true", PropertyGroup::kChangeExternal);
  feed->Remove(kFeedFavoriteKey, PropertyGroup::kChangeExternal);
  // A star asks first and then adds, while an unstar goes straight to removal without a request.
  EXPECT_EQ((std::vector<std::string>{"request", "add", "remove"}), delegate.calls);
}

TEST(ContentFeedTest, ChangesOfTheInnerGroupAreReemitted) {
  // Writes each change as key, "=", value and the mode's number, with "-" for a removal. "k=v0" is
  // thus the value v set in the external mode.
  struct Listener : sigslot::has_slots<> {
    void On(PropertyGroup* group, const string16& key, const string16* value,
            PropertyGroup::ChangeMode mode) {
      keys.push_back(Utf16ToUtf8(key) + "=" + (value ? Utf16ToUtf8(*value) : "-") +
                     std::to_string(mode));
      EXPECT_NE(nullptr, group);
    }
    std::vector<std::string> keys;
  } listener;
  ContentFeed feed(kContentSourceRss, u"http://a/");
  feed.propertyChanged_.connect(&listener, &Listener::On);
  feed.SetNavBarText(u"text");
  feed.SetUrl(u"http://b/");
  feed.Remove(kFeedNavBarTextKey, PropertyGroup::kChangeExternal);
  // The two setters report mode 2, the internal one, and the removal shows the external mode 0 it
  // was given. The mode has to pass through unchanged, since listeners decide by it.
  EXPECT_EQ((std::vector<std::string>{"com.vistrama.nav-bar.text=text2",
                                      "com.vistrama.feed.url=http://b/2",
                                      "com.vistrama.nav-bar.text=-0"}),
            listener.keys);
  // A replacement group gets the properties and keeps forwarding.
  auto* group = new InMemoryPropertyGroup;
  // The swap has to carry over two things: the stored properties, read directly from the new group
  // below, and the forwarding of changes, shown by the "k=v0" that still arrives.
  feed.ReplacePropertyGroup(group);
  string16 value;
  EXPECT_TRUE(group->Get(kFeedUrlKey, &value));
  EXPECT_EQ(u"http://b/", value);
  feed.Set(u"k", u"v", PropertyGroup::kChangeExternal);
  EXPECT_EQ("k=v0", listener.keys.back());
}

TEST(ContentFeedTest, FavouriteFlagFromTheCollections) {
  // Knows one address and answers 9 for it. Any id other than 0 means the feed is in a collection,
  // so the number itself does not matter.
  struct Lookup : CollectionLookup {
    uint64_t FindFeed(const std::shared_ptr<ContentFeed>& feed, bool is_public) override {
      EXPECT_FALSE(is_public);
      return feed->GetUrl() == u"http://fav/" ? 9 : 0;
    }
    uint64_t FindAttachment(const std::shared_ptr<ContentItem>&, bool) override { return 0; }
  } lookup;
  CollectionLookup::ScopedInstall installed(&lookup);
  string16 value;
  EXPECT_TRUE(CreateContentFeed(11, u"http://fav/")->Get(kFeedFavoriteKey, &value));
  EXPECT_EQ(u"true", value);
  // For a feed in no collection the key is missing altogether; it is not stored as "false".
  EXPECT_FALSE(CreateContentFeed(11, u"http://other/")->Get(kFeedFavoriteKey, &value));
}

// The store reaches every live initialized feed of an address as it is now
// (a script feed's with its prefix), straight through the inner group with
// mode 1: no favourite action even on a feed the wall shows. Feeds gone, or
// never initialized, are not reached.
TEST(ContentFeedTest, MarksReachTheLiveFeedsOfAnAddress) {
  const string16 address = u"http://marks.example.test/a";
  FeedFavoritesRecorder delegate;
  delegate.logged_in = true;
  struct Listener : sigslot::has_slots<> {
    void On(PropertyGroup*, const string16& key, const string16*, PropertyGroup::ChangeMode mode) {
      if (key == kFeedFavoriteKey) modes.push_back(mode);
    }
    std::vector<PropertyGroup::ChangeMode> modes;
  } listener;

  ContentFeedPtr shown = CreateContentFeed(kContentSourceRss, address);
  shown->uiDelegate_ = &delegate;
  shown->propertyChanged_.connect(&listener, &Listener::On);
  ContentFeedPtr twin = CreateContentFeed(kContentSourceRss, address);
  ContentFeedPtr other = CreateContentFeed(kContentSourceRss, u"http://marks.example.test/b");
  ContentFeedPtr script = CreateContentFeed(kContentSourceJavaScript, address);
  ContentFeedPtr moved = CreateContentFeed(kContentSourceRss, u"http://marks.example.test/old");
  // Created under another address and moved to this one, while renamed goes the other way. Only
  // the present address may count, so a list keyed by the address at creation would get both
  // wrong.
  moved->SetUrl(address);
  ContentFeedPtr renamed = CreateContentFeed(kContentSourceRss, address);
  renamed->SetUrl(u"http://marks.example.test/new");
  // Made without the factory and therefore not initialized, which is what keeps it out of reach
  // despite the matching address.
  auto unlisted = std::make_shared<ContentFeed>(kContentSourceRss, address);
  ContentFeedPtr gone = CreateContentFeed(kContentSourceRss, address);
  gone.reset();

  struct Step {
    const char* name;
    string16 uri;
    bool set;  // else removed
    // shown, twin, other, script, moved, renamed, unlisted
    std::vector<bool> starred;
  };
  // The steps build on each other. Setting the plain address marks shown, twin and moved; the
  // prefixed one adds script; removing the plain one leaves script marked. The last step matches
  // no feed and must change nothing.
  const Step kSteps[] = {
      {"set", address, true, {true, true, false, false, true, false, false}},
      {"set, script", kJsFeedPrefix + address, true, {true, true, false, true, true, false, false}},
      {"removed", address, false, {false, false, false, true, false, false, false}},
      {"removed, no feed",
       u"http://marks.example.test/none",
       false,
       {false, false, false, true, false, false, false}},
  };
  const ContentFeedPtr feeds[] = {shown, twin, other, script, moved, renamed, unlisted};
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    if (step.set) {
      ContentFeed::SetPropertyOnMatching(step.uri, kFeedFavoriteKey, u"true");
    } else {
      ContentFeed::RemovePropertyOnMatching(step.uri, kFeedFavoriteKey);
    }
    for (size_t i = 0; i < std::size(feeds); ++i) {
      SCOPED_TRACE(i);
      string16 value;
      EXPECT_EQ(step.starred[i], feeds[i]->Get(kFeedFavoriteKey, &value));
    }
  }
  std::vector<ContentFeedPtr> found;
  ContentFeed::FindLiveFeeds(address, &found);
  // The size is checked beside the set, because a set would hide a feed that was returned twice.
  EXPECT_EQ(3u, found.size());
  EXPECT_EQ((std::set<ContentFeedPtr>{shown, twin, moved}),
            std::set<ContentFeedPtr>(found.begin(), found.end()));
  EXPECT_TRUE(delegate.calls.empty());
  // With no recorded change the loop below would pass without checking anything.
  ASSERT_FALSE(listener.modes.empty());
  for (PropertyGroup::ChangeMode mode : listener.modes) {
    EXPECT_EQ(PropertyGroup::kChangeInitialize, mode);
  }
}

// At logout the stars go from every live feed, of any address, as the
// engine's own change: no delegate is asked.
TEST(ContentFeedTest, RemovingFromAllReachesEveryLiveFeedAndNoDelegate) {
  FeedFavoritesRecorder delegate;
  delegate.logged_in = true;
  ContentFeedPtr shown = CreateContentFeed(kContentSourceRss, u"http://all.example.test/a");
  shown->uiDelegate_ = &delegate;
  ContentFeedPtr script = CreateContentFeed(kContentSourceJavaScript, u"http://all.example.test/b");
  const ContentFeedPtr feeds[] = {shown, script};
  for (const ContentFeedPtr& feed : feeds) {
    // The initialize mode marks the feeds without a call to the delegate, so its list is still
    // empty when the removal starts.
    feed->Set(kFeedFavoriteKey, u"true", PropertyGroup::kChangeInitialize);
  }
  ContentFeed::RemovePropertyFromAll(kFeedFavoriteKey);
  for (const ContentFeedPtr& feed : feeds) {
    string16 value;
    // Both feeds lose the mark in one call, although they differ in address and kind and only one
    // has a delegate.
    EXPECT_FALSE(feed->Get(kFeedFavoriteKey, &value));
  }
  EXPECT_TRUE(delegate.calls.empty());
}

TEST(ContentFeedTest, FeedDataIsHandedOutAsACopy) {
  ContentFeed feed(kContentSourceRss, u"u");
  // Before any data is set the answer is null and not an empty document.
  EXPECT_EQ(nullptr, feed.GetFeedData());
  const std::string xml = "<feedData><a x=\"1\"/></feedData>";
  DomDocumentPtr document = DomDocument::ParseXml(xml, string16(), 0);
  DomNodePtr root = document->GetDocumentElement();
  feed.SetFeedData(root);
  DomNodePtr copy = feed.GetFeedData();
  ASSERT_TRUE(copy);
  // Another node with the same XML: a caller may change what it gets without altering the feed's
  // data.
  EXPECT_NE(root, copy);
  EXPECT_EQ(root->ToXml(), copy->ToXml());
}

TEST(ContentFeedTest, HelpersOfTheFeedCode) {
  EXPECT_EQ(0u, StringToUInt64(u""));
  // One wrong character makes the whole text 0; the digits in front of it are not used.
  EXPECT_EQ(0u, StringToUInt64(u"12a"));
  EXPECT_EQ(18446744073709551615u, StringToUInt64(u"18446744073709551615"));
  EXPECT_EQ(0u, StringToUInt64(u"18446744073709551616"));
  // Zero is written as empty text, so an id of 0 reads as having no id, and turning it back into a
  // number gives 0 again.
  EXPECT_EQ(u"", UInt64ToString(0));
  EXPECT_EQ(u"77", UInt64ToString(77));
  EXPECT_EQ(u"http://static.vistrama.com/static/images/star.png",
            ContentFeed::GetStaticImageUrl("star"));
  // Capitals and a leading subdomain make no difference, but host and file name must both match:
  // the other two addresses each have only one of them right.
  EXPECT_TRUE(
      ContentFeed::IsUnavailablePhotoUrl(u"http://x.PhotoShare.com/Images/Photo_Unavailable.gif"));
  EXPECT_FALSE(ContentFeed::IsUnavailablePhotoUrl(u"http://photoshare.com/images/ok.gif"));
  EXPECT_FALSE(
      ContentFeed::IsUnavailablePhotoUrl(u"http://other.com/images/photo_unavailable.gif"));
}

}  // namespace
}  // namespace tesselo
