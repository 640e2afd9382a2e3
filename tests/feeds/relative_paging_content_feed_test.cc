/*
 * Drives RelativePagingContentFeed through a small XML subclass against a loopback server and
 * checks how pages are fetched, merged and closed off. A test describes pages with SetPage,
 * creates the feed with MakeFeed and asks for an index range; Serve writes the description out as
 * XML and ParsePage reads it back into links and items. Timers run on the fixture's clock, now_,
 * which moves only when a test moves it, so a pending fetch stays pending until then. Finished
 * loads raise updates_, which tests wait for before they look at items or ranges.
 */
#include "core/feeds/relative_paging_content_feed.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/foundation/utf.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/main_loop_linux.h"
#include "support/loopback_http_server.h"
#include "support/patience.h"

namespace tesselo {
namespace {

using Request = LoopbackHttpServer::Request;
using Response = LoopbackHttpServer::Response;

using testing_support::kPatienceSeconds;

// Pages are XML: <page prev=".." next=".." title=".." stylesheet=".."> with
// one <item guid=".."/> per item. Links are server paths, made absolute here.
class TestPagingFeed : public RelativePagingContentFeed {
 public:
  // base is the server's root without a trailing slash; ParsePage puts it in front of link paths.
  TestPagingFeed(const string16& url, std::string base)
      : RelativePagingContentFeed(kContentSourceRss, url), base_(std::move(base)) {}

  bool IsHtmlDocument() override { return false; }

  // Returning false rejects the document, which the feed then reports as not being a feed. Any
  // root other than <page> ends here, for instance <html>.
  bool ParsePage(const DomDocumentPtr& document, const string16& url, ParsedPage* page) override {
    DomNodePtr root = document->GetDocumentElement();
    if (!root || root->GetLocalName() != u"page") return false;
    // A missing link must stay empty, because empty means there is no page in that direction.
    // Adding the base to it would produce a link to the server's root instead.
    auto link = [&](const char16* name) {
      string16 path = root->GetAttribute(name);
      return path.empty() ? path : Utf8ToUtf16(base_) + path;
    };
    page->previousUrl = link(u"prev");
    page->nextUrl = link(u"next");
    page->title = root->GetAttribute(u"title");
    // Taken as written, unlike the links, so a test has to give a full URL.
    page->stylesheetUrl = root->GetAttribute(u"stylesheet");
    page->pageInfo = root->GetAttribute(u"info");
    DomNodeList children;
    root->GetElementsByTagName(u"item", &children);
    for (const DomNodePtr& node : children) {
      // The item gets only a weak reference, so items don't keep their own feed alive.
      // weak_from_this needs the feed to be owned by a shared_ptr, which is why the tests create
      // it with make_shared.
      auto item = std::make_shared<ContentItem>(weak_from_this());
      item->guid_ = node->GetAttribute(u"guid");
      page->items.push_back(item);
    }
    return true;
  }

  // Records each call, so tests can tell which pages had their info passed on and in what order.
  void OnPageInfo(const string16& url, const string16& page_info) override {
    page_infos.push_back(page_info);
  }

  std::vector<string16> page_infos;

 private:
  const std::string base_;
};

struct Page {
  // Initialized, so that cases may name only the fields they need.
  std::string prev = "", next = "", title = "", stylesheet = "";
  // When left empty, SetPage fills in the path and a dash, so items of /p2 are named /p2-0, /p2-1
  // and so on.
  std::string guidPrefix = "";
  int items = 0;
  // The body is sent along with an error status too, so a failing page can still contain items
  // that must not be merged.
  int status = 200;
  bool hold = false;     // answer nothing until the client goes
  // Overrides the generated XML and also the status field, which isn't used for a raw body; only
  // hold comes before it.
  std::string raw = "";  // when set, the whole body
};

class PagingFeedTest : public ::testing::Test, public sigslot::has_slots<> {
 protected:
  void SetUp() override {
    server_ = std::make_unique<LoopbackHttpServer>([this](const Request& r) { return Serve(r); });
    ASSERT_TRUE(server_->Start());
    loop_.RunOnce(0.0);
  }

  // The feed is cancelled before it is released, because a pending timer or loader holds its own
  // reference and would keep it alive. The loop passes after the server has stopped clear what is
  // left.
  void TearDown() override {
    if (feed_) feed_->CancelLoading();
    feed_.reset();
    server_->Stop();
    for (int i = 0; i < 5; ++i) loop_.RunOnce(0.0);  // deferred deletions
  }

  Response Serve(const Request& request) {
    // Guards pages_ against a test that replaces a page with SetPage while the server is
    // answering.
    std::lock_guard<std::mutex> lock(mutex_);
    Response response;
    // The target has to match exactly, case included, so an unplanned request shows up as a 404.
    auto it = pages_.find(request.target);
    if (it == pages_.end()) return Response::NotFound();
    const Page& page = it->second;
    // Accepts the request but sends nothing and keeps the connection open, which leaves the client
    // in the middle of its fetch for as long as the test needs.
    if (page.hold) {
      response.sendNothing = true;
      response.end = Response::End::kHold;
      return response;
    }
    if (!page.raw.empty()) {
      response.parts = {page.raw};
      return response;
    }
    std::string body = "<page";
    auto attribute = [&](const char* name, const std::string& value) {
      // Empty values are left out altogether. Values are not escaped, so they must not contain
      // quotes, "&" or "<".
      if (!value.empty()) body += std::string(" ") + name + "=\"" + value + "\"";
    };
    attribute("prev", page.prev);
    attribute("next", page.next);
    attribute("title", page.title);
    attribute("stylesheet", page.stylesheet);
    // Sent with every generated page, so /p1 carries "info/p1".
    attribute("info", "info" + request.target);
    body += ">";
    for (int i = 0; i < page.items; ++i) {
      body += "<item guid=\"" + page.guidPrefix + std::to_string(i) + "\"/>";
    }
    body += "</page>";
    response.status = page.status;
    response.headers = {{"Content-Type", "text/xml"}};
    response.parts = {body};
    return response;
  }

  void SetPage(const std::string& path, Page page) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Guids that carry their page's path show in an assertion which page an item came from and
    // where it landed.
    if (page.guidPrefix.empty()) page.guidPrefix = path + "-";
    pages_[path] = page;
  }

  std::vector<std::string> Requests() { return server_->targets(); }
  size_t RequestCount() { return Requests().size(); }

  void MakeFeed(const std::string& first_path) { MakeFeedAtUrl(server_->Url(first_path)); }
  // Takes any URL, even one no server listens on, while relative links still use the fixture's
  // server. It replaces the previous feed, so tests with several cases can call it in a loop.
  void MakeFeedAtUrl(const std::string& first_url) {
    feed_ = std::make_shared<TestPagingFeed>(Utf8ToUtf16(first_url), server_->Url(""));
    feed_->Initialize();
    // Connected before the first LoadRange, so no update can be missed.
    feed_->feedUpdated_.connect(this, &PagingFeedTest::OnFeedUpdated);
  }

  void OnFeedUpdated(const ContentFeedPtr& feed) {
    // Compares with the current feed_, so a test that lets its feed go has to disconnect first.
    EXPECT_EQ(feed_, feed);
    ++updates_;
  }

  bool RunUntil(const std::function<bool()>& done) {
    return loop_.RunUntil(done, kPatienceSeconds);
  }

  // Loads the first page at once and waits for its merge.
  void LoadFirstPage(IndexRange range) {
    // Works only on a new feed with updates_ at zero, since it waits for exactly one update. Tests
    // that loop over cases reset the counter before each call.
    feed_->LoadRange(range);
    EXPECT_TRUE(feed_->IsFetching());  // no timer for the very first fetch
    EXPECT_FALSE(feed_->IsWaiting());
    ASSERT_TRUE(RunUntil([&] { return updates_ == 1; }));
  }

  // Steps the clock past the load delay and runs until `done`.
  bool AdvanceAndRunUntil(const std::function<bool()>& done) {
    // Moves the clock by just one delay, so a timer already pending comes due, while one set after
    // this step has to wait for the next call.
    now_ += RelativePagingContentFeed::kLoadDelaySeconds;
    return RunUntil(done);
  }

  // Runs a few passes without waiting: for checking that nothing happens.
  void Settle() {
    // The clock stands still here, so only work that is already due can run.
    for (int i = 0; i < 20; ++i) loop_.RunOnce(0.0);
  }

  std::vector<string16> Guids() {
    std::vector<string16> guids;
    for (const ContentItemPtr& item : feed_->items()) guids.push_back(item->guid_);
    return guids;
  }

  HttpRequestCurlFactory factory_;
  HttpRequestFactory::ScopedInstall factoryInstalled_{&factory_};
  // Declared before loop_, whose clock function reads it.
  double now_ = 1000.0;
  MainLoopLinux loop_{[this] { return now_; }};
  std::unique_ptr<LoopbackHttpServer> server_;
  // mutex_ and pages_ are destroyed before server_, so the server has to be stopped in TearDown,
  // before any member goes away.
  std::mutex mutex_;
  std::map<std::string, Page> pages_;
  std::shared_ptr<TestPagingFeed> feed_;
  int updates_ = 0;
};

TEST_F(PagingFeedTest, FirstFetchIsImmediateAndLaterOnesWaitHalfASecond) {
  SetPage("/p1", {.next = "/p2", .title = "First", .items = 20});
  SetPage("/p2", {.title = "Second", .items = 20});
  MakeFeed("/p1");

  LoadFirstPage({0, 10});
  EXPECT_EQ(20u, feed_->items().size());
  // Pages are merged whole: ten items were asked for, but all twenty of the page count as loaded.
  EXPECT_EQ((IndexRange{0, 20}), feed_->loadedRange());
  EXPECT_EQ(u"First", feed_->title_);
  EXPECT_EQ(std::vector<string16>{u"info/p1"}, feed_->page_infos);
  // The items know the page they came from.
  EXPECT_EQ(Utf8ToUtf16(server_->Url("/p1")), feed_->items()[0]->pageUrl_);
  // A merged page with items schedules the next look; nothing more is wanted.
  EXPECT_TRUE(feed_->IsWaiting());
  EXPECT_FALSE(feed_->IsFetching());
  // The timer fires and finds the requested 0 to 10 inside the loaded 0 to 20, so it fetches
  // nothing.
  ASSERT_TRUE(AdvanceAndRunUntil([&] { return !feed_->IsWaiting(); }));
  Settle();
  EXPECT_EQ(1u, RequestCount());

  // Covered by the loaded items: nothing happens.
  feed_->LoadRange({0, 10});
  EXPECT_FALSE(feed_->IsWaiting());

  // Items 20 to 30 are missing, and they lie after the loaded ones, so the next page is wanted.
  feed_->LoadRange({15, 30});
  EXPECT_TRUE(feed_->IsWaiting());
  EXPECT_EQ((IndexRange{15, 30}), feed_->requestedRange());
  // Just short of the half second, so nothing may be sent yet; the 0.01 further down completes the
  // delay.
  now_ += 0.49;
  Settle();
  EXPECT_EQ(1u, RequestCount());
  EXPECT_TRUE(feed_->IsWaiting());
  now_ += 0.01;
  ASSERT_TRUE(RunUntil([&] { return updates_ == 2; }));
  EXPECT_EQ((std::vector<std::string>{"/p1", "/p2"}), Requests());
  ASSERT_EQ(40u, feed_->items().size());
  // Position 20 is the first one after /p1's twenty items, so the new page was appended behind
  // them.
  EXPECT_EQ(u"/p2-0", feed_->items()[20]->guid_);
  EXPECT_EQ((IndexRange{0, 40}), feed_->loadedRange());
  // /p2 has no next link: the end is final.
  EXPECT_EQ(40, feed_->bounds().end);
  EXPECT_EQ(u"Second", feed_->title_);
}

TEST_F(PagingFeedTest, PreviousPageIsPrependedAtNegativeIndexes) {
  SetPage("/p1", {.prev = "/p0", .next = "/p2", .items = 10});
  SetPage("/p0", {.items = 4});
  MakeFeed("/p1");
  LoadFirstPage({0, 5});
  ASSERT_TRUE(AdvanceAndRunUntil([&] { return !feed_->IsWaiting(); }));

  // Asks for ten items before the start, but /p0 has only four, so the range grows to -4 and stops
  // there.
  feed_->LoadRange({-10, 0});
  ASSERT_TRUE(AdvanceAndRunUntil([&] { return updates_ == 2; }));
  EXPECT_EQ((std::vector<std::string>{"/p1", "/p0"}), Requests());
  EXPECT_EQ((IndexRange{-4, 10}), feed_->loadedRange());
  EXPECT_EQ(-4, feed_->bounds().begin);  // /p0 has no previous link
  // The next link of /p1 was never followed, so the end stays open.
  EXPECT_EQ(INT32_MAX, feed_->bounds().end);
  std::vector<string16> guids = Guids();
  ASSERT_EQ(14u, guids.size());
  EXPECT_EQ(u"/p0-0", guids[0]);
  EXPECT_EQ(u"/p0-3", guids[3]);
  // Index 0 still belongs to the first item of the first page. Its position in the vector is the
  // index minus the range's begin: 0 - (-4) = 4.
  EXPECT_EQ(u"/p1-0", guids[4]);
}

TEST_F(PagingFeedTest, TieBetweenBeforeAndAfterFetchesTheNextPage) {
  SetPage("/p1", {.prev = "/p0", .next = "/p2", .items = 20});
  SetPage("/p0", {.items = 5});
  SetPage("/p2", {.items = 5});
  MakeFeed("/p1");
  LoadFirstPage({0, 20});
  ASSERT_TRUE(AdvanceAndRunUntil([&] { return !feed_->IsWaiting(); }));

  // Against the loaded 0 to 20, three items are missing on each side: -3 to 0 and 20 to 23. With
  // equal gaps the next page goes first.
  feed_->LoadRange({-3, 23});
  ASSERT_TRUE(AdvanceAndRunUntil([&] { return updates_ == 2; }));
  EXPECT_EQ("/p2", Requests()[1]);
  // The previous page follows once the next one has come.
  ASSERT_TRUE(AdvanceAndRunUntil([&] { return updates_ == 3; }));
  EXPECT_EQ((std::vector<std::string>{"/p1", "/p2", "/p0"}), Requests());
  // Both pages are merged with all five items, so the range goes past the requested -3 to 23.
  EXPECT_EQ((IndexRange{-5, 25}), feed_->loadedRange());
}

TEST_F(PagingFeedTest, LinkToTheSamePageEndsTheFeed) {
  // Both links lead back to /p1: the fragment doesn't count, and neither does the case of the
  // letters. Following them would load the same items again.
  SetPage("/p1", {.prev = "/P1#top", .next = "/p1#more", .items = 3});
  MakeFeed("/p1");
  LoadFirstPage({0, 50});
  // Both directions are closed at the loaded items, although 50 were asked for.
  EXPECT_EQ((IndexRange{0, 3}), feed_->bounds());
  EXPECT_TRUE(feed_->nextPageUrl().empty());
  ASSERT_TRUE(AdvanceAndRunUntil([&] { return !feed_->IsWaiting(); }));
  Settle();
  EXPECT_EQ(1u, RequestCount());
}

TEST_F(PagingFeedTest, CycleOfPagesEndsWithoutDuplicates) {
  SetPage("/a", {.next = "/b", .items = 3});
  // Both links of /b lead to the page already loaded, so the feed ends at 3 + 3 = 6 items instead
  // of going round until the requested 100 are reached.
  SetPage("/b", {.prev = "/a", .next = "/a", .items = 3});
  MakeFeed("/a");
  LoadFirstPage({0, 100});
  ASSERT_TRUE(AdvanceAndRunUntil([&] { return updates_ == 2; }));
  ASSERT_TRUE(AdvanceAndRunUntil([&] { return !feed_->IsWaiting(); }));
  Settle();
  EXPECT_EQ((std::vector<std::string>{"/a", "/b"}), Requests());
  EXPECT_EQ(6u, feed_->items().size());
  EXPECT_EQ((IndexRange{0, 6}), feed_->bounds());
}

TEST_F(PagingFeedTest, FailedFirstPageLeavesAnEmptyClosedFeed) {
  struct Case {
    const char* name;
    Page page;
  };
  const Case cases[] = {
      {"not found", {.title = "x", .items = 3, .status = 404}},
      {"server error", {.title = "x", .items = 3, .status = 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    updates_ = 0;
    SetPage("/bad", c.page);
    MakeFeed("/bad");
    // A title left from before must not survive the failed load; it is checked to be empty below.
    feed_->title_ = u"old";
    LoadFirstPage({0, 10});
    EXPECT_TRUE(feed_->items().empty());
    EXPECT_EQ((IndexRange{0, 0}), feed_->bounds());
    EXPECT_EQ((IndexRange{0, 0}), feed_->loadedRange());
    EXPECT_TRUE(feed_->title_.empty());
    EXPECT_FALSE(feed_->IsFetching());
    EXPECT_FALSE(feed_->IsWaiting());
    feed_->LoadRange({0, 10});  // closed: nothing to fetch
    EXPECT_FALSE(feed_->IsWaiting());
  }
}

TEST_F(PagingFeedTest, UnparsableFirstPageFailsLikeAMissingOne) {
  // The page element is never closed, so this isn't well-formed XML, even though an item can be
  // seen in it.
  SetPage("/junk", {.raw = "<page><item guid=\"a\"/>"});
  MakeFeed("/junk");
  LoadFirstPage({0, 10});
  EXPECT_TRUE(feed_->items().empty());
  EXPECT_EQ((IndexRange{0, 0}), feed_->bounds());
}

// A first page that gives the feed nothing leaves the reason: no connection,
// the server's error status, not a feed (an answer that does not parse or is
// another document), or a feed without items. A feed with items has none.
TEST_F(PagingFeedTest, FirstPageThatGivesNothingLeavesWhy) {
  // Started only to get an address and stopped again at once, so that connecting to that address
  // is refused.
  LoopbackHttpServer closed([](const Request&) { return Response::NotFound(); });
  ASSERT_TRUE(closed.Start());
  const std::string refused = closed.Url("/feed");
  closed.Stop();
  struct Case {
    const char* name;
    Page page;
    std::string url;  // the feed's first page, when not the server's "/p"
    FeedLoadError::Kind kind;
    uint32_t status;
  };
  const Case cases[] = {
      {"NotFound", {.items = 3, .status = 404}, "", FeedLoadError::kHttpStatus, 404},
      {"ServerError", {.items = 3, .status = 503}, "", FeedLoadError::kHttpStatus, 503},
      {"DoesNotParse", {.raw = "<page><item guid=\"a\"/>"}, "", FeedLoadError::kNotAFeed, 0},
      {"NoDocument", {.raw = "\x89PNG\r\n\x1a\n"}, "", FeedLoadError::kNotAFeed, 0},
      {"AnotherDocument", {.raw = "<html><body/></html>"}, "", FeedLoadError::kNotAFeed, 0},
      {"NoItems", {.title = "empty"}, "", FeedLoadError::kNoItems, 0},
      {"Items", {.items = 2}, "", FeedLoadError::kNone, 0},
      {"Refused", {}, refused, FeedLoadError::kNoConnection, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    updates_ = 0;
    SetPage("/p", c.page);
    MakeFeedAtUrl(c.url.empty() ? server_->Url("/p") : c.url);
    // A new feed has no error until its first page has been tried, so the kind checked below comes
    // from this load.
    EXPECT_EQ(feed_->load_error().kind, FeedLoadError::kNone);
    LoadFirstPage({0, 10});
    EXPECT_EQ(feed_->load_error().kind, c.kind);
    // The status is set only for kHttpStatus and stays 0 for the other kinds, where no error
    // status was received.
    EXPECT_EQ(feed_->load_error().httpStatus, c.status);
  }
}

// A later page that fails leaves the feed's items, and no reason.
TEST_F(PagingFeedTest, LaterPageThatFailsLeavesNoReason) {
  SetPage("/1", {.next = "/2", .items = 2});
  SetPage("/2", {.items = 2, .status = 500});
  MakeFeed("/1");
  LoadFirstPage({0, 10});
  // The failed page still signals an update, so a listener isn't left waiting. Its two items are
  // not merged, and the count stays at two.
  ASSERT_TRUE(AdvanceAndRunUntil([&] { return updates_ == 2; }));
  EXPECT_EQ(feed_->items().size(), 2u);
  EXPECT_EQ(feed_->load_error().kind, FeedLoadError::kNone);
}

// A page sent without any charset, in bytes that are not UTF-8, is read as
// windows-1252 rather than refused.
TEST_F(PagingFeedTest, UnlabelledWindows1252PageIsRead) {
  // A lone 0xE9 followed by a space is not valid UTF-8. In windows-1252 it is an accented e, and
  // 0x93 and 0x94 are the curly quotes expected below.
  SetPage("/cp", {.raw = "<page title=\"caf\xE9 \x93q\x94\"><item guid=\"a\"/></page>"});
  MakeFeed("/cp");
  LoadFirstPage({0, 10});
  EXPECT_EQ(Guids(), std::vector<string16>{u"a"});
  EXPECT_EQ(feed_->title_, u"caf\u00E9 \u201Cq\u201D");
}

TEST_F(PagingFeedTest, CancelDuringFetchMergesNothingAndLaterRequestsFetchAgain) {
  // A held answer makes sure that the cancel comes in the middle of the fetch and not after it.
  SetPage("/p1", {.hold = true});
  MakeFeed("/p1");
  feed_->LoadRange({0, 10});
  ASSERT_TRUE(RunUntil([&] { return RequestCount() == 1; }));
  ASSERT_TRUE(feed_->IsFetching());

  feed_->CancelLoading();
  EXPECT_FALSE(feed_->IsFetching());
  // Cancelling takes the request back to what is loaded. Otherwise the same range asked for again
  // would look already requested and fetch nothing.
  EXPECT_EQ(feed_->loadedRange(), feed_->requestedRange());
  // Waits until the server sees the connection end, which shows that the client really dropped the
  // request.
  ASSERT_TRUE(RunUntil([&] { return server_->finished_connections() == 1; }));
  Settle();
  EXPECT_EQ(0, updates_);
  EXPECT_TRUE(feed_->items().empty());

  SetPage("/p1", {.items = 2});
  feed_->LoadRange({0, 10});
  // LoadFirstPage can't be used here, because it expects a fetch that starts without the timer.
  ASSERT_TRUE(AdvanceAndRunUntil([&] { return updates_ == 1; }));
  EXPECT_EQ(2u, feed_->items().size());
}

TEST_F(PagingFeedTest, EmptyPageClosesItsDirectionOnlyAndTheOtherStillLoads) {
  SetPage("/p1", {.prev = "/p0", .next = "/p2", .items = 5});
  // The empty page names a next page, but that link isn't followed: a page without items closes
  // its direction, here at 5.
  SetPage("/p2", {.next = "/p3", .items = 0});
  SetPage("/p0", {.items = 2});
  MakeFeed("/p1");
  LoadFirstPage({0, 10});
  ASSERT_TRUE(AdvanceAndRunUntil([&] { return updates_ == 2; }));
  EXPECT_EQ(5, feed_->bounds().end);
  EXPECT_FALSE(feed_->IsFetching());  // the finished loader is not kept
  EXPECT_FALSE(feed_->IsWaiting());

  // The other direction is still open, so asking for items before the start fetches /p0.
  feed_->LoadRange({-2, 5});
  ASSERT_TRUE(AdvanceAndRunUntil([&] { return updates_ == 3; }));
  EXPECT_EQ((std::vector<std::string>{"/p1", "/p2", "/p0"}), Requests());
  EXPECT_EQ((IndexRange{-2, 5}), feed_->loadedRange());
}

// Two pages of 6000 would make 12000 items, so only the first 4000 of /p2 fit under the limit of
// 10000. The ranges have to be cut to the same count, or an index could point past the last item.
TEST_F(PagingFeedTest, CapStopsTheFeedWithRangesMatchingTheItems) {
  SetPage("/p1", {.next = "/p2", .items = 6000});
  SetPage("/p2", {.next = "/p3", .items = 6000});
  SetPage("/p3", {.items = 10});
  MakeFeed("/p1");
  LoadFirstPage({0, 20000});
  ASSERT_TRUE(AdvanceAndRunUntil([&] { return updates_ == 2; }));
  ASSERT_TRUE(AdvanceAndRunUntil([&] { return !feed_->IsWaiting(); }));
  Settle();
  // /p3 is never requested, although 20000 items were asked for and /p2 links to it.
  EXPECT_EQ(2u, RequestCount());
  EXPECT_EQ(ContentFeed::kMaxItems, feed_->items().size());
  EXPECT_EQ((IndexRange{0, 10000}), feed_->loadedRange());
  EXPECT_EQ((IndexRange{0, 10000}), feed_->bounds());
}

TEST_F(PagingFeedTest, StylesheetOfAPageReachesTheFeedItemAtTheMerge) {
  SetPage("/p1", {.stylesheet = "http://style/s.xsl", .items = 1});
  MakeFeed("/p1");
  LoadFirstPage({0, 1});
  EXPECT_EQ(u"http://style/s.xsl", feed_->feedItem()->stylesheetUrl_);
}

TEST_F(PagingFeedTest, FeedLetGoWhileATimerIsPendingLivesUntilItFires) {
  SetPage("/p1", {.next = "/p2", .items = 2});
  SetPage("/p2", {.items = 2});
  MakeFeed("/p1");
  LoadFirstPage({0, 10});
  std::weak_ptr<ContentFeed> weak = feed_;
  // OnFeedUpdated compares the sender with feed_, which is null after the next line, so the update
  // for /p2 would fail the test.
  feed_->feedUpdated_.disconnect(this);
  feed_.reset();
  // The pending timer now holds the last reference to the feed.
  EXPECT_FALSE(weak.expired());
  // The timer fetches /p2, then the loader lets the feed go.
  ASSERT_TRUE(AdvanceAndRunUntil([&] { return RequestCount() == 2; }));
  // The merge of /p2 can set another timer that holds the feed again, so the clock is moved on
  // with every check until the last reference is gone.
  ASSERT_TRUE(RunUntil([&] {
    if (weak.expired()) return true;
    now_ += RelativePagingContentFeed::kLoadDelaySeconds;
    return false;
  }));
}

TEST(PagingFeedDocumentTest, DocumentAlreadyFetchedIsTheFirstPageWithoutSignal) {
  // No server and no loop here: the document is handed over directly and nothing may be fetched.
  auto feed = std::make_shared<TestPagingFeed>(u"http://h/p1", "http://h");
  feed->Initialize();
  int updates = 0;
  // A slot has to belong to a class derived from has_slots, so a lambda can't be connected. The
  // counter is declared after the feed and so is destroyed, and disconnected, first.
  struct Counter : sigslot::has_slots<> {
    int* count;
    void On(const ContentFeedPtr&) { ++*count; }
  } counter;
  counter.count = &updates;
  feed->feedUpdated_.connect(&counter, &Counter::On);
  const std::string xml =
      "<page next=\"/p2\" title=\"T\"><item guid=\"a\"/><item guid=\"b\"/></page>";
  DomDocumentPtr document = DomDocument::ParseXml(xml, string16(), 0);
  // A null document is ignored and doesn't count as the first page, so the real one can still
  // follow.
  feed->OnDocumentLoaded(nullptr, u"http://h/p1");
  EXPECT_TRUE(feed->items().empty());
  feed->OnDocumentLoaded(document, u"http://h/p1");
  EXPECT_EQ(2u, feed->items().size());
  EXPECT_EQ((IndexRange{0, 2}), feed->loadedRange());
  EXPECT_EQ(u"http://h/p2", feed->nextPageUrl());
  EXPECT_EQ(u"T", feed->title_);
  EXPECT_EQ(0, updates);
  // Neither the page info nor a timer follows from a document handed over this way, unlike with a
  // fetched page.
  EXPECT_TRUE(feed->page_infos.empty());
  EXPECT_FALSE(feed->IsWaiting());
}

}  // namespace
}  // namespace tesselo

namespace tesselo {
namespace {

TEST_F(PagingFeedTest, RequestsDuringAFetchAreOnlyRecordedAndPickedUpAfterIt) {
  SetPage("/p1", {.next = "/p2", .items = 20});
  SetPage("/p2", {.items = 20});
  MakeFeed("/p1");
  feed_->LoadRange({0, 10});
  ASSERT_TRUE(feed_->IsFetching());
  // Widens the request while /p1 is still on its way. No second fetch and no timer may start now.
  feed_->LoadRange({0, 30});
  EXPECT_EQ((IndexRange{0, 30}), feed_->requestedRange());
  EXPECT_FALSE(feed_->IsWaiting());
  EXPECT_TRUE(feed_->IsFetching());
  ASSERT_TRUE(RunUntil([&] { return updates_ == 1; }));
  feed_->LoadRange({5, 25});  // inside the request: nothing new
  EXPECT_EQ((IndexRange{0, 30}), feed_->requestedRange());
  // After /p1 the feed has 0 to 20, so 20 to 30 of the recorded request is still missing. The
  // timer set at the merge fetches /p2 without another LoadRange for that part.
  ASSERT_TRUE(AdvanceAndRunUntil([&] { return updates_ == 2; }));
  EXPECT_EQ((std::vector<std::string>{"/p1", "/p2"}), Requests());
  EXPECT_EQ((IndexRange{0, 40}), feed_->loadedRange());
}

}  // namespace
}  // namespace tesselo
