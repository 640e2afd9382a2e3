// The page handlers on small pages whose feeds and rules come from a loopback
// server.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_feed_factory.h"
#include "core/feeds/local_file_page_handler.h"
#include "core/feeds/relative_paging_content_feed.h"
#include "core/feeds/rss_page_handler.h"
#include "core/feeds/vistrama_quick_content_feed.h"
#include "core/feeds/vistrama_quick_page_handler.h"
#include "core/foundation/utf.h"
#include "core/render/screen.h"
#include "feeds/fake_browser_page.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/main_loop_linux.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

using Request = LoopbackHttpServer::Request;
using Response = LoopbackHttpServer::Response;

// A file that can't be opened yields an empty string, since an iterator on a failed stream equals
// the end iterator. Serve turns that empty string into a 404. The path is appended to the data
// folder without a separator, which is why every fixture path here starts with a slash.
std::string ReadFixture(const std::string& path) {
  std::ifstream in(std::string(VISTRAMA_TEST_DATA_DIR) + path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Keeps order and duplicates, so comparing the result with a list also checks the order of the
// feeds and that none appears twice.
std::vector<string16> UrlsOf(const std::vector<ContentFeedPtr>& feeds) {
  std::vector<string16> urls;
  for (const ContentFeedPtr& feed : feeds) urls.push_back(feed->GetUrl());
  return urls;
}

// An item as "thumbnail | content | link | guid".
std::string Describe(const ContentItemPtr& item) {
  // Only the first thumbnail and the first content are shown, with "-" when there is none. An
  // empty link or guid leaves nothing between the bars, so an unlinked image ends in " |  | ".
  std::string text;
  text += item->thumbnails_.empty() ? "-" : Utf16ToUtf8(item->thumbnails_[0].url);
  text += " | ";
  text += item->contents_.empty() ? "-" : Utf16ToUtf8(item->contents_[0].url);
  return text + " | " + Utf16ToUtf8(item->link_) + " | " + Utf16ToUtf8(item->guid_);
}

std::vector<std::string> DescribeAll(const std::vector<ContentItemPtr>& items) {
  std::vector<std::string> out;
  for (const ContentItemPtr& item : items) out.push_back(Describe(item));
  return out;
}

// The has_slots base lets feedUpdated_ connect straight to a member function of the fixture.
class PageScanTest : public ::testing::Test, public sigslot::has_slots<> {
 protected:
  void SetUp() override {
    server_ = std::make_unique<LoopbackHttpServer>([this](const Request& r) { return Serve(r); });
    ASSERT_TRUE(server_->Start());
    loop_.RunOnce(0.0);
  }

  // The order matters: pending loads are cancelled and the handlers forget each page while the
  // page objects still exist, then the pages go, and the server stops last. The closing loop
  // passes run what those steps deferred.
  void TearDown() override {
    for (const auto& page : pages_) {
      // A loaded page schedules its next fetch; the timer holds the feed.
      for (const ContentFeedPtr& feed : page->feeds()) {
        // Only paging feeds have a load to cancel; for another feed type the cast gives null and
        // the feed is left alone.
        if (auto* paging = dynamic_cast<RelativePagingContentFeed*>(feed.get())) {
          paging->CancelLoading();
        }
      }
      // Handlers know pages by raw pointer, so this must come before pages_ is cleared. Both
      // handlers are told about every page, including pages that one of them never scanned.
      for (WebPageHandler* handler : std::vector<WebPageHandler*>{&rss_, &quick_}) {
        handler->ForgetPage(page.get());
      }
    }
    pages_.clear();
    server_->Stop();
    for (int i = 0; i < 5; ++i) loop_.RunOnce(0.0);  // deferred deletions
  }

  // Files below the test data folder; nothing else.
  Response Serve(const Request& request) {
    // A target containing ".." gets an empty body and so takes the same 404 path as a missing or
    // empty file. Nothing here touches the fixture's members, so no lock is needed.
    const std::string body =
        request.target.find("..") == std::string::npos ? ReadFixture(request.target) : "";
    if (body.empty()) return Response::NotFound();
    Response response = Response::Text(200, body);
    // Every file is labelled as XML, whatever its extension.
    response.headers = {{"Content-Type", "text/xml"}};
    return response;
  }

  // Expected URLs are built from the running server's address, the same base that relative links
  // in a fixture resolve against.
  string16 Url(const std::string& path) { return Utf8ToUtf16(server_->Url(path)); }

  // The fixture is parsed straight from disk with the given URL as its base, so loading a page
  // causes no request to the server. That URL may name another host, which lets one fixture stand
  // for pages of different sites. pages_ owns the page; the returned pointer is valid until
  // TearDown.
  BrowserPage* LoadPage(const std::string& fixture, const string16& url) {
    pages_.push_back(std::make_unique<FakeBrowserPage>(url));
    BrowserPage* page = pages_.back().get();
    DomDocumentPtr document = DomDocument::ParseHtml(ReadFixture(fixture), url, 0);
    // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function that
    // returns void.
    EXPECT_TRUE(document) << fixture;
    page->SetDocument(document);
    return page;
  }
  BrowserPage* LoadPage(const std::string& fixture) { return LoadPage(fixture, Url(fixture)); }

  // Waits until every feed of the page has reported an update.
  bool WaitForFeeds(BrowserPage* page) {
    // Call this right after the scan: an update sent before the connection is made isn't counted,
    // and the wait would run into its time limit and return false. A page without feeds returns
    // true at once.
    for (const ContentFeedPtr& feed : page->feeds()) {
      feed->feedUpdated_.connect(this, &PageScanTest::OnFeedUpdated);
    }
    return loop_.RunUntil(
        [&] {
          for (const ContentFeedPtr& feed : page->feeds()) {
            // updated_ is not cleared between calls, so a feed that has reported once counts as
            // updated for the rest of the test.
            if (!updated_.count(feed.get())) return false;
          }
          return true;
        },
        20.0);
  }
  void OnFeedUpdated(const ContentFeedPtr& feed) { updated_.insert(feed.get()); }

  // The page's URL goes along with the node so that a relative src or href can be resolved.
  PageElementInfo Element(BrowserPage* page, const char16* id) {
    DomNodePtr node = page->document()->GetElementById(id);
    EXPECT_TRUE(node);
    return PageElementInfo(node, page->url());
  }

  RssPageHandler rss_;
  VistramaQuickPageHandler quick_;
  // Declaration order matters for these members. Each installed object comes before its
  // ScopedInstall and so outlives it, and the loop, declared before the server and the pages, is
  // destroyed after them.
  FixedScreens screens_{{FixedScreen(TSRect{{0, 0}, {1280, 800}}, 24)}};
  Screens::ScopedInstall screensInstalled_{&screens_};
  HttpRequestCurlFactory factory_;
  HttpRequestFactory::ScopedInstall factoryInstalled_{&factory_};
  MainLoopLinux loop_;
  std::unique_ptr<LoopbackHttpServer> server_;
  std::vector<std::unique_ptr<FakeBrowserPage>> pages_;
  std::set<ContentFeed*> updated_;
};

TEST_F(PageScanTest, FeedLinksByTypeBecomeOneFeedPerUrl) {
  BrowserPage* page = LoadPage("/pages/feed_links.html");
  rss_.ScanPage(page);
  // The same feed linked twice gives one feed; "text/xml" with a charset is a
  // feed type, "text/css" and "text/html" are not.
  EXPECT_EQ(UrlsOf(page->feeds()),
            (std::vector<string16>{Url("/pages/feed_a.xml"), Url("/pages/feed_b.xml"),
                                   Url("/pages/feed_empty.xml")}));
  // One registration per distinct feed: the link that appears twice doesn't count twice.
  EXPECT_EQ(rss_.RegistrationCount(page), 3u);
  ContentFeedPtr feed;
  EXPECT_FALSE(rss_.GetPageFeed(page, &feed)) << "nothing loaded, nothing marked";
  EXPECT_FALSE(page->launchable());

  ASSERT_TRUE(WaitForFeeds(page));
  EXPECT_TRUE(page->launchable());
  ASSERT_TRUE(rss_.GetPageFeed(page, &feed));
  // With several loaded feeds on the page, the first in page order is the answer.
  EXPECT_EQ(feed, page->feeds()[0]);
  const ContentFeedPtr feed_a = page->feeds()[0];
  const ContentFeedPtr feed_b = page->feeds()[1];
  ASSERT_EQ(feed_a->items().size(), 1u);
  ASSERT_EQ(feed_b->items().size(), 1u);

  // A null want means that no feed of the page knows the image.
  struct Case {
    const char16* id;
    ContentFeedPtr want;
  };
  const Case cases[] = {
      {u"by-link", feed_a},     // the anchor's href is A1's link
      {u"by-thumb", feed_b},    // the anchor misses; the src is B1's thumbnail
      {u"by-content", feed_b},  // a relative src that resolves to B1's content
      {u"unknown", nullptr},   {u"no-src", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.id));
    const PageElementInfo element = Element(page, c.id);
    // AcceptsImage and GetImageItem have to agree: an image is accepted exactly when an item can
    // be found for it.
    EXPECT_EQ(rss_.AcceptsImage(page, element), c.want != nullptr);
    ContentFeedPtr found;
    ContentItemPtr item;
    EXPECT_EQ(rss_.GetImageItem(page, element, &found, &item), c.want != nullptr);
    // found starts out null in each round, so for the unknown images this also checks that a miss
    // leaves it null.
    EXPECT_EQ(found, c.want);
    if (c.want) {
      EXPECT_EQ(item, c.want->items()[0]);
    }
  }

  // Items are indexed under the link's id, or the empty scope without one.
  auto* context = static_cast<RssPageHandler::RssContext*>(rss_.GetContext(page));
  // The context must exist before its index is read below; ASSERT ends the test here instead of
  // dereferencing null.
  ASSERT_TRUE(context);
  ContentItemPtr item;
  EXPECT_TRUE(LookupItem(context->index, u"a", u"uid", u"a-1", &feed, &item));
  EXPECT_TRUE(LookupItem(context->index, u"", u"uid", u"b-1", &feed, &item));
  // Scopes are kept apart: b-1 was just found under the empty scope but must not turn up under
  // "a".
  EXPECT_FALSE(LookupItem(context->index, u"a", u"uid", u"b-1", &feed, &item));

  // A second scan finds the feeds already on the page.
  rss_.ScanPage(page);
  // Still three, so a page can be scanned repeatedly without its feeds piling up.
  EXPECT_EQ(page->feeds().size(), 3u);
}

// Uses the same fixture as the test above, which finds three feeds in it. Only the URL differs, so
// the empty result here comes from the site check and not from the markup.
TEST_F(PageScanTest, ExcludedSitesAreNeverScanned) {
  BrowserPage* page =
      LoadPage("/pages/feed_links.html", u"http://www.codehost.com/pages/feed_links.html");
  EXPECT_TRUE(RssPageHandler::IsExcludedSite(page->url()));
  EXPECT_FALSE(RssPageHandler::IsExcludedSite(Url("/pages/feed_links.html")));
  rss_.ScanPage(page);
  EXPECT_TRUE(page->feeds().empty());
  // The scan stops before it creates a context, so the queries below have to cope with a page the
  // handler holds nothing for.
  EXPECT_EQ(rss_.GetContext(page), nullptr);
  ContentFeedPtr feed;
  EXPECT_FALSE(rss_.GetPageFeed(page, &feed));
  EXPECT_FALSE(rss_.AcceptsImage(page, Element(page, u"by-link")));
}

// Covers links the page marks itself. Their feed URL is kept in the context, and a feed is created
// only when someone asks for the page's feed or for one of its items.
TEST_F(PageScanTest, MarkedLinksAndItemSpans) {
  BrowserPage* page = LoadPage("/pages/marked.html");
  rss_.ScanPage(page);
  // Launchable at once; the marked link with an id is opened only on demand.
  EXPECT_TRUE(page->launchable());
  // Only feed_b is opened by the scan. feed_a is known to the context by URL and by the id "gal",
  // but isn't among the page's feeds.
  EXPECT_EQ(UrlsOf(page->feeds()), (std::vector<string16>{Url("/pages/feed_b.xml")}));
  auto* context = static_cast<RssPageHandler::RssContext*>(rss_.GetContext(page));
  ASSERT_TRUE(context);
  EXPECT_EQ(context->markedFeedUrl, Url("/pages/feed_a.xml"));
  EXPECT_EQ(context->feedUrlsById,
            (std::map<string16, string16>{{u"gal", Url("/pages/feed_a.xml")}}));

  ContentFeedPtr page_feed;
  // This call creates the feed for the marked URL and hands it to the caller; the page's own list
  // stays as it was.
  ASSERT_TRUE(rss_.GetPageFeed(page, &page_feed));
  EXPECT_EQ(page_feed->GetUrl(), Url("/pages/feed_a.xml"));
  EXPECT_EQ(page->FindFeed(page_feed->GetUrl()), nullptr) << "not added to the page";

  ASSERT_TRUE(WaitForFeeds(page));
  const ContentFeedPtr feed_b = page->feeds()[0];
  ASSERT_EQ(feed_b->items().size(), 1u);

  ContentFeedPtr feed;
  ContentItemPtr item;
  // "#gal g-7": a new feed for the marked link, with a new item of that guid.
  ASSERT_TRUE(rss_.GetImageItem(page, Element(page, u"span-known"), &feed, &item));
  EXPECT_EQ(feed->GetUrl(), Url("/pages/feed_a.xml"));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->guid_, u"g-7");
  // An item refers to its feed weakly, so the feed variable has to stay alive for this comparison
  // to hold.
  EXPECT_EQ(item->GetFeed(), feed);
  // "# gal g-8" does not match; the anchor's link finds B1.
  item.reset();
  ASSERT_TRUE(rss_.GetImageItem(page, Element(page, u"span-spaced"), &feed, &item));
  // feed still held feed_a from the lookup before, so equality with feed_b shows that this call
  // really set it.
  EXPECT_EQ(feed, feed_b);
  EXPECT_EQ(item, feed_b->items()[0]);
  // A matching span of an unknown feed decides: unknown, whatever the anchor.
  EXPECT_FALSE(rss_.AcceptsImage(page, Element(page, u"span-unknown")));
}

TEST_F(PageScanTest, QuickRulesRewriteThePagesImages) {
  BrowserPage* page = LoadPage("/pages/quick.html");
  // The scan adds the rules document itself as the page's one feed. Items exist only once the
  // rules have arrived and been applied to the page's images.
  quick_.ScanPage(page);
  EXPECT_EQ(UrlsOf(page->feeds()), (std::vector<string16>{Url("/pages/rules.xml")}));
  ContentFeedPtr feed;
  EXPECT_FALSE(quick_.GetPageFeed(page, &feed)) << "rules not fetched yet";

  ASSERT_TRUE(WaitForFeeds(page));
  const ContentFeedPtr quick_feed = page->feeds()[0];
  // The bare origin without a trailing slash, so that paths starting with "/" can be appended.
  const std::string base = server_->Url("");
  // The image in a file: URL matches the rule but is no item of a remote page.
  EXPECT_EQ(DescribeAll(quick_feed->items()),
            (std::vector<std::string>{base + "/img/one_s.jpg | " + base + "/img/one_l.jpg | " +
                                          base + "/photos/1 | " + base + "/photos/1",
                                      base + "/img/two_s.jpg | " + base + "/img/two_l.jpg |  | "}));
  EXPECT_TRUE(page->launchable());
  // The same query failed before the fetch; now that the rules have given items, it returns the
  // feed.
  ASSERT_TRUE(quick_.GetPageFeed(page, &feed));
  EXPECT_EQ(feed, quick_feed);

  EXPECT_TRUE(quick_.AcceptsImage(page, Element(page, u"one")));
  ContentItemPtr item;
  ASSERT_TRUE(quick_.GetImageItem(page, Element(page, u"two"), &feed, &item));
  // Image two sits in no anchor, so it is found through its thumbnail URL and not through a link.
  EXPECT_EQ(item, quick_feed->items()[1]);
  // Neither image has an item above: three_m.jpg gets none from the rules, and four is the file:
  // image left out of a remote page.
  EXPECT_FALSE(quick_.AcceptsImage(page, Element(page, u"three")));
  EXPECT_FALSE(quick_.AcceptsImage(page, Element(page, u"four")));

  // The factory's feed for the page takes the page's images and rules link.
  ContentFeedPtr made = CreateContentFeed(kContentSourceQuickRules, page->url());
  // Only the page's URL is passed in. The factory finds the open page under it and reads the
  // images and the rules link from its document.
  auto* made_quick = dynamic_cast<VistramaQuickContentFeed*>(made.get());
  ASSERT_TRUE(made_quick);
  EXPECT_EQ(made->GetUrl(), Url("/pages/rules.xml"));
  // These are the raw inputs, so the file: image is still listed. It is dropped later, when items
  // are made from the rules.
  EXPECT_EQ(made_quick->imageUrls(),
            (std::vector<string16>{Url("/img/one_s.jpg"), Url("/img/two_s.jpg"),
                                   Url("/img/three_m.jpg"), u"file:///etc/four_s.jpg"}));
  // Runs parallel to imageUrls, index by index, with an empty string for an image outside an
  // anchor. Skipping those entries would pair /photos/4 with the wrong image.
  EXPECT_EQ(made_quick->imageLinks(),
            (std::vector<string16>{Url("/photos/1"), u"", u"", Url("/photos/4")}));
  // A page that is not loaded: the URL stays, no images.
  made = CreateContentFeed(kContentSourceQuickRules, u"http://nowhere.example/");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->GetUrl(), u"http://nowhere.example/");
  EXPECT_TRUE(dynamic_cast<VistramaQuickContentFeed*>(made.get())->imageUrls().empty());
}

TEST_F(PageScanTest, RemotePagesAndFeedsNameNoLocalUrls) {
  BrowserPage* page = LoadPage("/pages/local_links.html");
  rss_.ScanPage(page);
  quick_.ScanPage(page);
  // Only the web link remains; nothing local is fetched or shown.
  EXPECT_EQ(UrlsOf(page->feeds()), (std::vector<string16>{Url("/rss2_local_urls.xml")}));
  ASSERT_TRUE(WaitForFeeds(page));
  EXPECT_EQ(DescribeAll(page->feeds()[0]->items()),
            (std::vector<std::string>{"- | http://ok.example.com/m.jpg | http://ok.example.com/m | "
                                      "http://ok.example.com/m"}));
  // The page was read from disk, so the feed is the only request expected. A local URL turned into
  // a server path would show up here as a second target.
  EXPECT_EQ(server_->targets(), (std::vector<std::string>{"/rss2_local_urls.xml"}));
}

// Pretty-printed links have white space around their URLs: every handler
// reads them as the feed reading does, without it.
TEST_F(PageScanTest, PaddedLinksAreTrimmed) {
  BrowserPage* page = LoadPage("/pages/padded_links.html");
  rss_.ScanPage(page);
  ASSERT_EQ(UrlsOf(page->feeds()), (std::vector<string16>{Url("/pages/feed_a.xml")}));
  ASSERT_TRUE(WaitForFeeds(page));
  const ContentFeedPtr feed_a = page->feeds()[0];
  ASSERT_EQ(feed_a->items().size(), 1u);
  ContentFeedPtr feed;
  ASSERT_TRUE(rss_.GetPageFeed(page, &feed));
  EXPECT_EQ(feed, feed_a);
  // Cleared so that the next check can't pass on the answer left by the RSS handler.
  feed.reset();
  // The quick handler never scanned this page. It answers from the feeds already on the page,
  // which works only if it trims the link's URL too.
  ASSERT_TRUE(quick_.GetPageFeed(page, &feed));  // the loaded feed its links name
  EXPECT_EQ(feed, feed_a);
  for (const char16* id : {u"by-link", u"by-thumb"}) {
    SCOPED_TRACE(Utf16ToUtf8(id));
    ContentFeedPtr found;
    ContentItemPtr item;
    const PageElementInfo element = Element(page, id);
    EXPECT_TRUE(rss_.GetImageItem(page, element, &found, &item));
    EXPECT_EQ(found, feed_a);
    EXPECT_EQ(item, feed_a->items()[0]);
    // Builds an index by hand with just the item's link and thumbnail, so FindImageItem is checked
    // for the same trimming without the handler's own index.
    ItemIndex index;
    IndexItem(&index, u"*", u"linkUrl", feed_a->items()[0]->link_, feed_a, feed_a->items()[0]);
    IndexItem(&index, u"*", u"thumbnailUrl", feed_a->items()[0]->thumbnails_[0].url, feed_a,
              feed_a->items()[0]);
    found.reset();
    EXPECT_TRUE(FindImageItem(index, page->url(), element, &found, &item));
    EXPECT_EQ(found, feed_a);
  }
}

// The rule applied to a fixed set of page images, without fetching.
TEST(QuickRuleParseTest, RulesDocuments) {
  // The page lies in /gallery/, so the relative two_s.jpg resolves to /gallery/two_s.jpg while
  // /img/one_s.jpg resolves from the root. The rules come from another host below, which shows
  // that images resolve against the page.
  const string16 page_url = u"http://site.example/gallery/index.html";
  DomDocumentPtr page = DomDocument::ParseHtml(
      "<html><body><a href='/photos/1'><img src='/img/one_s.jpg'></a>"
      "<img src='two_s.jpg'><img src='/img/three_m.jpg'>"
      "<img src='file:///etc/four_s.jpg'><img src='thumbnail:file:///x/five_s.jpg'>"
      "</body></html>",
      page_url, 0);
  ASSERT_TRUE(page);
  DomNodeList images;
  page->GetElementsByTagName(u"img", &images);
  // All five images go to the feed, the local ones included; leaving them out is the feed's job.
  ASSERT_EQ(images.size(), 5u);

  const std::string one = "http://site.example/img/one_s.jpg";
  const std::string two = "http://site.example/gallery/two_s.jpg";
  const std::string link = "http://site.example/photos/1";
  // Wraps the rule elements in a root element. The q prefix is declared every time so that cases
  // can use it on the children or on the root.
  auto rules = [](const std::string& inner, const std::string& root = "vistrama-quick",
                  const std::string& version = "1.0") {
    return "<" + root + " version='" + version + "' xmlns:q='urn:q'>" + inner + "</" + root + ">";
  };
  const std::string rule = "<src>(.*)_s\\.jpg</src>";
  // ok is what ParsePage returns. True with no items means valid rules that made nothing usable;
  // false means the document was refused as rules.
  struct Case {
    std::string name;
    std::string document;
    bool ok;
    std::vector<std::string> items;
  };
  const std::vector<Case> cases = {
      {"large suffix",
       rules(rule + "<dst>{1}_l.jpg</dst>"),
       true,
       {one + " | http://site.example/img/one_l.jpg | " + link + " | " + link,
        two + " | http://site.example/gallery/two_l.jpg |  | "}},
      {"prefixed children",
       rules("<q:src>(.*)_s\\.jpg</q:src><q:dst>{1}.png</q:dst>"),
       true,
       {one + " | http://site.example/img/one.png | " + link + " | " + link,
        two + " | http://site.example/gallery/two.png |  | "}},
      {"missing group kept, repeated group replaced",
       rules(rule + "<dst>{1}_l.jpg?{2}&amp;{1}</dst>"),
       true,
       {one + " | http://site.example/img/one_l.jpg?{2}&http://site.example/img/one | " + link +
            " | " + link,
        two +
            " | http://site.example/gallery/two_l.jpg?{2}&http://site.example/gallery/two |  | "}},
      {"last src and dst count",
       rules("<src>nothing</src><dst>x</dst>" + rule + "<dst>{1}_b.jpg</dst>"),
       true,
       {one + " | http://site.example/img/one_b.jpg | " + link + " | " + link,
        two + " | http://site.example/gallery/two_b.jpg |  | "}},
      {"no match", rules("<src>.*\\.gif</src><dst>{1}</dst>"), true, {}},
      {"dst names a local file", rules(rule + "<dst>file:///home/u/{1}</dst>"), true, {}},
      {"dst names a thumbnail", rules(rule + "<dst>thumbnail:{1}_l.jpg</dst>"), true, {}},
      {"dst names a resource", rules(rule + "<dst>resource:/{1}</dst>"), true, {}},
      {"dst is relative", rules("<src>.*/(.*)_s\\.jpg</src><dst>{1}_l.jpg</dst>"), true, {}},
      {"prefixed root", rules(rule + "<dst>{1}</dst>", "q:vistrama-quick"), false, {}},
      {"other root", rules(rule + "<dst>{1}</dst>", "quick"), false, {}},
      {"other version", rules(rule + "<dst>{1}</dst>", "vistrama-quick", "1.1"), false, {}},
      {"no dst", rules(rule), false, {}},
      {"empty src", rules("<src></src><dst>{1}</dst>"), false, {}},
      {"invalid expression", rules("<src>(.*</src><dst>{1}</dst>"), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh feed for each case, so nothing parsed earlier can leak into the next one.
    auto feed =
        std::make_shared<VistramaQuickContentFeed>(u"http://rules.example/r.xml", images, page_url);
    feed->Initialize();
    DomDocumentPtr document = DomDocument::ParseXml(c.document, u"http://rules.example/r.xml", 0);
    ASSERT_TRUE(document);
    ParsedPage parsed;
    EXPECT_EQ(feed->ParsePage(document, u"http://rules.example/r.xml", &parsed), c.ok);
    EXPECT_EQ(DescribeAll(parsed.items), c.items);
    // A rules document has no neighbours, so the feed is complete after one page.
    EXPECT_TRUE(parsed.nextUrl.empty());
    EXPECT_TRUE(parsed.previousUrl.empty());
    for (const ContentItemPtr& item : parsed.items) EXPECT_EQ(item->GetFeed(), feed);
  }
}

TEST(LocalFilePageHandlerTest, AnswersTheFeedUnderThePagesOwnUrl) {
  testing_support::ScopedTempDir temp("vistrama_page_folder");
  ASSERT_TRUE(temp.ok());
  const std::string& folder = temp.path();
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete before the folder is used.
  std::ofstream(folder + "/a.jpg") << "x";
  const string16 url = Utf8ToUtf16("file://" + folder);

  LocalFilePageHandler handler;
  FakeBrowserPage page(url);
  // The feed link and the image give a scanning handler something to find; without them the empty
  // feed list below would prove nothing.
  page.SetDocument(
      DomDocument::ParseHtml("<html><head><link type='application/rss+xml' href='f.xml'>"
                             "</head><body><img src='a.jpg'></body></html>",
                             url, 0));
  ContentFeedPtr feed;
  EXPECT_FALSE(handler.GetPageFeed(&page, &feed));
  handler.ScanPage(&page);
  EXPECT_TRUE(page.feeds().empty()) << "the handler scans nothing";

  ContentFeedPtr folder_feed = CreateContentFeed(kContentSourceLocalFolder, url);
  ASSERT_TRUE(folder_feed);
  // The unrelated feed is added first, so the right answer has to come from matching the URL and
  // not from taking the first feed.
  page.AddFeed(CreateContentFeed(kContentSourceRss, u"http://site.example/other.xml"));
  page.AddFeed(folder_feed);
  ASSERT_TRUE(handler.GetPageFeed(&page, &feed));
  EXPECT_EQ(feed, folder_feed);

  DomNodeList images;
  page.document()->GetElementsByTagName(u"img", &images);
  ASSERT_EQ(images.size(), 1u);
  // The image lies in the very folder the feed shows and is still refused: this handler answers
  // only for the page as a whole.
  EXPECT_FALSE(handler.AcceptsImage(&page, PageElementInfo(images[0], url)));

  // The same feed on a page with a longer URL. The feed's URL must equal the page's own, so a
  // shared prefix isn't enough.
  FakeBrowserPage other(url + u"/elsewhere");
  other.AddFeed(folder_feed);
  EXPECT_FALSE(handler.GetPageFeed(&other, &feed));
}

}  // namespace
}  // namespace tesselo
