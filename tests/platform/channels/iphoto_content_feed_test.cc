// The photo library's feeds on the real feed worker and main loop: batches
// of the wanted size, completion, the order of all photos, photos without
// their files, the items and what Create answers.
#include "platform/linux/channels/iphoto_content_feed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/feeds/content_feed_factory.h"
#include "core/feeds/content_item.h"
#include "core/feeds/file_metadata_writer.h"
#include "core/feeds/photo_library_feeds.h"
#include "core/foundation/utf.h"
#include "platform/channels/iphoto_test_library.h"
#include "platform/linux/channels/iphoto_album_manager.h"
#include "platform/linux/channels/local_layout_posix.h"
#include "platform/linux/main_loop_linux.h"
#include "support/patience.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

using testing_support::IPhotoAlbumFile;
using testing_support::IPhotoTestHome;
using testing_support::kPatienceSeconds;
using testing_support::LoadPhotoLibrary;
using testing_support::U8;

// Tests follow one path: write an album file into the test home, load it into the manager, take a
// feed by its position, ask for a range and run the loop until the feed stops loading. Position 0
// is the feed of all photos; the albums follow from 1 in the order they were added.
class IPhotoContentFeedTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running on a home that was not set up.
  void SetUp() override { ASSERT_TRUE(home_.ok()); }

  // Loads the library of `file` into the manager.
  void Load(const IPhotoAlbumFile& file) {
    home_.WriteAlbumFile(file.Text());
    // A failed assertion leaves only this helper, not the test that called it, so the tests still
    // check what Feed() gives before using it.
    ASSERT_TRUE(LoadPhotoLibrary(&manager_, &loop_));
  }
  // Gives null when the manager has no feed there or the feed is of another type. The raw pointer
  // owns nothing: it stays good only while the manager itself keeps the feed.
  IPhotoContentFeed* Feed(int position) {
    return dynamic_cast<IPhotoContentFeed*>(manager_.GetAlbum(position).get());
  }
  // Asks for the range ending at `end` and waits for the batch.
  bool LoadTo(IPhotoContentFeed* feed, int end) {
    // The range starts at 0, so `end` is the total wanted, not a number to add: 50 and then 100
    // leave 100 items, not 150.
    feed->LoadRange({0, end});
    // False means that patience ran out. A request that starts no load leaves nothing to wait for.
    return loop_.RunUntil([feed] { return !feed->IsLoading(); }, kPatienceSeconds);
  }
  static std::vector<std::string> Captions(const IPhotoContentFeed* feed) {
    std::vector<std::string> captions;
    for (const ContentItemPtr& item : feed->items()) captions.push_back(U8(item->title_));
    return captions;
  }

  // Members are destroyed in reverse order, so the manager goes first, while the photo files and
  // the loop are still there.
  MainLoopLinux loop_;
  IPhotoTestHome home_;
  IPhotoAlbumManager manager_;
};

TEST_F(IPhotoContentFeedTest, BatchesOfTheWantedSizeOneAtATime) {
  // 120 photos take three batches here: 50, 50 and a last one of 20.
  Load(home_.OneAlbum("Big", 120));
  IPhotoContentFeed* feed = Feed(1);
  ASSERT_NE(feed, nullptr);
  int updates = 0;
  struct Counter : sigslot::has_slots<> {
    int* updates;
    void OnUpdated(const ContentFeedPtr&) { ++*updates; }
  } counter;
  counter.updates = &updates;
  // The slot adds to the test's own variable through a pointer, so `updates` can be read without
  // going through the counter.
  feed->feedUpdated_.connect(&counter, &Counter::OnUpdated);

  ASSERT_TRUE(LoadTo(feed, 50));
  EXPECT_EQ(feed->items().size(), 50u);
  EXPECT_EQ(feed->loadedRange().end, 50);
  EXPECT_FALSE(feed->complete());
  EXPECT_EQ(updates, 1);

  // Not through LoadTo, which would wait: the batch must still be out when the next requests come.
  feed->LoadRange({0, 100});
  EXPECT_TRUE(feed->IsLoading());
  // Asked again while the batch is out: nothing more.
  feed->LoadRange({0, 100});
  // The wider range is dropped, not queued: the feed stands at 100 items below, not at 120.
  feed->LoadRange({0, 120});
  ASSERT_TRUE(loop_.RunUntil([feed] { return !feed->IsLoading(); }, kPatienceSeconds));
  // One more turn of the loop lets anything still posted arrive, so that a second batch would show
  // in the counts.
  loop_.RunOnce(0);
  EXPECT_EQ(feed->items().size(), 100u);
  EXPECT_EQ(updates, 2);
  // Album order.
  EXPECT_EQ(U8(feed->items()[0]->title_), "Photo p0");
  // The last item of the second batch shows that it went on where the first one stopped, with no
  // gap and no repeat.
  EXPECT_EQ(U8(feed->items()[99]->title_), "Photo p99");
  // What is loaded already asks for nothing.
  feed->LoadRange({0, 80});
  EXPECT_FALSE(feed->IsLoading());

  // The rest: the enumerator runs out, the feed is complete.
  ASSERT_TRUE(LoadTo(feed, 150));
  EXPECT_EQ(feed->items().size(), 120u);
  EXPECT_TRUE(feed->complete());
  // The bounds end at the real count, not at the 150 that were asked for.
  EXPECT_EQ(feed->bounds().end, 120);
  feed->LoadRange({0, 200});
  EXPECT_FALSE(feed->IsLoading());
  // The counter is a local of this test while the feed belongs to the manager, so the link is cut
  // before the counter goes.
  feed->feedUpdated_.disconnect(&counter);
}

TEST_F(IPhotoContentFeedTest, ASmallAlbumGivesWhatItHasAndCompletes) {
  Load(home_.OneAlbum("Small", 10));
  IPhotoContentFeed* feed = Feed(1);
  ASSERT_NE(feed, nullptr);
  // A single request past the end is enough to complete the feed; no second one is needed to find
  // that nothing is left.
  ASSERT_TRUE(LoadTo(feed, 50));
  EXPECT_EQ(feed->items().size(), 10u);
  EXPECT_TRUE(feed->complete());
  EXPECT_EQ(feed->bounds(), (IndexRange{0, 10}));
}

TEST_F(IPhotoContentFeedTest, AllPhotosNewestFirst) {
  IPhotoAlbumFile file;
  // The date of photo d0, d1 and so on. Newest first that is d2 (500), d4 (400), d0 (300), d3
  // (200), d1 (100).
  const double dates[] = {300, 100, 500, 200, 400};
  for (int i = 0; i < 5; ++i) file.AddPhoto(home_.MakePhoto("d" + std::to_string(i), dates[i]));
  file.AddAlbum("Some", {"d1", "d0"});
  Load(file);
  IPhotoContentFeed* all = Feed(0);
  ASSERT_NE(all, nullptr);
  // Stopping after three and then going on checks that the second batch continues the same sorted
  // walk instead of starting anew.
  ASSERT_TRUE(LoadTo(all, 3));
  EXPECT_EQ(Captions(all), (std::vector<std::string>{"Photo d2", "Photo d4", "Photo d0"}));
  ASSERT_TRUE(LoadTo(all, 10));
  EXPECT_EQ(Captions(all),
            (std::vector<std::string>{"Photo d2", "Photo d4", "Photo d0", "Photo d3", "Photo d1"}));
  EXPECT_TRUE(all->complete());
}

TEST_F(IPhotoContentFeedTest, PhotosWithoutTheirFilesAreSkippedAndDoNotCount) {
  IPhotoAlbumFile file;
  std::vector<std::string> keys;
  // Six of the 60 photos are spoiled below, which leaves 54 that a feed can give.
  for (int i = 0; i < 60; ++i) {
    IPhotoAlbumFile::Photo photo = home_.MakePhoto("s" + std::to_string(i), i);
    const std::string library = home_.Pictures() + "/iPhoto Library";
    switch (i) {
      case 2:  // the image is gone
        std::filesystem::remove(photo.imagePath);
        break;
      case 4:  // no thumbnail path
        photo.thumbPath.clear();
        break;
      case 6:  // a path climbing out of its folder, to a file that exists
        photo.imagePath = library + "/Originals/../Originals/s6.jpg";
        break;
      case 8:  // relative
        photo.imagePath = "Originals/s8.jpg";
        break;
      case 10:  // a folder
        photo.imagePath = library + "/Originals";
        break;
      case 12:  // names a file of another system's bytes
        photo.imagePath = library + "/Originals/\xC3\x28.jpg";
        break;
      default:
        break;
    }
    file.AddPhoto(photo);
    // Spoiled photos keep their keys in the album, so the feed does meet them on its walk.
    keys.push_back(photo.key);
  }
  // A key without a photo in the library, placed second, must be passed over in the same way.
  keys.insert(keys.begin() + 1, "no-such-key");
  file.AddAlbum("Gaps", keys);
  // The invalid UTF-8 breaks the whole file; write that photo's path as text
  // that is valid but names nothing instead.
  std::string text = file.Text();
  const std::string bad = "\xC3\x28";
  // Only the first occurrence is replaced, so the bytes may stand in the text just once. If they
  // were absent, find would give npos and replace would throw std::out_of_range.
  text.replace(text.find(bad), bad.size(), "\xC3\xA9-missing");
  // Written directly, since Load() would write the text of `file` without the replacement.
  home_.WriteAlbumFile(text);
  ASSERT_TRUE(LoadPhotoLibrary(&manager_, &loop_));
  IPhotoContentFeed* feed = Feed(1);
  ASSERT_NE(feed, nullptr);
  ASSERT_TRUE(LoadTo(feed, 50));
  ASSERT_EQ(feed->items().size(), 50u);
  // Photos s56 to s59 are still to come.
  EXPECT_FALSE(feed->complete());
  for (const char* skipped :
       {"Photo s2", "Photo s4", "Photo s6", "Photo s8", "Photo s10", "Photo s12"}) {
    SCOPED_TRACE(skipped);
    const std::vector<std::string> captions = Captions(feed);
    EXPECT_EQ(std::count(captions.begin(), captions.end(), skipped), 0);
  }
  // s0 to s55 are 56 photos; less the six spoiled ones they make 50, so the item at index 49 is
  // s55. Had the skipped ones counted, the batch would have ended sooner.
  EXPECT_EQ(U8(feed->items()[49]->title_), "Photo s55");
  ASSERT_TRUE(LoadTo(feed, 100));
  EXPECT_EQ(feed->items().size(), 54u);
  EXPECT_TRUE(feed->complete());
}

TEST_F(IPhotoContentFeedTest, ItemsCarryTheDictionaryAndTheFileFacts) {
  IPhotoAlbumFile file;
  IPhotoAlbumFile::Photo photo = home_.MakePhoto("x", 5);
  // The markup characters here and in the comment must come back from the album file as plain
  // text.
  photo.caption = "Sun & sea";
  photo.comment = "Late <evening>";
  file.AddPhoto(photo);
  file.AddAlbum("One", {"x"});
  Load(file);
  FileMetadataWriterPosix metadata;
  // Installed before the load, because the file facts checked at the end are written while items
  // are made. Being declared after `metadata`, the installation ends before the writer goes.
  FileMetadataWriter::ScopedInstall installed(&metadata);
  IPhotoContentFeed* feed = Feed(1);
  ASSERT_NE(feed, nullptr);
  ASSERT_TRUE(LoadTo(feed, 1));
  ASSERT_EQ(feed->items().size(), 1u);
  const ContentItemPtr& item = feed->items()[0];
  // Only the space in the library folder's name is written escaped. The home's path goes in as it
  // is, so it must hold nothing that needs escaping.
  const string16 image_url =
      u"file://" + Utf8ToUtf16(home_.Pictures()) + u"/iPhoto%20Library/Originals/x.jpg";
  EXPECT_EQ(item->guid_, u"guid-x");
  EXPECT_EQ(item->title_, u"Sun & sea");
  EXPECT_EQ(item->description_, u"Late <evening>");
  EXPECT_EQ(item->link_, image_url);
  ASSERT_EQ(item->thumbnails_.size(), 1u);
  EXPECT_EQ(item->thumbnails_[0].url, u"thumbnail:file://" + Utf8ToUtf16(home_.Pictures()) +
                                          u"/iPhoto%20Library/Thumbs/x.jpg");
  ASSERT_EQ(item->contents_.size(), 1u);
  EXPECT_EQ(item->contents_[0].url, image_url);
  EXPECT_EQ(item->pageUrl_, u"1");  // the feed index
  const std::string text = U8(item->mediaRssXml_.str());
  // The file name is the plain path, not the escaped URL, and of the size only the opening tag is
  // checked, not the number.
  for (const std::string& part :
       {std::string("xmlns:exif=\"http://schemas.google.com/photos/exif/2007\""),
        std::string("xmlns:gphoto=\"http://schemas.google.com/photos/2007\""),
        "<filename>" + photo.imagePath + "</filename>", std::string("<file-size>")}) {
    SCOPED_TRACE(part);
    EXPECT_NE(text.find(part), std::string::npos) << text;
  }
  // A JPEG without EXIF or XMP says nothing more of itself.
  EXPECT_EQ(text.find("exif:tags"), std::string::npos) << text;
}

TEST_F(IPhotoContentFeedTest, FeedsAreSetUpForLocalPhotos) {
  Load(home_.OneAlbum("Setup", 1));
  // The feed of all photos and an album's feed must be set up alike.
  for (int position : {0, 1}) {
    SCOPED_TRACE(position);
    IPhotoContentFeed* feed = Feed(position);
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->source(), kContentSourceIPhoto);
    ASSERT_NE(feed->feedItem(), nullptr);
    EXPECT_EQ(feed->feedItem()->stylesheetUrl_, u"resource:/photography.xslt");
    string16 value;
    // `value` is used again for each key, so a failed lookup stops the test rather than comparing
    // what the previous one left.
    ASSERT_TRUE(feed->Get(u"com.vistrama.local-mode", &value));
    EXPECT_EQ(value, u"true");
    ASSERT_TRUE(feed->Get(kFeedNavBarIconKey, &value));
    EXPECT_EQ(value, u"resource:images/site.iphoto.png");
    ASSERT_TRUE(feed->Get(kFeedNavBarTextKey, &value));
    EXPECT_EQ(value, manager_.GetAlbumId(position));
  }
}

TEST_F(IPhotoContentFeedTest, AnAllPhotosFeedWithoutPhotosCompletesEmpty) {
  // A library whose master list is gone: its all-photos feed walks nothing.
  IPhotoLibraryData data;
  data.found = true;
  IPhotoAlbumRecord all;
  all.allPhotos = true;
  all.id = kAllPhotosAlbumId;
  all.url = string16(kPhotoLibraryUrlPrefix) + kAllPhotosAlbumId;
  data.records.push_back(all);
  IPhotoAlbumRecord album;
  album.index = 1;
  album.id = u"Keys without photos";
  album.url = u"file://iphoto/Keys without photos";
  // Neither key has a photo in this data, so the album counts two photos and its feed still gives
  // none.
  album.keys = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"a", "b"});
  album.photoCount = 2;
  data.records.push_back(album);
  manager_.ApplyForTesting(data);
  for (int position : {0, 1}) {
    SCOPED_TRACE(position);
    IPhotoContentFeed* feed = Feed(position);
    ASSERT_NE(feed, nullptr);
    // A feed with nothing to give must still end its loading; otherwise this wait would run out.
    ASSERT_TRUE(LoadTo(feed, 50));
    EXPECT_TRUE(feed->items().empty());
    EXPECT_TRUE(feed->complete());
  }
}

TEST_F(IPhotoContentFeedTest, CreateAnswersPositionsThenUrls) {
  IPhotoAlbumFile file;
  file.AddPhoto(home_.MakePhoto("k", 1));
  file.AddAlbum("12", {"k"});  // named like a position
  file.AddAlbum("Two", {"k"});
  Load(file);
  IPhotoLibraryFeeds feeds(&manager_);
  PhotoLibraryFeeds::ScopedInstall installed(&feeds);
  // Positions run from 0 to 2, so 3 is one past the end. Text made of digits is read as a
  // position, so "12" does not find the album of that name, though its URL does. A bare album
  // name, a sign or a leading space names nothing.
  const struct {
    const char16* text;
    int position;  // -1: none
  } cases[] = {
      {u"0", 0},
      {u"2", 2},
      {u"file://iphoto/Two", 2},
      {u"file://iphoto/12", 1},
      {u"3", -1},
      {u"12", -1},
      {u"-1", -1},
      {u"Two", -1},
      {u"", -1},
      {u" 1", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.text));
    const ContentFeedPtr expected = c.position < 0 ? nullptr : manager_.GetAlbum(c.position);
    EXPECT_EQ(IPhotoContentFeed::Create(&manager_, c.text), expected);
    // The factory hands out the manager's own feed, not re-initialized.
    const ContentItemPtr item = expected ? expected->feedItem() : nullptr;
    // The feed item was taken just before this call: a feed set up again by the factory would be
    // caught holding another one.
    EXPECT_EQ(CreateContentFeed(kContentSourceIPhoto, c.text), expected);
    if (expected) {
      EXPECT_EQ(expected->feedItem(), item);
    }
  }
}

TEST(PhotoLibraryFeedsTest, WithoutOneInstalledNoTextNamesAnAlbum) {
  // With null installed for this scope, a position and an album URL alike must find nothing.
  PhotoLibraryFeeds::ScopedInstall none(nullptr);
  EXPECT_EQ(CreateContentFeed(kContentSourceIPhoto, u"0"), nullptr);
  EXPECT_EQ(CreateContentFeed(kContentSourceIPhoto, u"file://iphoto/iphoto.all-photos"), nullptr);
}

}  // namespace
}  // namespace tesselo
