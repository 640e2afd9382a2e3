// The attachment feed of a message thread over a stand-in store: one feed
// per thread, rebuilt once per notice however often it was handed out,
// emptied at logout, and never fetching anything.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/feeds/attachment_content_feed.h"
#include "core/feeds/content_feed_factory.h"
#include "core/feeds/message_thread_source.h"
#include "core/foundation/utf.h"
#include "feeds/feed_test_support.h"

namespace tesselo {
namespace {

// Threads of item GUIDs; copies made the way the store makes them.
class FakeThreads : public MessageThreadSource {
 public:
  // Counts each call before looking at the login state, so the tests can tell a repeated query
  // from an empty answer. Every call makes new items tied to the given feed, and an unknown thread
  // yields none.
  std::vector<ContentItemPtr> CreateThreadItems(uint64_t thread_id,
                                                const std::weak_ptr<ContentFeed>& feed) override {
    ++queries;
    std::vector<ContentItemPtr> items;
    if (!loggedIn) return items;
    for (const std::string& guid : threads[thread_id]) {
      auto item = std::make_shared<ContentItem>(feed);
      item->guid_ = Utf8ToUtf16(guid);
      items.push_back(item);
    }
    return items;
  }

  std::map<uint64_t, std::vector<std::string>> threads;
  bool loggedIn = true;
  int queries = 0;
};

using testing_support::Guids;
using testing_support::UpdateCounter;

// The store is declared before its installation, so it is destroyed after it and stays valid for
// as long as it is installed.
class AttachmentFeedTest : public ::testing::Test {
 protected:
  FakeThreads threads_;
  MessageThreadSource::ScopedInstall install_{&threads_};
};

TEST_F(AttachmentFeedTest, OneFeedPerThreadRebuiltOncePerNoticeHoweverOftenHandedOut) {
  threads_.threads[7] = {"a", "b", "c"};
  ContentFeedPtr feed = CreateContentFeed(kContentSourceAttachment, u"7");
  ASSERT_NE(feed, nullptr);
  // Each of these calls hands out the feed again. If each one also connected it to the notices, a
  // single notice would rebuild it five times, which the counts further down would show.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(CreateContentFeed(kContentSourceAttachment, u"7"), feed);
  EXPECT_EQ(feed, GetAttachmentFeed(*AttachmentFeedCache::Instance(), 7));
  EXPECT_EQ(Guids(feed), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(feed->loadedRange(), (IndexRange{0, 3}));
  EXPECT_EQ(feed->bounds(), (IndexRange{0, 3}));

  UpdateCounter counter;
  feed->feedUpdated_.connect(&counter, &UpdateCounter::OnUpdated);
  threads_.threads[7] = {"d"};
  // Runs through the two static accessors; each notice has to cause one rebuild by itself.
  for (auto* notice :
       {&MessageThreadSource::MessagesChanged, &MessageThreadSource::AttachmentsChanged}) {
    const int before = counter.updates;
    const int queries = threads_.queries;
    notice().emit();
    EXPECT_EQ(counter.updates, before + 1);
    // One update could still hide several queries, so the store's own count is compared too.
    EXPECT_EQ(threads_.queries, queries + 1);
  }
  EXPECT_EQ(Guids(feed), std::vector<std::string>{"d"});
  // The items belong to the feed.
  EXPECT_EQ(feed->items()[0]->GetFeed(), feed);
}

TEST_F(AttachmentFeedTest, LogoutEmptiesTheFeedCompleteAndTheNextNoticeFillsIt) {
  threads_.threads[9] = {"x", "y"};
  ContentFeedPtr feed = CreateContentFeed(kContentSourceAttachment, u"9");
  UpdateCounter counter;
  feed->feedUpdated_.connect(&counter, &UpdateCounter::OnUpdated);

  // Other states change nothing.
  for (const char16* state : {u"Authorizing", u"Logged In", u"Login Failed", u"not logged in"}) {
    MessageThreadSource::LoginStateChanged().emit(state);
  }
  EXPECT_EQ(counter.updates, 0);
  EXPECT_EQ(feed->items().size(), 2u);

  // Switched off before the signal, so the feed ends up empty whether it clears itself or asks the
  // store again.
  threads_.loggedIn = false;
  MessageThreadSource::LoginStateChanged().emit(u"Not Logged In");
  EXPECT_EQ(counter.updates, 1);
  EXPECT_TRUE(feed->items().empty());
  // Empty but complete: the bounds are {0, 0}, which tells a reader that there is nothing more to
  // wait for.
  EXPECT_EQ(feed->loadedRange(), (IndexRange{0, 0}));
  EXPECT_EQ(feed->bounds(), (IndexRange{0, 0}));

  threads_.loggedIn = true;
  MessageThreadSource::MessagesChanged().emit();
  EXPECT_EQ(Guids(feed), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(counter.updates, 2);
}

TEST_F(AttachmentFeedTest, RangeRequestsFetchNothing) {
  threads_.threads[3] = {"a"};
  auto feed = GetAttachmentFeed(*AttachmentFeedCache::Instance(), 3);
  // One range beyond the single item, one with a negative start and one wholly outside; none may
  // leave the feed loading.
  for (IndexRange range : {IndexRange{0, 40}, IndexRange{-30, 30}, IndexRange{50, 60}}) {
    feed->LoadRange(range);
    EXPECT_FALSE(feed->IsLoading());
  }
  ParsedPage page;
  // Parsing succeeds even with no document and adds no items, as the store is the only source of
  // them.
  EXPECT_TRUE(feed->ParsePage(nullptr, u"3", &page));
  EXPECT_TRUE(page.items.empty());
}

TEST_F(AttachmentFeedTest, NonNumericUrlsAreThreadZeroAndAFeedLeavesTheCacheWhenGone) {
  struct Case {
    const char16* url;
    uint64_t thread;
    const char16* feedUrl;
  };
  // The number must be the whole text and fit 64 bits. 18446744073709551615 is the largest that
  // does; one more overflows and becomes thread 0, whose URL is written as empty text.
  for (const Case& c :
       {Case{u"abc", 0, u""}, Case{u"-1", 0, u""}, Case{u"", 0, u""},
        Case{u"18446744073709551616", 0, u""},
        Case{u"18446744073709551615", 18446744073709551615u, u"18446744073709551615"}}) {
    SCOPED_TRACE(Utf16ToUtf8(c.url));
    auto feed = std::make_shared<AttachmentContentFeed>(c.url);
    EXPECT_EQ(feed->thread_id(), c.thread);
    auto cached = std::static_pointer_cast<AttachmentContentFeed>(
        CreateContentFeed(kContentSourceAttachment, c.url));
    EXPECT_EQ(cached->thread_id(), c.thread);
    EXPECT_EQ(cached->GetUrl(), c.feedUrl);
  }

  // Compared with a starting size, not with zero, because the cache is shared.
  const size_t before = AttachmentFeedCache::Instance()->size();
  {
    ContentFeedPtr feed = CreateContentFeed(kContentSourceAttachment, u"555");
    EXPECT_EQ(AttachmentFeedCache::Instance()->size(), before + 1);
    // A second feed of the thread made outside the cache leaves its entry.
    { AttachmentContentFeed stray(u"555"); }
    // The stray feed has the same thread number, so its destruction must remove an entry only if
    // that entry is its own.
    EXPECT_EQ(AttachmentFeedCache::Instance()->Find(555), feed);
  }
  EXPECT_EQ(AttachmentFeedCache::Instance()->size(), before);
  EXPECT_EQ(AttachmentFeedCache::Instance()->Find(555), nullptr);
}

TEST(AttachmentFeedWithoutStoreTest, IsEmptyAndComplete) {
  // This test uses no fixture and so no store. The ASSERT makes sure that no earlier test has left
  // one installed.
  ASSERT_EQ(MessageThreadSource::Get(), nullptr);
  ContentFeedPtr feed = CreateContentFeed(kContentSourceAttachment, u"11");
  EXPECT_TRUE(feed->items().empty());
  EXPECT_EQ(feed->bounds(), (IndexRange{0, 0}));
}

}  // namespace
}  // namespace tesselo
