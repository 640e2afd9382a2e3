/*
 * Drives a content item through its Media RSS text, its item URLs, its lazily made property group
 * and the registry that finds live items by guid and link. An item holds its feed weakly, so a
 * test keeps the feed's shared pointer for as long as it needs URLs or the UI delegate. Property
 * calls go through the item to a group made on first need; making it also registers the item, and
 * from then on the static matching calls can reach it. Favourite writes and the share method pass
 * by the feed's delegate, whose calls are logged in order so that a test can compare the whole
 * sequence.
 */
#include "core/feeds/content_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/feeds/collection_lookup.h"
#include "core/feeds/content_feed.h"
#include "core/feeds/content_feed_factory.h"
#include "core/feeds/content_item_ui_delegate.h"
#include "core/foundation/utf.h"

namespace tesselo {
namespace {

// Stops before the closing bracket of the tag, so that each expectation can append the extra
// attributes it passed in, or close the tag at once.
const char kHead[] =
    "<item xmlns:media=\"http://search.yahoo.com/mrss/\" "
    "xmlns:atom=\"http://www.w3.org/2005/Atom\"";

class ItemFavoritesRecorder : public ContentItemUIDelegate {
 public:
  // The answer decides whether an external favourite write goes ahead. The request is logged
  // either way, so a refused write still leaves a trace.
  bool RequestFavoriteItem(const std::shared_ptr<ContentItem>&) override {
    calls.push_back("request");
    return logged_in;
  }
  void AddItemToFavorites(const std::shared_ptr<ContentItem>&) override { calls.push_back("add"); }
  void RemoveItemFromFavorites(const std::shared_ptr<ContentItem>&) override {
    calls.push_back("remove");
  }
  void SendItem(const std::shared_ptr<ContentItem>& item) override {
    // The guid in the entry shows which item was handed over, not just that one was.
    calls.push_back("send " + Utf16ToUtf8(item->guid_));
  }
  bool logged_in = false;
  std::vector<std::string> calls;
};

TEST(ContentItemTest, MediaRssOfAnEmptyItem) {
  ContentItem item{std::weak_ptr<ContentFeed>()};
  // The plain elements are written even when their fields are empty, while thumbnails and the
  // media group vanish with their lists. The blank line before the end tag is the empty extra text
  // followed by its own newline.
  EXPECT_EQ(Utf8ToUtf16(std::string(kHead) +
                        ">\n<title></title>\n<description></description>\n<link></link>\n"
                        "<guid></guid>\n<atom:link rel=\"stylesheet\" href=\"\"/>\n\n</item>\n"),
            item.ToMediaRss(u"", u""));
}

TEST(ContentItemTest, MediaRssOfAFullItem) {
  ContentItem item{std::weak_ptr<ContentFeed>()};
  item.title_ = u"A & B <\"'>";
  item.description_ = u"d\u00e9";
  item.link_ = u"http://x/?a=1&b=2";
  item.guid_ = u"g";
  item.stylesheetUrl_ = u"http://s/x.xsl";
  // Each dimension rule has its thumbnail: 0 by 50 is written with neither width nor height, -1 by
  // -1 is written as it stands, and 120 by 90 is the ordinary case. The second field, set only on
  // the first entry, does not show up in the output.
  item.thumbnails_ = {{u"http://t/0", u"http://ref/", u"image/png", 0, 50},
                      {u"http://t/1", u"", u"", -1, -1},
                      {u"http://t/2", u"", u"image/jpeg", 120, 90}};
  item.contents_ = {{u"http://c/0", u"", u"video/mp4", 640, 480}};
  // Field values are escaped, so the ampersand in the link becomes an entity, but the two
  // arguments of ToMediaRss go in verbatim: the attribute keeps its raw brackets and the extra
  // text its bare ampersand. A caller has to pass text that is already fit for XML. Thumbnails
  // stand outside the media group and contents inside it.
  EXPECT_EQ(Utf8ToUtf16(std::string(kHead) +
                        " x=\"<&>\">\n"
                        "<title>A &amp; B &lt;&quot;&#039;&gt;</title>\n"
                        "<description>d\xc3\xa9</description>\n"
                        "<link>http://x/?a=1&amp;b=2</link>\n"
                        "<guid>g</guid>\n"
                        "<atom:link rel=\"stylesheet\" href=\"http://s/x.xsl\"/>\n"
                        "<media:thumbnail url=\"http://t/0\" type=\"image/png\"/>\n"
                        "<media:thumbnail url=\"http://t/1\" width=\"-1\" height=\"-1\"/>\n"
                        "<media:thumbnail url=\"http://t/2\" width=\"120\" height=\"90\" "
                        "type=\"image/jpeg\"/>\n"
                        "<media:group>\n"
                        "<media:content url=\"http://c/0\" width=\"640\" height=\"480\" "
                        "type=\"video/mp4\"/>\n"
                        "</media:group>\n"
                        "<extra a='1'/>&\n"
                        "</item>\n"),
            item.ToMediaRss(u"x=\"<&>\"", u"<extra a='1'/>&"));
}

TEST(ContentItemTest, ItemUrlPrimaryContentThumbnailsAndClone) {
  ContentFeedPtr feed = CreateContentFeed(kContentSourceRss, u"http://x/");
  auto item = std::make_shared<ContentItem>(feed);
  item->guid_ = u"a b";
  // The flag adds the guid parameter. Values are percent-encoded, the space in "a b" as %20 rather
  // than a plus sign.
  EXPECT_EQ(u"cs=11&url=http%3A%2F%2Fx%2F&guid=a%20b", item->GetItemUrl(true));
  EXPECT_EQ(u"cs=11&url=http%3A%2F%2Fx%2F", item->GetItemUrl(false));
  // A page URL, once set, takes the place of the feed's own URL, so the encoded value gains the
  // final 2.
  item->pageUrl_ = u"http://x/2";
  EXPECT_EQ(u"cs=11&url=http%3A%2F%2Fx%2F2", item->GetItemUrl(false));

  // Without contents the primary one is a blank resource of width -1 and empty URL, so callers
  // must test the URL rather than expect a failure.
  EXPECT_EQ(-1, item->GetPrimaryContent().width);
  EXPECT_TRUE(item->GetPrimaryContent().url.empty());
  // List order picks the primary content, not size: the 1 by 2 entry wins over the 3 by 4 one.
  item->contents_ = {{u"c1", u"", u"", 1, 2}, {u"c2", u"", u"", 3, 4}};
  EXPECT_EQ(u"c1", item->GetPrimaryContent().url);
  item->thumbnails_ = {{u"t1", {}, {}}, {u"t2", {}, {}}};
  EXPECT_EQ((std::vector<string16>{u"t1", u"t2"}), item->GetThumbnailUrls());

  item->title_ = u"T";
  item->propertyHandler_ = u"http://handler/";
  item->canSend_ = false;
  item->kind_ = 1;
  item->mediaRssXml_ = u"<item/>";
  // A clone takes the item's data but neither its feed nor its property handler. Without a feed it
  // has no item URL either, even though its guid and page URL were copied.
  ContentItemPtr copy = item->Clone();
  EXPECT_FALSE(copy->GetFeed());
  EXPECT_EQ(u"T", copy->title_);
  EXPECT_EQ(u"a b", copy->guid_);
  EXPECT_EQ(u"http://x/2", copy->pageUrl_);
  EXPECT_EQ(u"<item/>", copy->mediaRssXml_);
  EXPECT_EQ(2u, copy->contents_.size());
  EXPECT_FALSE(copy->canSend_);
  EXPECT_EQ(1, copy->kind_);
  EXPECT_TRUE(copy->propertyHandler_.empty());
  EXPECT_TRUE(copy->GetItemUrl(true).empty());  // no feed

  // Dropping the test's reference is enough to expire the item's weak link, after which the URL is
  // empty instead of built from the page URL alone.
  feed.reset();
  EXPECT_TRUE(item->GetItemUrl(true).empty());
}

// Without thumbnails an item offers its first picture among its contents
// (videos and movies are passed over); with thumbnails, those.
TEST(ContentItemTest, ThumbnailUrlsFallBackToTheFirstPictureContent) {
  // Thumbnails are returned in full, but the fallback yields one URL at most. A bare "image" and a
  // type in capitals both count as pictures, and so does the local .jpg that has no type. An entry
  // with an empty URL is skipped, so the search goes on to c2.
  const struct {
    const char* name;
    std::vector<MediaResource> thumbnails;
    std::vector<MediaResource> contents;
    std::vector<string16> urls;
  } cases[] = {
      {"Thumbnails", {{u"t1", {}, {}}}, {{u"c1", {}, u"image/jpeg"}}, {u"t1"}},
      {"ContentOnly", {}, {{u"c1", {}, u"image/jpeg"}, {u"c2", {}, u"image/png"}}, {u"c1"}},
      {"UntypedLocalFile", {}, {{u"file:///p.jpg", {}, {}}}, {u"file:///p.jpg"}},
      {"NormalizedType", {}, {{u"c1", {}, u"image"}}, {u"c1"}},
      {"TypeInCapitals", {}, {{u"c1", {}, u"IMAGE/JPEG"}}, {u"c1"}},
      {"VideoFirst",
       {},
       {{u"v1", {}, u"video/mp4"},
        {u"f1", {}, u"application/x-shockwave-flash"},
        {u"c1", {}, u"image/jpeg"}},
       {u"c1"}},
      {"OnlyVideo", {}, {{u"v1", {}, u"video/mp4"}}, {}},
      {"EmptyUrlSkipped", {}, {{u"", {}, u"image/jpeg"}, {u"c2", {}, u"image/jpeg"}}, {u"c2"}},
      {"Nothing", {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh item for each row keeps one row's lists from leaking into the next.
    ContentItem item{std::weak_ptr<ContentFeed>()};
    item.thumbnails_ = c.thumbnails;
    item.contents_ = c.contents;
    EXPECT_EQ(item.GetThumbnailUrls(), c.urls);
  }
}
TEST(ContentItemTest, PropertiesAreMadeOnFirstUse) {
  ContentFeedPtr feed = CreateContentFeed(kContentSourceRss, u"http://x/");
  auto item = std::make_shared<ContentItem>(feed);
  // Both fields are set before the first Get, since that call makes the group that answers for
  // them.
  item->guid_ = u"g1";
  item->mediaRssXml_ = u"<item/>";
  string16 value;
  ASSERT_TRUE(item->Get(kItemIdKey, &value));
  EXPECT_EQ(u"g1", value);
  ASSERT_TRUE(item->Get(kItemXmlKey, &value));
  EXPECT_EQ(u"<item/>", value);
  // The Media RSS text is read-only through the item.
  item->Set(kItemXmlKey, u"other", PropertyGroup::kChangeExternal);
  item->Remove(kItemXmlKey, PropertyGroup::kChangeExternal);
  ASSERT_TRUE(item->Get(kItemXmlKey, &value));
  EXPECT_EQ(u"<item/>", value);
  item->Set(u"k", u"v", PropertyGroup::kChangeExternal);
  // GetAll refuses and leaves the list empty, even though a key has just been written.
  PropertyList all;
  EXPECT_FALSE(item->GetAll(&all));
  EXPECT_TRUE(all.empty());
}

// Reading or removing a key an unused item cannot hold leaves it without a
// group (and so out of the registry); its own keys and any write make one.
TEST(ContentItemTest, KeysAnUnusedItemCannotHoldMakeNoGroup) {
  ContentFeedPtr feed = CreateContentFeed(kContentSourceRss, u"http://x/");
  // Leaves the item without properties on purpose: no EnsureProperties call here, so whatever
  // registers the item must come from the call under test.
  auto make = [&](const char16* guid) {
    auto item = std::make_shared<ContentItem>(feed);
    item->guid_ = guid;
    item->link_ = u"http://l/";
    item->mediaRssXml_ = u"<item/>";
    return item;
  };
  // Demands exactly this item and no other. The link is the same throughout, so each item made
  // here needs a guid of its own.
  auto registered = [](const ContentItemPtr& item) {
    std::vector<ContentItemPtr> found;
    ContentItem::FindLiveItems(item->guid_, item->link_, &found);
    return found == std::vector<ContentItemPtr>{item};
  };
  // A marker value: a failed Get must leave the caller's string untouched, which the check for
  // "kept" below confirms.
  string16 value = u"kept";
  ContentItemPtr idle = make(u"idle");
  EXPECT_FALSE(idle->Get(kItemStateKey, &value));
  EXPECT_FALSE(idle->Get(kItemXmlOverrideKey, &value));
  idle->Remove(kItemStateKey, PropertyGroup::kChangeInternal);
  EXPECT_EQ(u"kept", value);
  EXPECT_FALSE(registered(idle));

  // The keys a new group starts with are answered from it.
  struct Case {
    const char16* guid;
    const char16* key;
    const char16* expected;
  };
  const Case cases[] = {{u"id", kItemIdKey, u"id"}, {u"xml", kItemXmlKey, u"<item/>"}};
  for (const Case& c : cases) {
    ContentItemPtr item = make(c.guid);
    ASSERT_TRUE(item->Get(c.key, &value));
    EXPECT_EQ(c.expected, value);
    EXPECT_TRUE(registered(item));
  }
  ContentItemPtr favourite = make(u"favourite");
  // A false answer does not mean that the item stayed idle. Asking for the favourite key makes the
  // group and registers the item even when it is no favourite.
  EXPECT_FALSE(favourite->Get(kItemFavoriteKey, &value));
  EXPECT_TRUE(registered(favourite));

  // A key written is read back and removed as before.
  ContentItemPtr written = make(u"written");
  // The same key left the idle item without a group when read or removed; writing it is what makes
  // one.
  written->Set(kItemStateKey, u"selected", PropertyGroup::kChangeInternal);
  EXPECT_TRUE(registered(written));
  ASSERT_TRUE(written->Get(kItemStateKey, &value));
  EXPECT_EQ(u"selected", value);
  written->Remove(kItemStateKey, PropertyGroup::kChangeInternal);
  EXPECT_FALSE(written->Get(kItemStateKey, &value));
}

TEST(ContentItemTest, FavouriteHookAndShareItem) {
  ContentFeedPtr feed = CreateContentFeed(kContentSourceRss, u"http://x/");
  auto item = std::make_shared<ContentItem>(feed);
  item->guid_ = u"g";
  ItemFavoritesRecorder delegate;
  string16 value;

  // With no delegate there is nobody to ask, so even an external write reaches the group.
  item->Set(kItemFavoriteKey, u"true", PropertyGroup::kChangeExternal);  // no delegate yet
  EXPECT_TRUE(item->Get(kItemFavoriteKey, &value));
  item->Remove(kItemFavoriteKey, PropertyGroup::kChangeInternal);

  feed->uiDelegate_ = &delegate;
  // The delegate is asked and answers false, so the value stays unset and neither "add" nor
  // "remove" is logged.
  item->Set(kItemFavoriteKey, u"true", PropertyGroup::kChangeExternal);  // logged out
  EXPECT_FALSE(item->Get(kItemFavoriteKey, &value));
  // An initialising write bypasses the delegate: the value is stored and the log still holds only
  // the earlier request.
  item->Set(kItemFavoriteKey, u"true", PropertyGroup::kChangeInitialize);
  EXPECT_TRUE(item->Get(kItemFavoriteKey, &value));
  EXPECT_EQ(std::vector<std::string>{"request"}, delegate.calls);
  item->Remove(kItemFavoriteKey, PropertyGroup::kChangeInternal);

  delegate.logged_in = true;
  delegate.calls.clear();
  item->Set(kItemFavoriteKey, u"true", PropertyGroup::kChangeExternal);
  // Setting "false" goes straight to removal. Permission is asked only for the write of "true",
  // hence one request for two writes.
  item->Set(kItemFavoriteKey, u"false", PropertyGroup::kChangeExternal);
  EXPECT_EQ((std::vector<std::string>{"request", "add", "remove"}), delegate.calls);

  delegate.calls.clear();
  int finished = 0;
  // The counter catches a callback that never runs as well as one that runs twice. A null result
  // is what the delegate path reports.
  auto* share = new MethodInvocation(kShareItemMethod, {}, {}, [&](MethodResult* result) {
    EXPECT_EQ(nullptr, result);
    ++finished;
  });
  item->InvokeMethod(share);
  EXPECT_EQ(std::vector<std::string>{"send g"}, delegate.calls);
  EXPECT_EQ(1, finished);
  // Without a delegate the method goes to the inner group, which finishes it.
  feed->uiDelegate_ = nullptr;
  item->InvokeMethod(
      new MethodInvocation(kShareItemMethod, {}, {}, [&](MethodResult*) { ++finished; }));
  EXPECT_EQ(2, finished);
  EXPECT_EQ(1u, delegate.calls.size());

  // An item that no shared pointer owns cannot be handed to the delegate.
  feed->uiDelegate_ = &delegate;
  ContentItem unowned{std::weak_ptr<ContentFeed>(feed)};
  unowned.Set(kItemFavoriteKey, u"true", PropertyGroup::kChangeExternal);
  // The delegate's methods take a shared pointer, which an item on the stack cannot supply, so the
  // log keeps its single "send g" entry. The invocation also shows that an empty callback is
  // accepted.
  unowned.InvokeMethod(new MethodInvocation(kShareItemMethod, {}, {}, nullptr));
  EXPECT_EQ(1u, delegate.calls.size());
}

TEST(ContentItemTest, RegistryReachesEveryLiveItemOfAKey) {
  ContentFeedPtr feed = CreateContentFeed(kContentSourceRss, u"http://x/");
  // Guid and link go in before EnsureProperties, so that the item is registered with its final
  // key.
  auto make = [&](const char16* guid, const char16* link) {
    auto item = std::make_shared<ContentItem>(feed);
    item->guid_ = guid;
    item->link_ = link;
    item->EnsureProperties();
    return item;
  };
  ContentItemPtr a = make(u"g", u"http://l/");
  ContentItemPtr b = make(u"g", u"http://l/");
  ContentItemPtr other = make(u"g", u"http://other/");
  { ContentItemPtr gone = make(u"g", u"http://l/"); }
  ContentItem unowned{std::weak_ptr<ContentFeed>(feed)};
  unowned.guid_ = u"g";
  unowned.link_ = u"http://l/";
  unowned.EnsureProperties();  // registered without a reachable owner

  std::vector<ContentItemPtr> found;
  // Of the five items registered with guid "g", two are found, in the order they were made. One
  // has another link, one is already destroyed and one has no shared owner to return.
  ContentItem::FindLiveItems(u"g", u"http://l/", &found);
  EXPECT_EQ((std::vector<ContentItemPtr>{a, b}), found);

  ContentItem::SetPropertyOnMatching(u"g", u"http://l/", kItemFavoriteKey, u"true");
  string16 value;
  EXPECT_TRUE(a->Get(kItemFavoriteKey, &value));
  EXPECT_TRUE(b->Get(kItemFavoriteKey, &value));
  EXPECT_FALSE(other->Get(kItemFavoriteKey, &value));
  EXPECT_FALSE(unowned.Get(kItemFavoriteKey, &value));

  ContentItem::RemovePropertyOnMatching(u"g", u"http://l/", kItemFavoriteKey);
  EXPECT_FALSE(a->Get(kItemFavoriteKey, &value));

  // The two items differ in link, so clearing both shows that RemovePropertyFromAll pays no heed
  // to the key.
  other->Set(kItemFavoriteKey, u"true", PropertyGroup::kChangeInitialize);
  b->Set(kItemFavoriteKey, u"true", PropertyGroup::kChangeInitialize);
  ContentItem::RemovePropertyFromAll(kItemFavoriteKey);
  EXPECT_FALSE(other->Get(kItemFavoriteKey, &value));
  EXPECT_FALSE(b->Get(kItemFavoriteKey, &value));
}

// A slot that reaches other items, or drops the last reference to one, while
// the registry is at work must not wait on the registry's own lock.
TEST(ContentItemTest, SlotsMayTouchOtherItemsDuringRegistryWork) {
  ContentFeedPtr feed = CreateContentFeed(kContentSourceRss, u"http://x/");
  struct Toucher : sigslot::has_slots<> {
    void On(PropertyGroup*, const string16& key, const string16*, PropertyGroup::ChangeMode) {
      // Other keys are ignored, so that the one-shot pointers are spent on the favourite change
      // and not on some earlier signal.
      if (key != kItemFavoriteKey) return;
      if (fresh) {
        fresh->EnsureProperties();  // registers while the registry walks
        fresh.reset();
      }
      victim.reset();  // the last reference: the destructor leaves the registry
    }
    ContentItemPtr fresh;
    // Must be the sole owner, otherwise the reset in the slot would not run the destructor in the
    // middle of the walk.
    ContentItemPtr victim;
  } toucher;
  auto a = std::make_shared<ContentItem>(feed);
  a->guid_ = u"k";
  a->EnsureProperties();
  a->propertyChanged_.connect(&toucher, &Toucher::On);
  toucher.fresh = std::make_shared<ContentItem>(feed);
  toucher.victim = std::make_shared<ContentItem>(feed);
  // The same guid and empty link as the first item put the victim among the matches of the very
  // walk during which it is dropped.
  toucher.victim->guid_ = u"k";
  toucher.victim->EnsureProperties();
  ContentItem::SetPropertyOnMatching(u"k", u"", kItemFavoriteKey, u"true");
  EXPECT_FALSE(toucher.victim);

  toucher.fresh = std::make_shared<ContentItem>(feed);
  toucher.victim = std::make_shared<ContentItem>(feed);
  // No guid is needed this time, since the removal covers all items. The first item still holds
  // "true" from the round before, so removing it is a real change that fires the slot again.
  toucher.victim->EnsureProperties();
  ContentItem::RemovePropertyFromAll(kItemFavoriteKey);
  EXPECT_FALSE(toucher.victim);
  EXPECT_FALSE(toucher.fresh);

  // A slot on the favourites query making another item's properties.
  struct Lookup : CollectionLookup {
    uint64_t FindFeed(const std::shared_ptr<ContentFeed>&, bool) override { return 0; }
    uint64_t FindAttachment(const std::shared_ptr<ContentItem>& item, bool) override {
      if (other) {
        // The pointer is moved out first because making the next item's properties can query this
        // lookup again. The nested call then finds it empty and goes straight to the return
        // instead of recursing.
        ContentItemPtr next = std::move(other);
        next->EnsureProperties();
      }
      // A nonzero id marks a favourite: 1 for "fav" is read back as "true".
      return item->guid_ == u"fav" ? 1 : 0;
    }
    ContentItemPtr other;
  } lookup;
  // Declared after the lookup, so it is uninstalled before the lookup is destroyed.
  CollectionLookup::ScopedInstall installed(&lookup);
  auto fav = std::make_shared<ContentItem>(feed);
  fav->guid_ = u"fav";
  lookup.other = std::make_shared<ContentItem>(feed);
  string16 value;
  EXPECT_TRUE(fav->Get(kItemFavoriteKey, &value));
  EXPECT_EQ(u"true", value);
}

}  // namespace
}  // namespace tesselo
