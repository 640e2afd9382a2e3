/*
 * Checks how an attachment carries a content item through an archive and through XML, and how it
 * compares, copies and validates itself. A round trip wraps an item, stores it and reads it into a
 * fresh attachment, which brings an item of its own to fill. Less comes back than went in: one
 * MIME type and size serve all content entries, thumbnails keep only their URLs, and the feed is
 * not restored. Items refer to their feed weakly, so a test that needs a live feed must hold it
 * itself.
 */
#include "core/store/attachment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/feeds/content_feed.h"
#include "store/store_test_support.h"

namespace tesselo {
namespace {

MediaResource Media(const char16* url, const char16* type, int32_t width, int32_t height) {
  MediaResource media;
  media.url = url;
  media.type = type;
  media.width = width;
  media.height = height;
  return media;
}

// The empty weak pointer means no feed, so attachments made from this item write no
// "EmbedFragment".
ContentItemPtr NewItem() { return std::make_shared<ContentItem>(std::weak_ptr<ContentFeed>()); }

// Writes the attachment as the server gets it and reads it back as the
// server's reply would deliver it.
Attachment ThroughXml(const Attachment& attachment) {
  DomNodePtr element = ParseElement(ToUtf8(SerializableToXml(attachment, 0)));
  Attachment loaded;
  // If the XML did not parse, the caller gets a default attachment, whose own item lets the checks
  // fail on values instead of on a null pointer.
  if (element) SerializableFromXml(loaded, element);
  return loaded;
}

// The ampersand and the tags in these texts would break the document unless they are escaped on
// writing and decoded on reading.
TEST(AttachmentTest, ItemTextsAndMediaRoundTripThroughXml) {
  ContentItemPtr item = NewItem();
  item->title_ = u"Sun & sea";
  item->description_ = u"<b>bold</b>";
  item->guid_ = u"g1";
  item->link_ = u"http://x/page";
  item->stylesheetUrl_ = u"http://x/s.xsl";
  item->mediaRssXml_ = u"<item/>";
  item->thumbnails_ = {Media(u"http://x/t1.jpg", u"image/png", 75, 50),
                       Media(u"http://x/t2.jpg", u"", -1, -1)};
  item->contents_ = {Media(u"http://x/big.jpg", u"image/jpeg", 640, 480),
                     Media(u"http://x/clip.mp4", u"video/mp4", 320, 240)};
  Attachment attachment(item);
  attachment.set_id(3);
  attachment.set_revision(1);

  Attachment loaded = ThroughXml(attachment);
  ASSERT_NE(item, loaded.item_);
  const ContentItem& back = *loaded.item_;
  EXPECT_EQ(u"Sun & sea", back.title_);
  EXPECT_EQ(u"<b>bold</b>", back.description_);
  EXPECT_EQ(u"g1", back.guid_);
  EXPECT_EQ(u"http://x/page", back.link_);
  EXPECT_EQ(u"http://x/s.xsl", back.stylesheetUrl_);
  EXPECT_EQ(u"<item/>", back.mediaRssXml_);
  EXPECT_TRUE(back.feed_.expired());
  EXPECT_TRUE(loaded.IsValid());

  // Both content entries carry the first one's MIME type and size.
  ASSERT_EQ(2u, back.contents_.size());
  // The clip went in as video/mp4 at 320 by 240 and comes back as image/jpeg at 640 by 480.
  const char16* content_urls[] = {u"http://x/big.jpg", u"http://x/clip.mp4"};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(content_urls[i], back.contents_[i].url);
    EXPECT_EQ(u"image/jpeg", back.contents_[i].type);
    EXPECT_EQ(640, back.contents_[i].width);
    EXPECT_EQ(480, back.contents_[i].height);
  }
  // Thumbnails keep no MIME type and no size, whatever the archive says.
  ASSERT_EQ(2u, back.thumbnails_.size());
  const char16* thumbnail_urls[] = {u"http://x/t1.jpg", u"http://x/t2.jpg"};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(thumbnail_urls[i], back.thumbnails_[i].url);
    EXPECT_EQ(string16(), back.thumbnails_[i].type);
    EXPECT_EQ(-1, back.thumbnails_[i].width);
    EXPECT_EQ(-1, back.thumbnails_[i].height);
  }
}

// An empty expected list means the tag is not written at all. Sizes are written even as -1 or 0,
// although a zero number field would leave no entry. The last case writes type and size but reads
// back nothing, because without a URL there is no content entry to put them in.
TEST(AttachmentTest, FirstContentEntryGivesTypeAndSize) {
  struct Case {
    const char* name;
    std::vector<MediaResource> contents;
    std::vector<string16> width;  // as written
    std::vector<string16> height;
    std::vector<string16> type;
    size_t read_back;
  };
  const Case cases[] = {
      {"no content entry", {}, {}, {}, {}, 0},
      {"unknown size",
       {Media(u"http://x/a", u"image/gif", -1, -1)},
       {u"-1"},
       {u"-1"},
       {u"image/gif"},
       1},
      {"no MIME type", {Media(u"http://x/a", u"", 10, 20)}, {u"10"}, {u"20"}, {}, 1},
      {"empty URL", {Media(u"", u"image/gif", 0, 7)}, {u"0"}, {u"7"}, {u"image/gif"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentItemPtr item = NewItem();
    item->contents_ = c.contents;
    Archive archive = StoreAndTurn(Attachment(item));
    EXPECT_EQ(c.width, TextsOf(archive, u"Width"));
    EXPECT_EQ(c.height, TextsOf(archive, u"Height"));
    EXPECT_EQ(c.type, TextsOf(archive, u"MimeType"));

    Attachment loaded;
    LoadFromArchive(loaded, archive);
    ASSERT_EQ(c.read_back, loaded.item_->contents_.size());
    if (c.read_back) {
      EXPECT_EQ(c.contents[0].width, loaded.item_->contents_[0].width);
      EXPECT_EQ(c.contents[0].height, loaded.item_->contents_[0].height);
      EXPECT_EQ(c.contents[0].type, loaded.item_->contents_[0].type);
    }
  }
}

// A size outside the 32-bit range reads as 0: 2147483648 is one too many, while -2147483648 just
// fits. A missing "Width" also gives 0, not the -1 used for an unknown size.
TEST(AttachmentTest, SizesReadAsThirtyTwoBitNumbersOrZero) {
  struct Case {
    const char16* width;  // null: no "Width"
    int32_t read;
  };
  const Case cases[] = {
      {u"-1", -1},        {nullptr, 0},       {u"abc", 0},
      {u"4294967296", 0}, {u"2147483648", 0}, {u"-2147483648", -2147483647 - 1},
      {u"1e3", 0},        {u"12", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width ? ToUtf8(c.width) : "no Width");
    Archive archive = LoadingArchive({{u"HiResContentUrls", u"http://x/a"}});
    if (c.width) archive.Insert(u"Width", ArchiveValue(string16(c.width)));
    Attachment loaded;
    LoadFromArchive(loaded, archive);
    ASSERT_EQ(1u, loaded.item_->contents_.size());
    EXPECT_EQ(c.read, loaded.item_->contents_[0].width);
    EXPECT_EQ(0, loaded.item_->contents_[0].height);
    EXPECT_EQ(string16(), loaded.item_->contents_[0].type);
  }
}

TEST(AttachmentTest, EmbedFragmentIsWrittenWhileTheFeedLivesAndNeverRead) {
  auto feed = std::make_shared<ContentFeed>(kContentSourceRss, u"http://x/feed.rss");
  auto item = std::make_shared<ContentItem>(feed);
  item->guid_ = u"a b";
  Attachment attachment(item);

  Archive with_feed(true);
  StoreToArchive(attachment, with_feed);
  std::vector<string16> fragments = TextsOf(with_feed, u"EmbedFragment");
  ASSERT_EQ(1u, fragments.size());
  EXPECT_NE(string16::npos, fragments[0].find(u"&guid=a%20b")) << ToUtf8(fragments[0]);

  // This was the only owner of the feed, so the item's weak reference expires and the same
  // attachment now writes no fragment.
  feed.reset();
  Archive without_feed(true);
  StoreToArchive(attachment, without_feed);
  EXPECT_TRUE(TextsOf(without_feed, u"EmbedFragment").empty());

  Attachment loaded;
  // If this fragment were parsed, the guid would become "z"; the checks below expect the item to
  // stay empty and without a feed.
  Archive archive = LoadingArchive({{u"EmbedFragment", u"url=http%3A%2F%2Fy%2F&guid=z"}});
  LoadFromArchive(loaded, archive);
  EXPECT_TRUE(loaded.item_->guid_.empty());
  EXPECT_TRUE(loaded.item_->feed_.expired());
  EXPECT_TRUE(loaded.item_->pageUrl_.empty());
}

// Both texts must be equal to the letter: "G" is not "g", and a missing slash at the end is a
// difference. Two items with neither guid nor link do match.
TEST(AttachmentTest, MatchesByExactGuidAndLink) {
  struct Case {
    const char16* guid;
    const char16* link;
    const char16* other_guid;
    const char16* other_link;
    bool match;
  };
  const Case cases[] = {
      {u"g", u"http://x/", u"g", u"http://x/", true},
      {u"g", u"http://x/", u"g", u"http://y/", false},
      {u"g", u"http://x/", u"G", u"http://x/", false},
      {u"g", u"http://x/", u"g", u"http://x", false},
      {u"", u"", u"", u"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.other_guid) + " " + ToUtf8(c.other_link));
    ContentItemPtr own = NewItem();
    own->guid_ = c.guid;
    own->link_ = c.link;
    ContentItemPtr other = NewItem();
    other->guid_ = c.other_guid;
    other->link_ = c.other_link;
    EXPECT_EQ(c.match, Attachment(own).Matches(other));
  }
  EXPECT_FALSE(Attachment().Matches(nullptr));
}

// Copying and assigning share one item, so a title changed through the copy shows in all three.
// CreateItem gives a separate item that takes over the title and belongs to the given feed, while
// the original still has none.
TEST(AttachmentTest, CopiesShareTheItemAndCreateItemDetachesIt) {
  Attachment original;
  Attachment copy(original);
  Attachment assigned;
  assigned = original;
  copy.item_->title_ = u"changed";
  EXPECT_EQ(u"changed", original.item_->title_);
  EXPECT_EQ(u"changed", assigned.item_->title_);
  EXPECT_EQ(original.local_id(), copy.local_id());
  // A null item is replaced by a new one, so item_ can be used without a check here.
  EXPECT_NE(nullptr, Attachment(nullptr).item_);

  auto feed = std::make_shared<ContentFeed>(kContentSourceAttachment, u"");
  ContentItemPtr made = original.CreateItem(feed);
  ASSERT_NE(nullptr, made);
  EXPECT_NE(original.item_, made);
  EXPECT_EQ(u"changed", made->title_);
  EXPECT_EQ(feed, made->GetFeed());
  EXPECT_TRUE(original.item_->feed_.expired());
}

// A new attachment already has a non-zero local id, so it lacks only an id and a revision; setting
// the local id to 0 makes it invalid again.
TEST(AttachmentTest, ValidWithIdLocalIdAndRevision) {
  Attachment attachment;
  EXPECT_FALSE(attachment.IsValid());
  attachment.set_id(1);
  EXPECT_FALSE(attachment.IsValid());
  attachment.set_revision(1);
  EXPECT_TRUE(attachment.IsValid());
  attachment.set_local_id(0);
  EXPECT_FALSE(attachment.IsValid());
}

}  // namespace
}  // namespace tesselo
