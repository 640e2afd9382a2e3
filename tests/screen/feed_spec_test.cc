// Feed queries, links, searches, layout feeds and reloads of the feed
// controller: RSS from a loopback server, the real search provider registry,
// and the refusal of restricted feed queries from untrusted origins.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/channels/search_provider_lookup_channels.h"
#include "core/channels/search_providers.h"
#include "core/feeds/relative_paging_content_feed.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/http_request.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/url_escape.h"
#include "platform/linux/http_request_curl.h"
#include "screen/feed_test_support.h"
#include "support/loopback_http_server.h"
#include "support/service_config.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

using testing_support::FeedControllerTest;
using testing_support::Narrow;
using testing_support::ScopedTempDir;
using Request = LoopbackHttpServer::Request;
using Response = LoopbackHttpServer::Response;
using Entry = ClientConfig_SearchProviderConfig;

// Runs feed queries through SetFeedSpec and compares what came of them, for the larger tables as
// one line of text put together by Apply. Addresses under example hosts are opened but not loaded.
// The tests that need arriving items use the loopback server, call LoadRange themselves and then
// run the main queue with pump_.RunUntil until the result shows. The fixture sets up the server,
// the host lists and the provider configuration in that order, because the registry is built from
// entries that contain the server's address.
constexpr int kRedirected = FeedController::kFeedRedirected;
constexpr char16 kStartUrl[] = u"http://start.example/rss";
constexpr char16 kHomeUrl[] = u"http://home.example/rss";

// One guid serves as title, guid, link and picture name of its item, so a selection can be traced
// by that one string. The text is inserted without XML escaping, so guids must not contain markup
// characters. An empty list gives a well-formed channel with no items, which the search address
// uses for empty results.
std::string Rss(const std::vector<std::string>& guids) {
  std::string body =
      "<?xml version=\"1.0\"?><rss version=\"2.0\" "
      "xmlns:media=\"http://search.yahoo.com/mrss/\"><channel><title>Pictures</title>";
  for (const std::string& guid : guids) {
    body += "<item><title>" + guid + "</title><guid>" + guid + "</guid><link>http://x.example/" +
            guid + "</link><media:content url=\"http://x.example/" + guid +
            ".jpg\" type=\"image/jpeg\"/><media:thumbnail url=\"http://x.example/" + guid +
            "-t.jpg\"/></item>";
  }
  return body + "</channel></rss>";
}

// The meaning of the address depends on the type. For an OpenSearch entry it is a template in
// which {searchTerms} is replaced, so "/search?q={searchTerms}" becomes "/search?q=cats"; for a
// layout entry it is the layout to open.
Entry MakeEntry(const std::string& name, const std::string& url, Entry::SearchProviderType type) {
  Entry entry;
  entry.set_name(name);
  entry.set_url(url);
  entry.set_icon_url("uiparts:none");
  entry.set_type(type);
  return entry;
}

// A loopback server of RSS feeds, the test host trusted as the build's test
// hosts are, and a registry with an OpenSearch provider "Prov" and a layout
// provider "Videos". Each request starts from a feed of kStartUrl; the
// sidebar's item is a feed of kHomeUrl.
class FeedSpecTest : public FeedControllerTest {
 protected:
  void SetUp() override {
    FeedControllerTest::SetUp();
    // A skip inside the base SetUp returns from that function only, so it has to be asked for here
    // before going on.
    if (IsSkipped()) return;
    server_ = std::make_unique<LoopbackHttpServer>([](const Request& request) {
      // rfind with position 0 tests for a prefix, so "/rss.xml" gets the three items as well.
      if (request.target.rfind("/rss", 0) == 0) return Response::Text(200, Rss({"g1", "g2", "g3"}));
      if (request.target.rfind("/search", 0) == 0) return Response::Text(200, Rss({}));
      return Response::NotFound();
    });
    ASSERT_TRUE(server_->Start());
    SetTrustedHostsForTesting({u"vendor.example"}, {u"127.0.0.1"});
    ASSERT_TRUE(testing_support::SetServiceSearchProviders(
        {MakeEntry("Prov", server_->Url("/search?q={searchTerms}"), Entry::kTypeOpensearch),
         MakeEntry("Videos", "http://l.example/videos.xml", Entry::kTypeLayout)}));
    // The registry has to be rebuilt after the service configuration was set, or it would not know
    // the two providers.
    registry_.Rebuild();
    // Makes the sidebar's fallback visible as a feed: a query that goes home ends on kHomeUrl,
    // besides the recorded ReactivateCurrentItem.
    host_.onReactivate = [this] { feeds_->SetFeed(MakeFeed(kHomeUrl, {0})); };
  }
  void TearDown() override {
    // Removed first, so that nothing done while closing can open the home feed again.
    host_.onReactivate = nullptr;
    if (controller_->GetWindow() != nullptr) controller_->Close();
    // The provider configuration and the host lists are set through free functions and outlive the
    // fixture, so they are put back for the tests that follow.
    testing_support::ResetServiceConfig();
    ResetTrustedHostsForTesting();
    FeedControllerTest::TearDown();
    if (server_ != nullptr) server_->Stop();
  }

  string16 ServerUrl(const std::string& path) const { return Utf8ToUtf16(server_->Url(path)); }

  void StartFrom() {
    feeds_->SetFeed(MakeFeed(kStartUrl, {0}));
    // Holding the feed keeps its address from being reused, so a pointer that differs from start_
    // reliably means another feed.
    start_ = feeds_->GetFeed();
    // Drops a guid left over from the previous query. Otherwise it would turn up as pending in the
    // next outcome.
    feeds_->SetPendingItemGuid(string16(), true);
    events_.events.clear();
    host_.sidebar.clear();
    log_->Clear();
  }

  // What one feed query did: the feed made current (URI, kind, search), the
  // sidebar's calls, the pending guid, whether a change was a redirect, and
  // how many lines went to stderr.
  std::string Apply(const string16& spec, const string16& origin) {
    StartFrom();
    ::testing::internal::CaptureStderr();
    // Stderr is captured around this call alone, so the lines counted below belong to the query
    // and not to its setup.
    feeds_->SetFeedSpec(spec, origin);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    std::string out;
    const ContentFeedPtr& feed = feeds_->GetFeed();
    // Compares pointers and not addresses, so reopening the same URL would count as a change as
    // well.
    if (feed != start_) {
      out += "feed " + Current() + " " + std::to_string(feed->source());
      if (!feed->searchQuery_.empty()) {
        out += " search " + Narrow(feed->searchProvider_) + "|" + Narrow(feed->searchQuery_);
      }
      out += ";";
    }
    for (const std::string& call : host_.sidebar) out += call + ";";
    if (!feeds_->pending_item_guid().empty())
      out += "pending " + Narrow(feeds_->pending_item_guid()) + ";";
    if (std::count(events_.events.begin(), events_.events.end(), kRedirected) > 0) {
      out += "redirected;";
    }
    // Lines are counted by their newlines. The wording of a message is not checked, just how many
    // were written.
    const long lines = std::count(errors.begin(), errors.end(), '\n');
    if (lines > 0) out += "stderr " + std::to_string(lines) + ";";
    return out.empty() ? "nothing" : out;
  }

  std::unique_ptr<LoopbackHttpServer> server_;
  HttpRequestCurlFactory http_;
  // Members are destroyed in reverse order, so each install is undone before the object it points
  // to goes away. Keep a factory or lookup declared ahead of its install.
  HttpRequestFactory::ScopedInstall installHttp_{&http_};
  SearchProviders registry_;
  SearchProviderLookupChannels lookup_{&registry_};
  SearchProviderLookup::ScopedInstall installLookup_{&lookup_};
  ContentFeedPtr start_;
};

TEST_F(FeedSpecTest, SpecsOpenByPrecedence) {
  // Apply writes the feed before the sidebar's calls, so the feed opened by the callback stands in
  // front of the call that caused it.
  const std::string home = "feed " + Narrow(kHomeUrl) + " 11;ReactivateCurrentItem;";
  struct Case {
    const char16* spec;
    std::string expected;
  };
  // A query with a part that has no "=" is dropped whole with one line on stderr, while one that
  // parses but names nothing usable goes home as a redirect. An unknown provider goes home without
  // trying "url"; a missing "p" lets "url" decide. A "k" and "v" pair displaces "guid" and counts
  // as a redirect even when its key is not "uid". "%4" at the end of a value is read as hex 40,
  // which is "@". 1099511627776 is 2^40, too large for 32 bits.
  const Case cases[] = {
      {u"url=http://a.example/rss&cs=11", "feed http://a.example/rss 11;"},
      // Keys in capitals; "+" stays; %XX unescaped.
      {u"URL=http://a.example/rss&CS=11", "feed http://a.example/rss 11;"},
      {u"url=http://a.example/r%3Fq%3Da+b&cs=11", "feed http://a.example/r?q=a+b 11;"},
      // "#" ends the query: "cs" is not read, the URL opens as a feed URI.
      {u"url=http://a.example/rss#&cs=21", "feed http://a.example/rss 11;"},
      {u"url=http://a.example/1&url=http://a.example/2&cs=11", "feed http://a.example/2 11;"},
      // Precedence: "s"+"p", "f", "lt", "url".
      {u"s=cats&p=Prov&f=Home&lt=Sec&url=http://a.example/rss",
       "feed " + server_->Url("/search?q=cats") + " 11 search Prov|cats;"},
      {u"s=cats&p=Nope&url=http://a.example/rss&cs=11", home + "redirected;"},
      {u"s=cats&url=http://a.example/rss&cs=11", "feed http://a.example/rss 11;"},
      {u"f=1&lt=Sec&url=http://a.example/rss", home + "redirected;"},
      {u"lt=Sec&lu=http%3A%2F%2Fl.example%2Fs.xml&url=http://a.example/rss",
       "OpenSection Sec http://l.example/s.xml;"},
      {u"cs=11", home + "redirected;"},
      // The guid and the key-value pair.
      {u"url=http://a.example/rss&cs=11&guid=g9", "feed http://a.example/rss 11;pending g9;"},
      {u"url=http://a.example/rss&guid=g9", "feed http://a.example/rss 11;pending g9;"},
      {u"url=http://a.example/rss&k=uid&v=g9",
       "feed http://a.example/rss 11;pending g9;redirected;"},
      {u"url=http://a.example/rss&k=other&v=g9&guid=g8",
       "feed http://a.example/rss 11;redirected;"},
      // Other URL kinds.
      {u"url=feed:http://a.example/rss", "feed http://a.example/rss 11;"},
      {u"url=jsfeed:http://a.example/s.js", "feed jsfeed:http://a.example/s.js 35;"},
      {u"url=layout:http://l.example/x.xml&v=Sec", "OpenSection Sec http://l.example/x.xml;"},
      {u"url=layout:http://l.example/x.xml&guid=Sec", "OpenSection Sec http://l.example/x.xml;"},
      {u"url=layout:http://l.example/x.xml", "nothing"},
      {u"url=vistrama:other", "nothing"},
      // Kinds that name no feed: home, without a redirect.
      {u"url=http://a.example/rss&cs=0", home},
      {u"url=http://a.example/rss&cs=-1", home},
      {u"url=http://a.example/rss&cs=1099511627776", home},
      {u"url=http://a.example/rss&cs=text", home},
      // Bad input.
      {u"url=http://a.example/rss&junk", "stderr 1;"},
      {u"%", "stderr 1;"},
      {u"url=%FF%FE&cs=11", home + "redirected;"},
      {u"url=http://a.example/%C0%AF&cs=11", home + "redirected;"},
      {u"url=http://a.example/%4&cs=11", "feed http://a.example/@ 11;"},
      {u"%zz=1", home + "redirected;"},
      {u"=&&&", home + "redirected;"},
      {u"", home + "redirected;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.spec));
    EXPECT_EQ(Apply(c.spec, u""), c.expected);
  }
  string16 huge = u"url=http://a.example/rss&cs=11&x=";
  // Adds 1048576 characters to a prefix of 33. The query is well formed and would open its feed if
  // it were short, so the length alone gets it refused.
  huge.append(1024 * 1024, u'a');
  EXPECT_EQ(Apply(huge, u""), "stderr 1;");
  string16 unpaired = u"url=http://a.example/rss&cs=11&x=";
  // A high surrogate with nothing after it is not valid UTF-16. It sits in a key that plays no
  // part otherwise, yet the whole query is given up and home opens.
  unpaired.push_back(0xD800);
  EXPECT_EQ(Apply(unpaired, u""), home + "redirected;");
}

TEST_F(FeedSpecTest, RestrictedSpecsNeedATrustedOrigin) {
  ScopedTempDir folder;
  const std::string folder_url = "file://" + folder.path() + "/";
  const string16 trusted = ServerUrl("/page.html");
  struct Case {
    std::string spec;
    bool restricted;
  };
  // Both the kind and the address can make a query restricted. An http address passes with cs=11
  // but not with cs=35, and a file address is caught even with cs=11 or behind "feed:". Sections
  // named through "lt" or "layout:" are restricted although their address is plain http.
  const Case cases[] = {
      {"url=" + Narrow(UrlEscape(Utf8ToUtf16(folder_url))) + "&cs=21", true},
      {"url=%2Fnowhere%2Falbums.xml&cs=33", true},
      {"url=http://a.example/s.js&cs=35", true},
      {"url=jsfeed:http://a.example/s.js", true},
      {"url=layout:http://l.example/x.xml&v=Sec", true},
      {"url=feed:file:///etc/passwd", true},
      {"url=file:///etc/passwd&cs=11", true},
      {"lt=Sec&lu=http://l.example/x.xml", true},
      {"url=http://a.example/rss&cs=11", false},
      {"url=https://a.example/rss&cs=11&guid=g1", false},
      {"f=Home", false},
  };
  for (const Case& c : cases) {
    // The second origin is a page on the loopback server, whose host SetUp put on the lists. The
    // empty one stands for a query that came with no origin, and it is treated like the second.
    for (const string16& origin :
         {string16(u"http://remote.example/page.html"), trusted, string16(u"")}) {
      SCOPED_TRACE(c.spec + " from " + Narrow(origin));
      const std::string outcome = Apply(Utf8ToUtf16(c.spec), origin);
      const bool refused = c.restricted && origin == u"http://remote.example/page.html";
      if (refused) {
        // This is the whole outcome text, so a refusal also means no new feed, no sidebar call and
        // no pending guid.
        EXPECT_EQ(outcome, "stderr 1;");
        EXPECT_EQ(feeds_->GetFeed(), start_);
      } else {
        // What an accepted query does depends on its kind and is checked in the table test. Here
        // it is enough that something happened without a message.
        EXPECT_NE(outcome, "nothing");
        EXPECT_EQ(outcome.find("stderr"), std::string::npos) << outcome;
      }
    }
  }
  feeds_->ClearFeed();
}

TEST_F(FeedSpecTest, HomeIsReportedAsARedirect) {
  StartFrom();
  feeds_->SetFeedSpec(u"f=Home", u"");
  EXPECT_EQ(Current(), Narrow(kHomeUrl));
  // One event in total: the redirect takes the place of kFeedChanged and does not come in addition
  // to it, even though the feed is set by the sidebar's callback inside this call.
  EXPECT_EQ(events_.events, std::vector<int>{kRedirected});
  EXPECT_EQ(log_->Ops()[0], "SetForcedRedirect");
  // The next change is an ordinary one again.
  events_.events.clear();
  // The redirect mark has to be used up by the change it belongs to, or this plain query would be
  // reported as one too.
  feeds_->SetFeedSpec(u"url=http://a.example/rss&cs=11", u"");
  EXPECT_EQ(events_.events, std::vector<int>{FeedController::kFeedChanged});
}

TEST_F(FeedSpecTest, AGuidSelectsOnceTheRssFeedArrives) {
  StartFrom();
  const string16 url = ServerUrl("/rss.xml");
  // The address is escaped because it travels inside another query, where its own special
  // characters would otherwise be taken for part of that query.
  feeds_->SetFeedSpec(u"url=" + UrlEscape(url) + u"&k=uid&v=g2", u"");
  ASSERT_EQ(feeds_->GetFeed()->GetUrl(), url);
  EXPECT_EQ(events_.events, std::vector<int>{kRedirected});
  EXPECT_EQ(Status()->display(), StatusPanel::kDisplayLoading);
  ContentFeedPtr loaded = feeds_->GetFeed();
  // Opening the feed does not bring its items within this test, so the range is requested by hand.
  // The guid g2 waits until they arrive.
  loaded->LoadRange({0, 50});
  ASSERT_TRUE(pump_.RunUntil([this] { return Selected() == "g2"; }));
  EXPECT_TRUE(feeds_->pending_item_guid().empty());
  EXPECT_FALSE(Status()->IsShown());

  // The feed query of the selection reopens the feed and the item.
  const string16 spec = feeds_->GetFeedSpec();
  // The item is written as "guid" even though it came in through "k" and "v". Opening this query
  // again is therefore an ordinary change and not a redirect.
  EXPECT_EQ(spec, u"cs=11&url=" + UrlEscape(url) + u"&guid=g2");
  log_->Clear();
  feeds_->Reload();
  EXPECT_EQ(feeds_->GetFeed()->GetUrl(), url);
  EXPECT_EQ(Narrow(feeds_->pending_item_guid()), "g2");
  // Watches the first feed without owning it, so that the end of the test can tell whether
  // anything still holds it.
  const std::weak_ptr<ContentFeed> first = loaded;
  // The next page's timer holds the feed; the test's main queue runs no
  // timers.
  std::dynamic_pointer_cast<RelativePagingContentFeed>(loaded)->CancelLoading();
  // Also gives up the test's own reference to the first feed, without which it could never expire.
  loaded = feeds_->GetFeed();
  loaded->LoadRange({0, 50});
  ASSERT_TRUE(pump_.RunUntil([this] { return Selected() == "g2"; }));
  // The log was cleared before Reload, so its first entry shows the mode with which the reload
  // closed the old feed.
  EXPECT_EQ(log_->OpsWithValues().front(), "SetEndFeedMode 12");

  // Both feeds go once their loaders are done.
  const std::weak_ptr<ContentFeed> second = loaded;
  std::dynamic_pointer_cast<RelativePagingContentFeed>(loaded)->CancelLoading();
  // The test's reference and the controller's must both go before the wait, since either would
  // keep the second feed alive until the wait gave up.
  loaded.reset();
  feeds_->ClearFeed();
  EXPECT_TRUE(pump_.RunUntil([&] { return first.expired() && second.expired(); }));
}

TEST_F(FeedSpecTest, SpecsOfFeedsReopenThem) {
  ScopedTempDir folder;
  struct Case {
    string16 url;
    ContentSources source;
    bool select;
    bool center;
    std::string spec;
  };
  const string16 folder_url = Utf8ToUtf16("file://" + folder.path() + "/");
  // The script feed writes its kind as the "jsfeed:" prefix and has no "cs", while the RSS and
  // folder feeds give it as a number. Each address is escaped as a whole, prefix included.
  const Case cases[] = {
      // The selected item's page: its feed reopens there.
      {u"http://a.example/rss?page=2", kContentSourceRss, true, false,
       "cs=11&url=http%3A%2F%2Fa.example%2Frss%3Fpage%3D2&guid=g1"},
      {folder_url, kContentSourceLocalFolder, true, false,
       "cs=21&url=" + Narrow(UrlEscape(folder_url)) + "&guid=g1"},
      {u"http://a.example/s.js", kContentSourceJavaScript, false, true,
       "url=jsfeed%3Ahttp%3A%2F%2Fa.example%2Fs.js"},
      {u"http://b.example/rss", kContentSourceRss, false, false,
       "cs=11&url=http%3A%2F%2Fb.example%2Frss"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.url));
    feeds_->SetPendingItemGuid(string16(), true);
    // Items of an RSS feed come from its pages; the first page is the feed.
    const bool paged = c.source == kContentSourceRss && c.select;
    // For the paged case the feed opens at its first page and just the selected item carries page
    // 2. The query must then name page 2, because reopening the first page would not be sure to
    // bring the item back.
    ContentFeedPtr feed = MakeFeed(paged ? u"http://a.example/rss" : c.url, {0, 0}, c.source);
    if (paged) feed->items()[1]->pageUrl_ = c.url;
    feeds_->SetFeed(feed);
    if (c.select) feeds_->SetSelectedItem(feed->items()[1]);
    const string16 spec = feeds_->GetFeedSpec();
    EXPECT_EQ(Narrow(spec), c.spec);
    // Leaves no feed current, so the one found after the next line can only come from the query.
    feeds_->ClearFeed();
    feeds_->SetFeedSpec(spec, u"");
    ASSERT_NE(feeds_->GetFeed(), nullptr);
    // The original is still held here, so this comparison shows that a new feed was made.
    EXPECT_NE(feeds_->GetFeed(), feed);
    EXPECT_EQ(feeds_->GetFeed()->GetUrl(), c.url);
    EXPECT_EQ(feeds_->GetFeed()->source(), c.source);
    EXPECT_EQ(Narrow(feeds_->pending_item_guid()), c.select ? "g1" : "");
  }
  feeds_->ClearFeed();
  // With no feed there is nothing to describe, and the query falls back to home instead of being
  // empty.
  EXPECT_EQ(feeds_->GetFeedSpec(), u"f=Home");
}

TEST_F(FeedSpecTest, ReloadOfALayoutFeedReopensItsSection) {
  ContentFeedPtr feed = MakeFeed(u"http://a.example/rss", {0});
  // This reference is what makes the feed describe itself by section: the query below is built
  // from these two strings and does not mention the feed's own address.
  feed->layoutRef_ = {u"Sec", u"http://l.example/sec.xml"};
  feeds_->SetLayoutFeed(feed, u"Loading", u"Sec", false, false);
  EXPECT_EQ(feeds_->GetFeed(), feed);
  EXPECT_EQ(feeds_->GetFeedSpec(), u"lt=Sec&lu=http%3A%2F%2Fl.example%2Fsec.xml");
  host_.sidebar.clear();
  feeds_->Reload();
  // Reload gives up the current feed and just asks the sidebar for the section. The host merely
  // records that request, so nothing is current afterwards.
  EXPECT_EQ(Current(), "none");
  EXPECT_EQ(host_.sidebar, std::vector<std::string>{"OpenSection Sec http://l.example/sec.xml"});
}

TEST_F(FeedSpecTest, LayoutFeedModesBySection) {
  struct Case {
    const char16* section;
    bool is_search;
    bool is_pivot;
    int mode;
  };
  // Pivot outranks the rest: Places gives 10 alone but 7 as a pivot, and a search that is also a
  // pivot gives 7 instead of 1. The section's name counts only when neither flag is set, and a
  // name without a mode of its own gives 2.
  const Case cases[] = {{u"Places", false, false, 10}, {u"Local", false, false, 11},
                        {u"Other", false, false, 2},   {u"Other", true, false, 1},
                        {u"Other", true, true, 7},     {u"Places", false, true, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.section) + std::to_string(c.mode));
    StartFrom();
    ContentFeedPtr feed = MakeFeed(u"http://l.example/" + string16(c.section), {0});
    // Set for all the cases, but it reaches the search box only for those marked as a search.
    feed->searchQuery_ = u"dogs";
    feeds_->SetLayoutFeed(feed, u"Loading", c.section, c.is_search, c.is_pivot);
    const std::vector<std::string> ops = log_->OpsWithValues();
    const std::string mode = std::to_string(c.mode);
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops[0], "SetEndFeedMode " + mode);
    EXPECT_EQ(ops[1], "SetStartFeedMode " + mode);
    EXPECT_EQ(feeds_->is_search_feed(), c.is_search);
    if (c.is_search) {
      // For a search the section's name is stored as the provider, since a layout search has its
      // provider's name as its section.
      EXPECT_EQ(feed->searchProvider_, c.section);
      EXPECT_EQ(controller_->GetSearchLayer()->GetSearchText(), u"dogs");
      EXPECT_EQ(Status()->display(), StatusPanel::kDisplaySearchLoading);
    }
  }
}

TEST_F(FeedSpecTest, TheSameSearchTwiceIsInert) {
  StartFrom();
  // The provider is registered as "Prov" and still found, so the lookup ignores case.
  feeds_->SetFeedSpec(u"s=cats&p=prov", u"");
  const ContentFeedPtr results = feeds_->GetFeed();
  ASSERT_NE(results, start_);
  EXPECT_EQ(results->searchQuery_, u"cats");
  EXPECT_TRUE(feeds_->is_search_feed());
  EXPECT_EQ(controller_->GetSearchLayer()->GetSearchText(), u"cats");
  EXPECT_EQ(controller_->GetSearchLayer()->GetSearchMenu()->GetSelectedProvider(),
            registry_.FindProvider(u"Prov"));
  EXPECT_EQ(Status()->display(), StatusPanel::kDisplaySearching);
  const size_t logged = log_->entries().size();

  SearchProvider* provider = registry_.FindProvider(u"Prov");
  // Same provider and same text as the current results: the feed object is kept and nothing is
  // logged, so no second request is started.
  feeds_->Search(provider, u"cats");
  EXPECT_EQ(feeds_->GetFeed(), results);
  EXPECT_EQ(log_->entries().size(), logged);

  // The results arrive empty: no search results, and the entry goes.
  results->LoadRange({0, 50});
  // The bounds equal the loaded range once the feed knows that no more is to come. With no items
  // received, that is the point at which the panel turns from searching to no results.
  ASSERT_TRUE(pump_.RunUntil([&] { return results->bounds() == results->loadedRange(); }));
  EXPECT_EQ(Status()->display(), StatusPanel::kDisplayNoSearchResults);

  // A layout provider opens its layout as a search; the feed comes later.
  host_.sidebar.clear();
  feeds_->Search(registry_.FindProvider(u"Videos"), u"dogs");
  EXPECT_EQ(host_.sidebar,
            std::vector<std::string>{"OpenSearchLayout Videos http://l.example/videos.xml"});
  // The old results stay current until the layout delivers its feed, while the search box already
  // shows the new text.
  EXPECT_EQ(feeds_->GetFeed(), results);
  EXPECT_EQ(controller_->GetSearchLayer()->GetSearchText(), u"dogs");
}

TEST_F(FeedSpecTest, GoToCurrentReopensTheCurrentEntry) {
  feeds_->SetFeed(MakeFeed(u"http://a.example/rss", {0}));
  const ContentFeedPtr before = feeds_->GetFeed();
  log_->Clear();
  feeds_->SetFeedSpec(u"url=vistrama:curr", u"");
  EXPECT_NE(feeds_->GetFeed(), before);
  EXPECT_EQ(Current(), "http://a.example/rss");
  const std::vector<std::string> ops = log_->OpsWithValues();
  // Searched for anywhere in the log, since its position is not part of what is tested.
  EXPECT_NE(std::find(ops.begin(), ops.end(), "SetStartFeedMode 8"), ops.end());
  // Reopening replaces the feed behind the entry and must not push a second entry for the same
  // address.
  EXPECT_EQ(feeds_->history().size(), 1u);
}

TEST_F(FeedSpecTest, AFeedLinkBecomesCurrent) {
  StartFrom();
  controller_->OpenUrl(u"feed:http://a.example/linked", u"", false, 0);
  EXPECT_EQ(Current(), "http://a.example/linked");
  // A link that is followed counts as an ordinary change, unlike a query that leads home.
  EXPECT_EQ(events_.events, std::vector<int>{FeedController::kFeedChanged});
  const std::vector<std::string> ops = log_->OpsWithValues();
  ASSERT_GE(ops.size(), 2u);
  EXPECT_EQ(ops[0], "SetEndFeedMode 7");
  EXPECT_EQ(ops[1], "SetStartFeedMode 7");
  EXPECT_EQ(Status()->display(), StatusPanel::kDisplayLoading);

  // A service-tab link from this remote feed may not open a script feed.
  ConfigSettings::Instance()->Set(u"Fargrove", u"kServiceVistramaTab", u"https://tab.example/wall");
  events_.events.clear();
  ::testing::internal::CaptureStderr();
  controller_->OpenUrl(u"https://tab.example/wall?url=jsfeed:http://a.example/s.js", u"", false, 0);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  // Taken out before the checks, because the settings object is shared by the whole process and
  // later tests must not see this address.
  ConfigSettings::Instance()->Remove(u"Fargrove", u"kServiceVistramaTab");
  EXPECT_EQ(Current(), "http://a.example/linked");
  EXPECT_TRUE(events_.events.empty());
  // The same sign of refusal as in the origin table: one line on stderr, with feed and events
  // untouched.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);
}

}  // namespace
}  // namespace tesselo
