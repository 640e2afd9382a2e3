#include "core/feeds/local_file_content_feed.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/foundation/dom_document.h"
#include "core/foundation/html_entities.h"
#include "core/foundation/utf.h"
#include "core/foundation/worker_pool.h"
#include "platform/linux/main_loop_linux.h"
#include "support/held_worker_task.h"
#include "support/patience.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

class LocalFolderTest : public ::testing::Test, public sigslot::has_slots<> {
 public:
  void OnUpdated(const ContentFeedPtr&) { ++updates_; }

 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    folder_ = temp_.path();
  }

  void Touch(const std::string& name) { std::ofstream(folder_ + "/" + name) << "x"; }

  std::shared_ptr<LocalFileContentFeed> MakeFeed() {
    auto feed = std::make_shared<LocalFileContentFeed>(Utf8ToUtf16("file://" + folder_));
    feed->Initialize();
    feed->feedUpdated_.connect(this, &LocalFolderTest::OnUpdated);
    return feed;
  }
  bool RunUntil(const std::function<bool()>& done) {
    return loop_.RunUntil(done, testing_support::kPatienceSeconds);
  }

  testing_support::ScopedTempDir temp_{"vistrama_folder"};
  std::string folder_;
  MainLoopLinux loop_;
  int updates_ = 0;
};

TEST_F(LocalFolderTest, RangesListTheFolderASliceAtATime) {
  for (int i = 0; i < 25; ++i) {
    char name[32];
    snprintf(name, sizeof(name), "img%02d.jpg", i);
    Touch(name);
  }
  Touch(".hidden.jpg");
  Touch("notes.txt");
  std::filesystem::create_directory(folder_ + "/sub.jpg");

  auto feed = MakeFeed();
  EXPECT_EQ(feed->bounds().begin, 0);
  feed->LoadRange(IndexRange{0, 10});
  EXPECT_TRUE(feed->IsListing());
  feed->LoadRange(IndexRange{0, 20});  // ignored while a listing runs
  ASSERT_TRUE(RunUntil([&] { return updates_ == 1; }));
  EXPECT_EQ(feed->items().size(), 10u);
  EXPECT_FALSE(feed->finished());
  EXPECT_EQ(feed->loadedRange().end, 10);

  feed->LoadRange(IndexRange{0, 40});
  ASSERT_TRUE(RunUntil([&] { return updates_ == 2; }));
  ASSERT_EQ(feed->items().size(), 25u);
  EXPECT_TRUE(feed->finished());
  EXPECT_EQ(feed->bounds().begin, 0);
  EXPECT_EQ(feed->bounds().end, 25);
  for (int i = 0; i < 25; ++i) {
    char name[32];
    snprintf(name, sizeof(name), "img%02d.jpg", i);
    EXPECT_EQ(feed->items()[i]->title_, Utf8ToUtf16(name));
  }
  feed->LoadRange(IndexRange{0, 100});
  EXPECT_FALSE(feed->IsListing());

  const ContentItemPtr& item = feed->items()[3];
  const string16 url = Utf8ToUtf16("file://" + folder_ + "/img03.jpg");
  EXPECT_EQ(item->link_, url);
  EXPECT_EQ(item->guid_, url);
  ASSERT_EQ(item->thumbnails_.size(), 1u);
  EXPECT_EQ(item->thumbnails_[0].url, u"thumbnail:" + url);
  ASSERT_EQ(item->contents_.size(), 1u);
  EXPECT_EQ(item->contents_[0].url, url);
  EXPECT_FALSE(item->canSend_);
  EXPECT_FALSE(item->canFavorite_);
  const std::string xml = Utf16ToUtf8(item->mediaRssXml_);
  EXPECT_NE(xml.find("xmlns:exif="), std::string::npos) << xml;
  EXPECT_LT(xml.find("xmlns:exif="), xml.find("xmlns:gphoto=")) << xml;
  EXPECT_NE(xml.find("<filename>" + folder_ + "/img03.jpg</filename>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<file-size>"), std::string::npos) << xml;
}

// File names may hold bytes XML cannot carry, or not be UTF-8 at all: every
// item's markup still parses, and every such file is listed under its name
// with the offending characters replaced. Layouts read the markup's title as
// HTML text: decoded so, it is the name again, character references and
// control characters included.
TEST_F(LocalFolderTest, OddFileNamesGiveWellFormedItemsUnderTheirNames) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    std::string file;         // the name's bytes on disk
    std::string title;        // the item's title, UTF-8
    std::string layoutTitle;  // the markup's title decoded as layouts decode it
    std::string urlName;
  };
  const Case cases[] = {
      {"a control \x01 name.jpg", "a control \x01 name.jpg", "a control \x01 name.jpg",
       "a%20control%20%01%20name.jpg"},
      {"b escape \x1b.jpg", "b escape \x1b.jpg", "b escape \x1b.jpg", "b%20escape%20%1B.jpg"},
      {"c nonchar \xEF\xBF\xBE.jpg", "c nonchar \xEF\xBF\xBE.jpg", "c nonchar " + r + ".jpg",
       "c%20nonchar%20%EF%BF%BE.jpg"},
      {"d nonchar \xEF\xBF\xBF.jpg", "d nonchar \xEF\xBF\xBF.jpg", "d nonchar " + r + ".jpg",
       "d%20nonchar%20%EF%BF%BF.jpg"},
      // Not UTF-8: listed under the name with the bad bytes replaced.
      {"e latin-1 caf\xE9.jpg", "e latin-1 caf" + r + ".jpg", "e latin-1 caf" + r + ".jpg",
       "e%20latin-1%20caf%E9.jpg"},
      {"f cut \xE2\x82.jpg", "f cut " + r + ".jpg", "f cut " + r + ".jpg", "f%20cut%20%E2%82.jpg"},
      {"g <&'\">.jpg", "g <&'\">.jpg", "g <&'\">.jpg", "g%20%3C%26%27%22%3E.jpg"},
      {"h a&lt;b&gt;.jpg", "h a&lt;b&gt;.jpg", "h a&lt;b&gt;.jpg", "h%20a%26lt%3Bb%26gt%3B.jpg"},
      {"i &amp;&#65;.jpg", "i &amp;&#65;.jpg", "i &amp;&#65;.jpg", "i%20%26amp%3B%26%2365%3B.jpg"},
      {"j tab\tand\nline.jpg", "j tab\tand\nline.jpg", "j tab\tand\nline.jpg",
       "j%20tab%09and%0Aline.jpg"},
      {"k \xE5\x86\x99\xE7\x9C\x9F \xF0\x9F\x98\x80.jpg",
       "k \xE5\x86\x99\xE7\x9C\x9F \xF0\x9F\x98\x80.jpg",
       "k \xE5\x86\x99\xE7\x9C\x9F \xF0\x9F\x98\x80.jpg",
       "k%20%E5%86%99%E7%9C%9F%20%F0%9F%98%80.jpg"},
  };
  for (const Case& c : cases) Touch(c.file);

  auto feed = MakeFeed();
  feed->LoadRange(IndexRange{0, 20});
  ASSERT_TRUE(RunUntil([&] { return updates_ == 1; }));
  ASSERT_EQ(feed->items().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.title);
    const ContentItemPtr& item = feed->items()[i];
    EXPECT_EQ(Utf16ToUtf8(item->title_), c.title);
    EXPECT_EQ(Utf16ToUtf8(item->link_), "file://" + folder_ + "/" + c.urlName);
    const std::string xml = Utf16ToUtf8(item->mediaRssXml_);
    ASSERT_FALSE(xml.empty());
    DomDocumentPtr document = DomDocument::ParseXml(xml, string16(), 0);
    ASSERT_TRUE(document) << xml;
    DomNodeList titles;
    document->GetElementsByTagName(u"title", &titles);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(DecodeHtmlEntitiesToUtf8(titles[0]->GetTextContent()), c.layoutTitle);
  }
}

// Making the feed does not read the folder (a large one would stall the
// thread that makes it): the listing runs with the first range, on the feed
// pool, so a file written in between is listed.
TEST_F(LocalFolderTest, TheFolderIsReadWithTheFirstRangeNotWhenTheFeedIsMade) {
  Touch("a.jpg");
  auto feed = MakeFeed();
  Touch("b.jpg");
  feed->LoadRange(IndexRange{0, 10});
  ASSERT_TRUE(RunUntil([&] { return updates_ == 1; }));
  ASSERT_EQ(feed->items().size(), 2u);
  EXPECT_EQ(feed->items()[1]->title_, u"b.jpg");
}

// Hidden files, subfolders and files that are no pictures give nothing: the
// feed ends with no items, and says so.
TEST_F(LocalFolderTest, HiddenFilesSubfoldersAndOtherFilesGiveNothing) {
  Touch(".a.jpg");
  Touch("notes.txt");
  std::filesystem::create_directory(folder_ + "/b.png");
  auto feed = MakeFeed();
  EXPECT_EQ(feed->load_error().kind, FeedLoadError::kNone);
  feed->LoadRange(IndexRange{0, 10});
  ASSERT_TRUE(RunUntil([&] { return updates_ == 1; }));
  EXPECT_TRUE(feed->items().empty());
  EXPECT_TRUE(feed->finished());
  EXPECT_EQ(feed->bounds().end, 0);
  EXPECT_EQ(feed->load_error().kind, FeedLoadError::kNoItems);

  // With a picture: no reason.
  Touch("c.jpg");
  updates_ = 0;
  auto pictures = MakeFeed();
  pictures->LoadRange(IndexRange{0, 10});
  ASSERT_TRUE(RunUntil([&] { return updates_ == 1; }));
  EXPECT_EQ(pictures->items().size(), 1u);
  EXPECT_EQ(pictures->load_error().kind, FeedLoadError::kNone);
}

TEST_F(LocalFolderTest, FeedDescribesItsFolder) {
  auto feed = MakeFeed();
  EXPECT_EQ(feed->title_, Utf8ToUtf16(folder_));
  string16 text;
  ASSERT_TRUE(feed->Get(u"com.vistrama.nav-bar.text", &text));
  const string16 name = Utf8ToUtf16(folder_.substr(folder_.rfind('/') + 1));
  EXPECT_EQ(text, u"/" + string16(LocalFileContentFeed::kNavBarSeparator) + u"tmp" +
                      LocalFileContentFeed::kNavBarSeparator + name);
  string16 local;
  ASSERT_TRUE(feed->Get(u"com.vistrama.local-mode", &local));
  EXPECT_EQ(local, u"true");
  EXPECT_EQ(feed->feedItem()->stylesheetUrl_, u"resource:/photography.xslt");
  DomNodePtr data = feed->GetFeedData();
  ASSERT_TRUE(data);
  EXPECT_NE(Utf16ToUtf8(data->ToXml()).find("hide-favorite-feed>true<"), std::string::npos);
  EXPECT_EQ(feed->layoutRef_.first, u"Local");

  // An unreadable folder lists nothing and ends finished.
  auto missing = std::make_shared<LocalFileContentFeed>(u"file:///nonexistent/folder/x");
  missing->Initialize();
  missing->feedUpdated_.connect(this, &LocalFolderTest::OnUpdated);
  missing->LoadRange(IndexRange{0, 5});
  ASSERT_TRUE(RunUntil([&] { return updates_ == 1; }));
  EXPECT_TRUE(missing->finished());
  EXPECT_TRUE(missing->items().empty());
}

// The listing task is destroyed on the worker after it posted its delivery.
// A feed that the main thread has been given its items and has dropped by
// then must still die on the main thread: its signals reach receivers there.
TEST_F(LocalFolderTest, FeedDroppedWhileTheListingTaskEndsDiesOnTheMainThread) {
  using ThreadId = std::atomic<std::thread::id>;
  class ProbeFeed : public LocalFileContentFeed {
   public:
    ProbeFeed(const string16& url, std::shared_ptr<ThreadId> destroyed_on)
        : LocalFileContentFeed(url), destroyedOn_(std::move(destroyed_on)) {}
    ~ProbeFeed() override { destroyedOn_->store(std::this_thread::get_id()); }

   private:
    std::shared_ptr<ThreadId> destroyedOn_;
  };
  Touch("a.jpg");
  const std::thread::id pool_thread = HeldWorkerTask::ThreadOf(GetFeedWorkerPool());
  HeldWorkerTask hold([pool_thread] { return std::this_thread::get_id() == pool_thread; });
  auto destroyed_on = std::make_shared<ThreadId>();
  auto feed = std::make_shared<ProbeFeed>(Utf8ToUtf16("file://" + folder_), destroyed_on);
  feed->Initialize();
  feed->feedUpdated_.connect(this, &LocalFolderTest::OnUpdated);
  feed->LoadRange(IndexRange{0, 10});
  ASSERT_TRUE(RunUntil([&] { return updates_ == 1; }));
  ASSERT_TRUE(hold.WaitUntilHeld());
  EXPECT_EQ(feed->items().size(), 1u);
  feed.reset();
  hold.LetGo();
  ASSERT_TRUE(RunUntil([&] { return destroyed_on->load() != std::thread::id(); }));
  EXPECT_EQ(destroyed_on->load(), std::this_thread::get_id());
}

}  // namespace
}  // namespace tesselo
