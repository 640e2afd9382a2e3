// The wall's ad requests against the loopback ads service on the test clock:
// what each request asks, how replies become columns, when it asks again,
// the continuation token, the one-second timeout, failures, Destroy at any
// moment, and replies that are no feed or far too large.
#include "core/service/usage/ads_service_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/feeds/content_feed.h"
#include "core/feeds/rss_content_feed.h"
#include "core/foundation/http_request.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/service/client_info_filler.h"
#include "core/service/usage/user_activity_shared_stats_log.h"
#include "platform/linux/http_request_curl.h"
#include "service/usage/usage_test_support.h"
#include "support/responseless_http_request.h"
#include "support/service_server.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

using testing_support::ServiceServer;
using testing_support::U8;
using AdsReply = ServiceServer::Reply;
using Placement = ClientConfig_FeedConfig_AdPlacement;

// The namespace of the token element, which AdsRss binds to the prefix vs. Its host is the one
// SetUp puts on the trusted list, so a token under it is taken, while the same element under
// another namespace is not.
constexpr char kAdsSchema[] = "http://vistrama.com/schema/2008-07";

// An RSS reply of `count` ads, each with a picture (an RSS enclosure, or
// Media RSS content when `media`), with the continuation token when one is
// given.
std::string AdsRss(int count, const std::string& token = std::string(), bool media = false) {
  // Both prefixes are bound here on the root, so the items and the token below can use them
  // without declaring anything themselves.
  std::string xml = "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:media=\"" +
                    U8(kMediaRssNamespace) + "\" xmlns:vs=\"" + kAdsSchema + "\"><channel>";
  xml += "<title>ads</title>";
  // The token stands at channel level, before the items. An empty token writes no element at all,
  // which is how a test gets a reply that carries none.
  if (!token.empty()) xml += "<vs:alreadyServed>" + token + "</vs:alreadyServed>";
  // Titles, links and guids count up from 0, so a test can tell from the guids which ads went into
  // which column and in what order.
  for (int k = 0; k < count; ++k) {
    const std::string n = std::to_string(k);
    xml += "<item><title>ad " + n + "</title><link>http://ad.test/" + n + "</link><guid>ad-" + n +
           "</guid>";
    const std::string picture = "url=\"http://img.test/" + n + ".jpg\" type=\"image/jpeg\"";
    // RSS 2.0 requires a length on an enclosure; Media RSS content has no such rule, so the two
    // forms differ by more than the element name.
    xml += media ? "<media:content " + picture + "/>" : "<enclosure " + picture + " length=\"1\"/>";
    xml += "</item>";
  }
  return xml + "</channel></rss>";
}

// Counts the calls; may end the request from inside one.
class RecordingAdsListener : public AdRequest::Listener {
 public:
  // Reads the column count before it may call Destroy, because the request must not be touched
  // afterwards. The flag is cleared first, so one setting ends one request and a listener used
  // again does not destroy the next.
  void OnAdsAvailable(AdRequest* request) override {
    ++calls;
    columnsSeen.push_back(request->GetAvailableColumns());
    if (destroyOnCall) {
      destroyOnCall = false;
      request->Destroy();
    }
  }
  int calls = 0;
  std::vector<int> columnsSeen;
  bool destroyOnCall = false;
};

// A request that never reaches the network; its Cancel reports the end at
// once to the first listener it was given, detached or not, as a platform
// might. It counts its releases.
class AdsSyncCancelRequest : public testing_support::ResponselessHttpRequest {
 public:
  explicit AdsSyncCancelRequest(int* releases) : releases_(releases) {}
  // Remembers the first listener that is not null and keeps it even when a later call passes null.
  // Cancel can therefore still report to an owner that has already detached itself.
  void SetListener(Listener* listener) override {
    if (listener != nullptr && first_ == nullptr) first_ = listener;
    HttpRequest::SetListener(listener);
  }
  // The count goes up at once, but the deletion is posted to the main queue. Release may be called
  // from inside the callback that Cancel makes, and the object has to outlive that call.
  void Release() override {
    ++*releases_;
    ThreadQueue::Main()->Post([this] { delete this; });
  }
  bool SetRequestHeader(const string16&, const string16&) override { return true; }
  bool Start() override { return StartWithData("", 0); }
  bool StartWithData(const void*, uint32_t) override {
    state_ = kStateStarted;
    return true;
  }
  // The state is set to done before the callback, so a listener that asks for it sees a finished
  // request. The callback runs inside Cancel, which means the caller is entered again before its
  // own call to Cancel returns.
  void Cancel() override {
    state_ = kStateDone;
    if (first_ != nullptr) first_->OnHttpRequestStateChanged(this);
  }
  int GetState() const override { return state_; }
  bool GetUrl(string16* url) const override {
    *url = u"http://127.0.0.1/ads";
    return true;
  }
  bool GetFinalUrl(string16* url) const override { return GetUrl(url); }

 private:
  // Points at the factory's counter, so the factory has to live at least until the last Release.
  // The posted deletion does not use it.
  int* const releases_;
  // Set once and not cleared on detaching; see SetListener.
  Listener* first_ = nullptr;
  int state_ = 0;
};

// Hands out requests that share one release counter and ignores the arguments it is given. With
// one request made, a count of 1 in releases means it was let go exactly once.
class AdsSyncCancelFactory : public HttpRequestFactory {
 public:
  HttpRequest* Create(const string16&, const string16&) override {
    ++made;
    return new AdsSyncCancelRequest(&releases);
  }
  int made = 0;
  int releases = 0;
};

// Builds a placement with recognisable values: the spacing of 3 is looked for in the sent record,
// while the percent is expected to be left out of it. The rows matter to the indexed mode, where
// their number gives the ads per column.
Placement AdsPlacement(Placement::PlacementMode mode, std::vector<int> rows = {}) {
  Placement placement;
  placement.set_percent(40.0f);
  placement.set_placement_mode(mode);
  placement.set_column_spacing(3);
  for (int row : rows) placement.add_rows(row);
  return placement;
}

class AdsServiceRequestTest : public testing_support::UsageTest {
 protected:
  // The log has to exist before the two installs that take its address. The feed's address is the
  // one the tests expect back as feed_uri in the sent record.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(UsageTest::SetUp());
    ASSERT_TRUE(server_.Start());
    server_.PointEngineAtIt();
    // A build that names the vendor's host: the token's namespace is on it.
    SetTrustedHostsForTesting({u"vistrama.com"}, {u"127.0.0.1"});
    log_ = std::make_unique<UserActivitySharedStatsLog>(Sources());
    installLog_ = std::make_unique<SharedStatsLog::ScopedInstall>(log_.get());
    installFiller_ = std::make_unique<ClientInfoFiller::ScopedInstall>(log_.get());
    feed_ = std::make_shared<ContentFeed>(kContentSourceRss, u"http://feed.test/rss?q=cats");
    feed_->Initialize();
  }
  // The requests go first, while the server, the queue and the log they may report to are still
  // there. The drain then runs whatever they posted, and after it the installs are undone in the
  // reverse of the order they were made in.
  void TearDown() override {
    for (AdsServiceRequest* request : made_) request->Destroy();
    made_.clear();
    server_.Stop();
    pump_.Drain();
    installFiller_.reset();
    installLog_.reset();
    ResetTrustedHostsForTesting();
  }

  // A request the fixture destroys at the end (unless the test did).
  AdsServiceRequest* Make(const Placement& placement, int rows, bool listen = true) {
    // The request is held by a plain pointer because its life ends with Destroy, not with delete.
    // Whatever stands in made_ is destroyed by TearDown, so a request that ends earlier has to be
    // taken off the list.
    auto* request = new AdsServiceRequest(feed_, placement, rows, Sources());
    if (listen) request->SetListener(&listener_);
    made_.push_back(request);
    return request;
  }
  // Takes the request off the list before destroying it, so that TearDown does not call Destroy on
  // it a second time.
  void Destroy(AdsServiceRequest* request) {
    made_.erase(std::remove(made_.begin(), made_.end(), request), made_.end());
    request->Destroy();
  }
  // Waits for any end, success or failure, since both clear in_flight. It is for use after
  // RequestAds: a request that has asked for nothing yet is idle too, and the wait would end at
  // once.
  bool WaitUntilIdle(AdsServiceRequest* request) {
    return pump_.RunUntil([&] { return !request->in_flight(); });
  }
  // The index counts all the requests the server has had on /ads in this test, not those of one
  // object. Past the end it records a failure and returns an empty record, so the caller's checks
  // go on instead of reading outside the list.
  AdsRequest Sent(size_t index) const {
    AdsRequest record;
    const std::vector<ServiceServer::Request> requests = server_.requests("/ads");
    if (index >= requests.size()) {
      ADD_FAILURE() << "no request " << index;
      return record;
    }
    EXPECT_TRUE(record.ParseFromString(requests[index].body));
    return record;
  }
  size_t Requests() const { return server_.requests("/ads").size(); }
  // Returns null until the log has an event for the ads service. The pointer leads into the log's
  // own record, so a test can keep it and read the later counts through it.
  const UserActivityLog_ServiceMonitoringEvent* Monitoring() const {
    for (const auto& event : log_->log().service_monitoring_events()) {
      if (event.service_name() == kServiceFargroveAds) return &event;
    }
    return nullptr;
  }
  // Takes one column off the request, so calling it twice gives two successive columns. It also
  // checks that each item names the wall's feed as its own, although the item came out of the ads
  // reply.
  std::vector<std::string> TakeGuids(AdsServiceRequest* request) {
    std::vector<ContentItemPtr> column;
    EXPECT_TRUE(request->TakeColumn(&column));
    std::vector<std::string> guids;
    for (const ContentItemPtr& item : column) {
      guids.push_back(U8(item->guid_));
      EXPECT_EQ(item->GetFeed(), feed_);
    }
    return guids;
  }

  // The factory is declared before the install that takes its address, so it is built first and
  // destroyed last.
  HttpRequestCurlFactory factory_;
  HttpRequestFactory::ScopedInstall installFactory_{&factory_};
  ServiceServer server_;
  std::unique_ptr<UserActivitySharedStatsLog> log_;
  std::unique_ptr<SharedStatsLog::ScopedInstall> installLog_;
  std::unique_ptr<ClientInfoFiller::ScopedInstall> installFiller_;
  ContentFeedPtr feed_;
  RecordingAdsListener listener_;
  // Requests still to be destroyed by TearDown. The pointers own nothing by themselves.
  std::vector<AdsServiceRequest*> made_;
};

// With this mode a column has room for 0 ads, so even a wish for 3 columns comes to nothing to ask
// for: no request, no column and no call to the listener.
TEST_F(AdsServiceRequestTest, NoAdsNeverAsks) {
  AdsServiceRequest* request = Make(AdsPlacement(Placement::kNoAds), 4);
  EXPECT_EQ(request->ads_per_column(), 0);
  request->RequestAds(3);
  pump_.Drain();
  EXPECT_EQ(Requests(), 0u);
  EXPECT_EQ(request->GetAvailableColumns(), 0);
  std::vector<ContentItemPtr> column;
  EXPECT_FALSE(request->TakeColumn(&column));
  EXPECT_EQ(listener_.calls, 0);
}

// The number of ads in a column comes from the placement mode and the rows of the wall together,
// and everything else is computed from it.
TEST_F(AdsServiceRequestTest, AdsPerColumnFollowThePlacement) {
  struct Case {
    Placement placement;
    int rows;
    int perColumn;
  };
  // All rows gives one ad per row, so 4. A random row is a single ad whatever the height, and the
  // indexed rows 0 and 2 make 2. A wall of zero or negative height gives 0 rather than a negative
  // count.
  const Case cases[] = {
      {AdsPlacement(Placement::kAllRows), 4, 4},
      {AdsPlacement(Placement::kRandomRow), 4, 1},
      {AdsPlacement(Placement::kIndexedRows, {0, 2}), 4, 2},
      {AdsPlacement(Placement::kAllRows), 0, 0},
      {AdsPlacement(Placement::kAllRows), -3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.placement.placement_mode());
    SCOPED_TRACE(c.rows);
    EXPECT_EQ(Make(c.placement, c.rows)->ads_per_column(), c.perColumn);
  }
}

// Two columns of four rows ask for 2 * 4 = 8 ads. The cases vary the reply around that number:
// exactly enough, too few, none and far too many.
TEST_F(AdsServiceRequestTest, ARequestOfTwoColumnsOfFourRows) {
  struct Case {
    const char* name;
    std::string reply;
    // A partial last column counts only when no more ads will come. Six ads make 4 + 2 and two
    // columns, since the request is then exhausted; without that they would count as one.
    int columns;  // available after the reply
    bool exhausted;
    std::vector<std::string> firstColumn;
  };
  // A reply shorter than the 8 asked for exhausts the request, as 6 and 0 do. Eight or more leave
  // it open.
  const Case cases[] = {
      {"eight", AdsRss(8), 2, false, {"ad-0", "ad-1", "ad-2", "ad-3"}},
      {"six: one whole column and a partial one",
       AdsRss(6),
       2,
       true,
       {"ad-0", "ad-1", "ad-2", "ad-3"}},
      {"Media RSS", AdsRss(8, "", true), 2, false, {"ad-0", "ad-1", "ad-2", "ad-3"}},
      {"no items", AdsRss(0), 0, true, {}},
      {"ten thousand: at most what was asked, and a part column",
       AdsRss(10000),
       2,
       false,
       {"ad-0", "ad-1", "ad-2", "ad-3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The listener is reset in place rather than replaced, because requests from earlier cases
    // live until TearDown and still point at it.
    listener_ = RecordingAdsListener();
    // The server counts across all the cases, so the number before this one is also the index of
    // its request.
    const size_t before = Requests();
    server_.Script("/ads", AdsReply::Bytes(c.reply));
    AdsServiceRequest* request = Make(AdsPlacement(Placement::kAllRows), 4);
    request->RequestAds(2);
    ASSERT_TRUE(WaitUntilIdle(request));
    ASSERT_EQ(Requests(), before + 1);
    const ServiceServer::Request sent = server_.requests("/ads").back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.Header("Content-type"), "binary/octet-stream");
    EXPECT_FALSE(sent.Header("Connection").has_value());
    const AdsRequest record = Sent(before);
    EXPECT_EQ(record.client_info().config_cookie(), "usage-test");
    EXPECT_FALSE(record.has_continuation_token());
    // 2 columns * 4 ads per column.
    EXPECT_EQ(record.wall_ads().num_ads_requested(), 8);
    EXPECT_EQ(record.wall_ads().feed_uri(), "http://feed.test/rss?q=cats");
    EXPECT_EQ(record.wall_ads().num_rows(), 4);
    EXPECT_EQ(record.wall_ads().starting_phase(), 0);
    EXPECT_EQ(record.wall_ads().keywords_size(), 0);
    EXPECT_EQ(record.wall_ads().ad_placement().placement_mode(), Placement::kAllRows);
    EXPECT_EQ(record.wall_ads().ad_placement().column_spacing(), 3);
    // The placement was built with a percent of 40, so its absence shows that the field is dropped
    // on purpose and was not just unset.
    EXPECT_FALSE(record.wall_ads().ad_placement().has_percent());

    EXPECT_EQ(request->GetAvailableColumns(), c.columns);
    EXPECT_EQ(request->IsExhausted(), c.exhausted);
    // At most the 8 asked for plus 3, one less than a full column. Of ten thousand ads 11 may
    // stay, and 11 / 4 still gives the two whole columns expected above.
    EXPECT_LE(request->queued(), 11u);
    // One call, whatever the reply; no second request.
    EXPECT_EQ(listener_.calls, c.columns != 0 || c.exhausted ? 1 : 0);
    // A second request would be posted or sent by now if the reply had set one off, so the count
    // is compared again after the queue is empty.
    pump_.Drain();
    EXPECT_EQ(Requests(), before + 1);
    if (!c.firstColumn.empty()) {
      EXPECT_EQ(TakeGuids(request), c.firstColumn);
    }
  }
}

TEST_F(AdsServiceRequestTest, ShortReplyLeavesAPartialLastColumn) {
  server_.Script("/ads", AdsReply::Bytes(AdsRss(6)));
  AdsServiceRequest* request = Make(AdsPlacement(Placement::kAllRows), 4);
  request->RequestAds(2);
  ASSERT_TRUE(WaitUntilIdle(request));
  // One call, and it already sees both columns: the request is marked exhausted before the
  // listener is told.
  EXPECT_EQ(listener_.columnsSeen, (std::vector<int>{2}));
  EXPECT_EQ(TakeGuids(request), (std::vector<std::string>{"ad-0", "ad-1", "ad-2", "ad-3"}));
  // The rest of the six, 6 - 4 = 2 ads, comes as a short column and is not padded or held back.
  EXPECT_EQ(TakeGuids(request), (std::vector<std::string>{"ad-4", "ad-5"}));
  std::vector<ContentItemPtr> column;
  EXPECT_FALSE(request->TakeColumn(&column));
  // Exhausted is final.
  request->RequestAds(5);
  pump_.Drain();
  EXPECT_EQ(Requests(), 1u);
}

TEST_F(AdsServiceRequestTest, MoreColumnsWantedAskForAllOfThemAndCarryTheToken) {
  // Four ads for four asked: enough, so the request stays open and the token can be used for the
  // next one.
  server_.Script("/ads", AdsReply::Bytes(AdsRss(4, "served-4")));
  AdsServiceRequest* request = Make(AdsPlacement(Placement::kAllRows), 4);
  request->RequestAds(1);
  ASSERT_TRUE(WaitUntilIdle(request));
  ASSERT_EQ(request->GetAvailableColumns(), 1);
  EXPECT_FALSE(request->IsExhausted());
  EXPECT_EQ(request->continuation_token(), "served-4");

  // 4 queued, 3 wanted: 12 asked, the token sent back.
  server_.Script("/ads", AdsReply::Bytes(AdsRss(8)));
  request->RequestAds(3);
  ASSERT_TRUE(WaitUntilIdle(request));
  ASSERT_EQ(Requests(), 2u);
  const AdsRequest second = Sent(1);
  // The whole wish is asked for, 3 columns * 4 = 12, and the 4 already queued are not subtracted.
  EXPECT_EQ(second.wall_ads().num_ads_requested(), 12);
  EXPECT_EQ(second.continuation_token(), "served-4");
  // The queue holds 4 ads, a whole column, so the next ad starts a new column at phase 0.
  EXPECT_EQ(second.wall_ads().starting_phase(), 0);
  // 8 of 12: the queue holds 12, three columns, and no more will come.
  EXPECT_EQ(request->queued(), 12u);
  EXPECT_EQ(request->GetAvailableColumns(), 3);
  EXPECT_TRUE(request->IsExhausted());
  // The token of a reply without one stays.
  EXPECT_EQ(request->continuation_token(), "served-4");
}

TEST_F(AdsServiceRequestTest, AReplyEndingInsideAColumnSetsTheNextPhase) {
  // 6 for 4 asked: one column and two ads of the next.
  server_.Script("/ads", AdsReply::Bytes(AdsRss(6)));
  AdsServiceRequest* request = Make(AdsPlacement(Placement::kAllRows), 4);
  request->RequestAds(1);
  ASSERT_TRUE(WaitUntilIdle(request));
  ASSERT_EQ(request->queued(), 6u);
  EXPECT_FALSE(request->IsExhausted());
  server_.Script("/ads", AdsReply::Bytes(AdsRss(8)));
  request->RequestAds(2);
  ASSERT_TRUE(WaitUntilIdle(request));
  ASSERT_EQ(Requests(), 2u);
  // The phase is the position inside the column at which the next ad will land: 6 queued ads fill
  // one column of 4 and leave 2.
  EXPECT_EQ(Sent(1).wall_ads().starting_phase(), 2);
  // The ads already in the started column do not reduce the number: 2 columns * 4 = 8.
  EXPECT_EQ(Sent(1).wall_ads().num_ads_requested(), 8);
}

TEST_F(AdsServiceRequestTest, MoreColumnsWantedInFlightAreAskedForWhenTheReplyComes) {
  // The replies are used in the order they are scripted: the first request gets the held one, the
  // second is answered at once.
  server_.Script("/ads", AdsReply::Held(AdsReply::Bytes(AdsRss(2, "t1"))));
  server_.Script("/ads", AdsReply::Bytes(AdsRss(8, "t2")));
  AdsServiceRequest* request = Make(AdsPlacement(Placement::kIndexedRows, {1, 3}), 4);
  // Two indexed rows make 2 ads per column, although the wall has 4 rows.
  ASSERT_EQ(request->ads_per_column(), 2);
  request->RequestAds(1);
  ASSERT_TRUE(server_.WaitUntilHeld(1));
  // One request at a time: the wall's larger wish waits for the reply.
  request->RequestAds(4);
  pump_.Drain();
  EXPECT_EQ(Requests(), 1u);
  server_.Release();
  // Both conditions are needed. The first request is counted before its reply, and in_flight alone
  // could be false without the second request having gone out.
  ASSERT_TRUE(pump_.RunUntil([&] { return Requests() == 2u && !request->in_flight(); }));
  EXPECT_EQ(Sent(0).wall_ads().num_ads_requested(), 2);
  EXPECT_EQ(Sent(1).wall_ads().num_ads_requested(), 8);
  EXPECT_EQ(Sent(1).continuation_token(), "t1");
  // The replies bring 2 + 8 = 10 ads, and 10 / 2 makes five columns.
  EXPECT_EQ(request->GetAvailableColumns(), 5);
  EXPECT_FALSE(request->IsExhausted());
  EXPECT_EQ(request->continuation_token(), "t2");
  // One call for each reply. The first already sees a column, although the second request is still
  // to be answered.
  EXPECT_EQ(listener_.columnsSeen, (std::vector<int>{1, 5}));
}

TEST_F(AdsServiceRequestTest, TokensOfOtherNamespacesOrTooLongAreNotTaken) {
  // One byte over the limit and exactly at it, so the cases below fix the bound as inclusive.
  const std::string long_token(AdsServiceRequest::kMaxTokenBytes + 1, 't');
  const std::string max_token(AdsServiceRequest::kMaxTokenBytes, 'm');
  struct Case {
    const char* name;
    std::string reply;
    std::string token;
  };
  std::string other = AdsRss(4);
  // The title is 18 characters long and is replaced whole, so the foreign element stands in the
  // channel where a real token would. The prefix differs as well, but it is the namespace that
  // counts.
  other.replace(
      other.find("<title>ads</title>"), 18,
      "<x:alreadyServed xmlns:x=\"http://other.test/schema/2008-07\">no</x:alreadyServed>");
  std::string plain = AdsRss(4);
  plain.replace(plain.find("<title>ads</title>"), 18, "<alreadyServed>no</alreadyServed>");
  const Case cases[] = {
      {"the schema's", AdsRss(4, "ok"), "ok"},
      {"at the limit", AdsRss(4, max_token), max_token},
      {"over the limit", AdsRss(4, long_token), ""},
      {"a megabyte", AdsRss(4, std::string(1 << 20, 'x')), ""},
      {"another namespace", other, ""},
      {"no namespace", plain, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Script("/ads", AdsReply::Bytes(c.reply));
    AdsServiceRequest* request = Make(AdsPlacement(Placement::kAllRows), 4);
    request->RequestAds(1);
    ASSERT_TRUE(WaitUntilIdle(request));
    // A refused token does not spoil its reply: the four ads still make the column.
    EXPECT_EQ(request->GetAvailableColumns(), 1);
    EXPECT_EQ(request->continuation_token(), c.token);
  }
}

TEST_F(AdsServiceRequestTest, RepliesThatAreNoFeedFailTheRequest) {
  struct Case {
    const char* name;
    AdsReply reply;
  };
  // The two refusals carry a perfectly good feed of eight ads, so it is the status that fails
  // them. The truncated case keeps the first 200 bytes of a longer feed, so the channel is never
  // closed.
  const Case cases[] = {
      {"status 500", AdsReply::Bytes(AdsRss(8), 500)},
      {"status 400", AdsReply::Bytes(AdsRss(8), 400)},
      {"HTML", AdsReply::Bytes("<html><body><p>ads<p>more</body></html>")},
      {"truncated XML", AdsReply::Bytes(AdsRss(8).substr(0, 200))},
      {"empty", AdsReply::Status(200)},
      {"dropped", AdsReply::Dropped()},
      {"no channel", AdsReply::Bytes("<rss version=\"2.0\"></rss>")},
  };
  // Runs over all the cases, because the log is not reset between them and its counts add up.
  int errors = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listener_ = RecordingAdsListener();
    server_.Script("/ads", c.reply);
    AdsServiceRequest* request = Make(AdsPlacement(Placement::kAllRows), 4);
    request->RequestAds(2);
    ASSERT_TRUE(WaitUntilIdle(request));
    EXPECT_TRUE(request->IsExhausted());
    EXPECT_EQ(request->GetAvailableColumns(), 0);
    // A failure is reported once as well, with no columns, so the wall learns that it need not
    // wait for ads.
    EXPECT_EQ(listener_.calls, 1);
    const UserActivityLog_ServiceMonitoringEvent* monitoring = Monitoring();
    ASSERT_NE(monitoring, nullptr);
    // A dropped connection may be counted as either kind, so the two are summed. Each case must
    // add exactly one to the sum.
    EXPECT_EQ(monitoring->num_error_responses() + monitoring->num_no_network_failures(), ++errors);
  }
}

TEST_F(AdsServiceRequestTest, AFailingRequestWithoutListenerCallsNone) {
  // No address at all: the request fails at once.
  server_.Stop();
  AdsServiceRequest* request = Make(AdsPlacement(Placement::kAllRows), 4, false);
  request->RequestAds(2);
  // Checked without turning the queue: the failure happens inside RequestAds itself, before it
  // returns.
  EXPECT_TRUE(request->IsExhausted());
  EXPECT_FALSE(request->in_flight());
  EXPECT_EQ(listener_.calls, 0);
  // A listener set afterwards hears nothing of it either.
  request->SetListener(&listener_);
  pump_.Drain();
  EXPECT_EQ(listener_.calls, 0);
}

TEST_F(AdsServiceRequestTest, AReplyHeldPastASecondTimesOut) {
  server_.Script("/ads", AdsReply::Held(AdsReply::Bytes(AdsRss(8))));
  AdsServiceRequest* request = Make(AdsPlacement(Placement::kAllRows), 4);
  request->RequestAds(2);
  ASSERT_TRUE(server_.WaitUntilHeld(1));
  // The timer runs on the test clock, so the reply can stay held without real waiting. At 0.99 s
  // the request must still be open, and the next step reaches the full second.
  timers_.Advance(0.99);
  EXPECT_TRUE(request->in_flight());
  EXPECT_EQ(listener_.calls, 0);
  timers_.Advance(0.01);
  // Advance runs the timer that has come due, so the end is visible here without draining the
  // queue.
  EXPECT_FALSE(request->in_flight());
  EXPECT_TRUE(request->IsExhausted());
  EXPECT_EQ(listener_.calls, 1);
  const UserActivityLog_ServiceMonitoringEvent* monitoring = Monitoring();
  ASSERT_NE(monitoring, nullptr);
  EXPECT_EQ(monitoring->num_timeouts(), 1);
  // The late reply changes nothing (and frees nothing twice).
  server_.Release();
  // The empty step keeps the queue turning until the server has let its reply go; only then does
  // the drain show whether the late reply had an effect.
  ASSERT_TRUE(pump_.StepUntil([] {}, [&] { return server_.held() == 0; }));
  pump_.Drain();
  EXPECT_EQ(request->GetAvailableColumns(), 0);
  EXPECT_EQ(listener_.calls, 1);
  // Read through the pointer taken before the late reply, so a success counted after the timeout
  // would show.
  EXPECT_EQ(monitoring->num_success_responses(), 0);
}

TEST_F(AdsServiceRequestTest, DestroyAtAnyMomentEndsEverything) {
  struct Case {
    const char* name;
    bool inFlight;    // destroyed with the reply held
    bool inCallback;  // destroyed by the listener
  };
  const Case cases[] = {
      {"idle", false, false},
      {"in flight", true, false},
      {"from the listener", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listener_ = RecordingAdsListener();
    AdsServiceRequest* request = Make(AdsPlacement(Placement::kAllRows), 4);
    // The clock goes 2 s on, past the one-second timeout, and the reply is let go after that, so
    // both ways back to the destroyed object are tried.
    if (c.inFlight) {
      server_.Script("/ads", AdsReply::Held(AdsReply::Bytes(AdsRss(8))));
      request->RequestAds(2);
      ASSERT_TRUE(server_.WaitUntilHeld(1));
      Destroy(request);
      // Neither the timer nor the late reply reaches the object.
      timers_.Advance(2.0);
      server_.Release();
      ASSERT_TRUE(pump_.StepUntil([] {}, [&] { return server_.held() == 0; }));
      pump_.Drain();
      EXPECT_EQ(listener_.calls, 0);
    } else if (c.inCallback) {
      // The listener will destroy the request itself, so it is taken off the list beforehand;
      // TearDown would otherwise destroy it again.
      listener_.destroyOnCall = true;
      made_.erase(std::remove(made_.begin(), made_.end(), request), made_.end());
      server_.Script("/ads", AdsReply::Bytes(AdsRss(8)));
      request->RequestAds(2);
      // Waits on the listener's count and not on in_flight, because the request may be gone as
      // soon as the call has been made.
      ASSERT_TRUE(pump_.RunUntil([&] { return listener_.calls == 1; }));
      pump_.Drain();
      EXPECT_EQ(listener_.calls, 1);
    } else {
      Destroy(request);
      pump_.Drain();
    }
  }
  // Every object is gone now: the sanitizer's leak check at exit agrees.
  const UserActivityLog_ServiceMonitoringEvent* monitoring = Monitoring();
  ASSERT_NE(monitoring, nullptr);
  // The destroyed request's second has passed too, but its timer went with it and no timeout was
  // counted.
  EXPECT_EQ(monitoring->num_timeouts(), 0);
}

// Cancel of this fake reports the end while the owner is still ending the request, so the owner is
// entered twice for one end. Each way of ending must release the HTTP request exactly once.
TEST_F(AdsServiceRequestTest, ACancelThatEndsAtOnceReleasesTheRequestOnce) {
  struct Case {
    const char* name;
    bool timeout;  // ended by the timer, else by Destroy
  };
  const Case cases[] = {{"Destroy", false}, {"timeout", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The local factory takes the place of the fixture's for one case. It is declared before its
    // install, so the install is undone first.
    AdsSyncCancelFactory factory;
    HttpRequestFactory::ScopedInstall install(&factory);
    listener_ = RecordingAdsListener();
    AdsServiceRequest* request = Make(AdsPlacement(Placement::kAllRows), 4);
    request->RequestAds(2);
    ASSERT_EQ(factory.made, 1);
    ASSERT_TRUE(request->in_flight());
    if (c.timeout) {
      // The due timer cancels the request inside Advance, and the fake reports back from within
      // that same call. The listener must still hear of it only once.
      timers_.Advance(AdsServiceRequest::kTimeoutSeconds);
      EXPECT_TRUE(request->IsExhausted());
      EXPECT_EQ(listener_.calls, 1);
    } else {
      Destroy(request);
      EXPECT_EQ(listener_.calls, 0);
    }
    // Compared before and after the drain: the first catches a double release made on the spot,
    // the second one that was posted. In the timeout case the request lives on until TearDown, so
    // it must have let go of the HTTP request before the local factory is gone.
    EXPECT_EQ(factory.releases, 1);
    pump_.Drain();
    EXPECT_EQ(factory.releases, 1);
  }
}

TEST_F(AdsServiceRequestTest, ForeignSchemesNeverReachTheWall) {
  std::string xml = "<rss version=\"2.0\" xmlns:media=\"" + U8(kMediaRssNamespace) +
                    "\"><channel><title>ads</title>";
  // Each round adds one item with a script link and a good picture, and one with a good link and a
  // local picture. That makes four items, as many as are asked for with 2 columns * 2 rows.
  for (int k = 0; k < 2; ++k) {
    xml += "<item><guid>js-" + std::to_string(k) +
           "</guid><link>javascript:alert(1)</link><media:content "
           "url=\"http://img.test/a.jpg\" type=\"image/jpeg\"/></item>";
    xml += "<item><guid>file-" + std::to_string(k) +
           "</guid><link>http://ad.test/</link><media:content url=\"file:///etc/passwd\" "
           "type=\"image/jpeg\"/></item>";
  }
  xml += "</channel></rss>";
  server_.Script("/ads", AdsReply::Bytes(xml));
  AdsServiceRequest* request = Make(AdsPlacement(Placement::kAllRows), 2);
  request->RequestAds(2);
  ASSERT_TRUE(WaitUntilIdle(request));
  // The file-only items have nothing to show; the others lose their link.
  ASSERT_EQ(request->queued(), 2u);
  // Exhaustion follows the items that could be used: four came for four asked, but only two were
  // kept.
  EXPECT_TRUE(request->IsExhausted());
  std::vector<ContentItemPtr> column;
  ASSERT_TRUE(request->TakeColumn(&column));
  for (const ContentItemPtr& item : column) {
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with the prefix.
    EXPECT_EQ(U8(item->guid_).rfind("js-", 0), 0u);
    EXPECT_TRUE(item->link_.empty());
    for (const MediaResource& media : item->contents_) {
      EXPECT_EQ(U8(media.url).rfind("http://", 0), 0u);
    }
  }
}

// The maker returns the plain AdRequest interface. The request is not in made_, so the test has to
// destroy it itself.
TEST_F(AdsServiceRequestTest, TheMakerGivesServiceRequests) {
  AdsServiceRequestMaker maker(Sources());
  server_.Script("/ads", AdsReply::Bytes(AdsRss(3)));
  AdRequest* request = maker.Create(feed_, AdsPlacement(Placement::kRandomRow), 5);
  request->SetListener(&listener_);
  request->RequestAds(3);
  ASSERT_TRUE(pump_.RunUntil([&] { return listener_.calls == 1; }));
  EXPECT_EQ(request->GetAvailableColumns(), 3);
  // A random row holds one ad, so three columns ask for 3 * 1 ads. The row count sent along is
  // still the wall's own 5.
  EXPECT_EQ(Sent(0).wall_ads().num_ads_requested(), 3);
  EXPECT_EQ(Sent(0).wall_ads().num_rows(), 5);
  request->Destroy();
  pump_.Drain();
}

}  // namespace
}  // namespace tesselo
