/*
 * Runs JavaScriptPageHandler through fake browser pages, with site scripts played by SiteScript
 * and the engine's own handlers by LoggingHandler. A page starts undecided: loading it puts it in
 * native mode or injects a scraper script, and registering a "pageHandler" object puts it in
 * script mode. The tests then ask the page for feeds, items and button places, and read the shared
 * log or the script's recorded calls to see who was asked. The later fixture adds a fake loader
 * for feeds and property groups whose URL no live page covers. Handlers are found across pages, so
 * which pages exist, and in what order they were created, is part of a test's setup.
 */
#include "core/feeds/javascript_page_handler.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_feed_factory.h"
#include "core/feeds/content_item.h"
#include "core/feeds/content_item_ui_delegate.h"
#include "core/feeds/javascript_content_feed.h"
#include "core/feeds/javascript_property_group.h"
#include "core/feeds/page_loader.h"
#include "core/feeds/web_page_handler.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/in_memory_variant.h"
#include "feeds/fake_browser_page.h"
#include "feeds/script_values.h"
#include "foundation/main_queue_pump.h"
#include "foundation/property_group_test_util.h"
#include "support/service_config.h"
#include "support/vendor_hosts.h"

namespace tesselo {
namespace {

constexpr char16_t kPageUrl[] = u"https://www.example.com/";

constexpr char16 kTrustedWallUrl[] = u"https://www.vistrama.com/wall";
constexpr char16 kGalleryUrl[] = u"https://www.example.com/gallery/1";
// The dots are escaped and the pattern ends in a slash plus anything, so the bare "/gallery"
// address does not match.
constexpr char kGalleryPattern[] = "https://www\\.example\\.com/gallery/.*";

using testing_support::Int;
using testing_support::Str;

// Counts from 0 in the order the document lists them, and gives null when there are too few
// elements.
DomNodePtr Nth(const DomDocumentPtr& document, const string16& tag, size_t index) {
  DomNodeList list;
  document->GetElementsByTagName(tag, &list);
  return index < list.size() ? list[index] : nullptr;
}

VariantPtr FeedObject(const string16& uri) {
  auto feed = InMemoryVariant::Object();
  feed->SetProperty(u"uri", Str(uri));
  feed->SetProperty(u"title", Str(u"Script feed"));
  return feed;
}

// A site script's page-handler object: answers the URLs it was given.
struct SiteScript {
  // The functions set here hold pointers to this object's own members, so a SiteScript must not be
  // copied or moved once built, and must still exist whenever a page calls its handler.
  SiteScript() : handler(InMemoryVariant::Object()) {
    handler->SetProperty(u"feedForUrl", Answering(&feeds, &feedAsks));
    handler->SetProperty(u"propertyGroupHandlerForUrl", Answering(&groups, &groupAsks));
    handler->SetProperty(u"addEventListener", InMemoryVariant::MakeFunction(
                                                  [this](const VariantPtr&, const VariantList& a) {
                                                    events.push_back(a.at(0)->GetString());
                                                    // One listener is kept, which is enough because the
                                                    // page handler subscribes to "launchableChanged"
                                                    // alone.
                                                    listener = a.at(1);
                                                    return VariantPtr();
                                                  }));
  }

  // Anything that is not a script object counts as no answer.
  static VariantPtr Answering(std::map<string16, VariantPtr>* answers,
                              std::vector<string16>* asks) {
    return InMemoryVariant::MakeFunction([answers, asks](const VariantPtr&, const VariantList& a) {
      const string16 url = a.at(0)->GetString();
      // The question is logged before the lookup, so a test can tell a script that was asked and
      // had no answer from one that was never asked.
      asks->push_back(url);
      auto it = answers->find(url);
      return it == answers->end() ? VariantPtr(InMemoryVariant::Bool(false)) : it->second;
    });
  }

  void SetElements(const VariantList& descriptors) {
    handler->SetProperty(u"elements", Variant::CreateArray(descriptors));
  }

  InMemoryVariantPtr handler;
  std::map<string16, VariantPtr> feeds;
  std::map<string16, VariantPtr> groups;
  std::vector<string16> feedAsks;
  std::vector<string16> groupAsks;
  std::vector<string16> events;
  VariantPtr listener;
};

// An engine page handler that logs what it is asked, under its name.
class LoggingHandler : public WebPageHandler {
 public:
  LoggingHandler(const char* name, std::vector<std::string>* log) : name_(name), log_(log) {}

  void ScanPage(BrowserPage*) override { log_->push_back(name_ + ".scan"); }
  void NotifyPage(BrowserPage*) override { log_->push_back(name_ + ".notify"); }
  void ForgetPage(BrowserPage*) override { log_->push_back(name_ + ".forget"); }
  bool AcceptsImage(BrowserPage*, const PageElementInfo& element) override {
    // Logged even when the answer is no, so the log shows the order in which handlers were tried
    // and where the search stopped.
    log_->push_back(name_ + ".accepts");
    return accepts && element.nodeName == u"img";
  }
  bool GetImageItem(BrowserPage*, const PageElementInfo&, std::shared_ptr<ContentFeed>* feed,
                    std::shared_ptr<ContentItem>* item) override {
    // Without a feed set by the test the outputs stay untouched and the next handler gets its
    // turn.
    if (!image_feed) return false;
    *feed = image_feed;
    *item = image_item;
    return true;
  }
  bool GetPageFeed(BrowserPage*, std::shared_ptr<ContentFeed>* feed) override {
    if (!page_feed) return false;
    *feed = page_feed;
    return true;
  }

  bool accepts = false;
  ContentFeedPtr page_feed;
  ContentFeedPtr image_feed;
  ContentItemPtr image_item;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// The browser side's loader of pages of the engine's own, driven by the test.
class FakeLoader final : public PageLoader {
 public:
  // Script objects named by URL are looked up, as the host has them from its
  // start.
  FakeLoader() { JavaScriptPageHandler::InstallScriptLookups(); }

  bool Load(const string16& url, PageCallback ready) override {
    // A refused load leaves no trace in urls or readies, so the callback is dropped without being
    // called.
    if (refuse) return false;
    urls.push_back(url);
    // Kept rather than run, so the test decides when the page counts as loaded and which page is
    // handed over.
    readies.push_back(std::move(ready));
    return true;
  }
  void Release(int page_id) override { released.push_back(page_id); }

  bool refuse = false;
  std::vector<string16> urls;
  std::vector<PageCallback> readies;
  std::vector<int> released;

 private:
  // Declared last, so the loader is installed once its vectors exist and the installation ends
  // before they are destroyed.
  ScopedInstall install_{this};
};

// The account side: records favourite requests.
class FavoritesDelegate : public ContentItemUIDelegate {
 public:
  void AddFeedToFavorites(const std::shared_ptr<ContentFeed>&) override { ++added; }
  int added = 0;
};

class PageHandlerTest : public testing::Test {
 protected:
  // The page handler gets the address of the fixture's list, so the destructor has to take it back
  // before the list goes.
  PageHandlerTest() : first("first", &log), second("second", &log) {
    JavaScriptPageHandler::SetWebPageHandlersForTesting(&handlers);
  }
  ~PageHandlerTest() override {
    // Pages go while the logging handlers are still installed; otherwise a page being destroyed
    // could turn to a different set of handlers.
    pages.clear();
    JavaScriptPageHandler::SetWebPageHandlersForTesting(nullptr);
    testing_support::ResetServiceConfig();
  }

  // A configuration whose one scraper rule gives pages of `site` matching
  // `regex` the script at `script_url`.
  static void SetScraper(const std::string& site, const std::string& regex,
                         const std::string& script_url) {
    ClientConfig config;
    ClientConfig_ScraperConfig* rule = config.add_scraper_config();
    rule->set_url_sld(site);
    rule->set_url_regex(regex);
    rule->set_script_url(script_url);
    ASSERT_TRUE(testing_support::LoadServiceConfig(config));
  }

  FakeBrowserPage* NewPage(const string16& url, const std::string& html =
                                                    "<html><head></head>"
                                                    "<body></body></html>") {
    // The fixture owns the page; the returned pointer is good until the page is erased or pages is
    // cleared. The page is not reported as loaded here, since several tests check what happens
    // before that. The document is parsed against kPageUrl, whatever URL the page itself has.
    pages.push_back(std::make_unique<FakeBrowserPage>(url));
    FakeBrowserPage* page = pages.back().get();
    page->SetDocument(DomDocument::ParseHtml(html, kPageUrl, 0));
    return page;
  }

  // The page's handler; the page keeps only its weak link (events still
  // reach the handler while the test holds it).
  static JavaScriptPageHandlerPtr TakeHandler(BrowserPage* page) {
    return page->DetachPageHandler();
  }

  MainQueuePump pump;
  // The vendor's sites: trusted pages and the hosts of scraper scripts.
  testing_support::ScopedVendorHosts vendorHosts;
  // The order of these members matters: the two handlers keep the log's address and the list keeps
  // theirs, so each must be built before what points to it. The pages come last and are destroyed
  // first.
  std::vector<std::string> log;
  LoggingHandler first;
  LoggingHandler second;
  std::vector<WebPageHandler*> handlers{&first, &second};
  std::vector<std::unique_ptr<FakeBrowserPage>> pages;
};

// The pages made by NewPage hold no scripts of their own by default, so whatever is listed here
// was injected.
std::vector<string16> ScriptSources(const DomDocumentPtr& document) {
  DomNodeList scripts;
  document->GetElementsByTagName(u"script", &scripts);
  std::vector<string16> sources;
  for (const DomNodePtr& script : scripts) sources.push_back(script->GetAttribute(u"src"));
  return sources;
}

TEST_F(PageHandlerTest, ScraperIsInjectedAndTheScriptServesThePage) {
  SetScraper("example", kGalleryPattern, "https://scripts.vistrama.com/gallery.js");
  FakeBrowserPage* page = NewPage(kGalleryUrl);
  // Loaded twice on purpose: the second call must find the scraper already in place and add no
  // second script element.
  page->OnPageLoaded();
  page->OnPageLoaded();
  EXPECT_EQ(ScriptSources(page->document()),
            (std::vector<string16>{u"https://scripts.vistrama.com/gallery.js"}))
      << "injected once";
  EXPECT_TRUE(log.empty()) << "no native mode";
  string16 feed_url;
  // Starts at -1 so that the 0 expected below proves the call writes the source even when it finds
  // no feed.
  int source = -1;
  EXPECT_FALSE(page->GetPageLaunchInfo(&feed_url, &source));
  EXPECT_EQ(source, 0);

  // The injected script registers its handler; the page's feed is its feed.
  SiteScript script;
  script.feeds[u""] = FeedObject(u"abc");
  // From here the page is in script mode. The script's uri "abc" becomes the feed URL
  // "jsfeed:abc", the prefix being added by the engine.
  page->RegisterObject(u"pageHandler", script.handler);
  ASSERT_TRUE(page->GetPageLaunchInfo(&feed_url, &source));
  EXPECT_EQ(source, kContentSourceJavaScript);
  EXPECT_EQ(feed_url, u"jsfeed:abc");
  EXPECT_EQ(script.feedAsks, (std::vector<string16>{u""}));
}

TEST_F(PageHandlerTest, ScraperScriptsOnlyFromTheVendorsHttpsHosts) {
  // The first has the vendor's host but not https, the second another host, the third only begins
  // with the vendor's name, and the last has no host at all.
  const char* const refused[] = {
      "http://scripts.vistrama.com/gallery.js",
      "https://evil.example.net/gallery.js",
      "https://vistrama.com.evil.net/gallery.js",
      "javascript:alert(1)",
  };
  for (const char* script_url : refused) {
    SCOPED_TRACE(script_url);
    // The previous pass left its two scan entries in the shared log.
    log.clear();
    SetScraper("example", kGalleryPattern, script_url);
    FakeBrowserPage* page = NewPage(kGalleryUrl);
    page->OnPageLoaded();
    EXPECT_TRUE(ScriptSources(page->document()).empty());
    // As without a scraper: the engine's own handlers serve the page, and
    // the pattern covers nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"first.scan", "second.scan"}));
    JavaScriptPageHandlerPtr handler = TakeHandler(page);
    EXPECT_FALSE(handler->scraperInjected());
    EXPECT_FALSE(handler->CoversUrl("https://www.example.com/gallery/2"));
  }
}

TEST_F(PageHandlerTest, NativeModeFromFirstReadyUntilAScriptRegisters) {
  FakeBrowserPage* page = NewPage(u"https://www.example.org/page");
  // The page has not loaded yet, so the event must reach no engine handler; the same event after
  // loading is passed on as notify.
  page->OnPageEvent();
  EXPECT_TRUE(log.empty()) << "neither mode before the page is ready";
  page->OnPageLoaded();
  page->OnPageEvent();
  EXPECT_EQ(log, (std::vector<std::string>{"first.scan", "second.scan", "first.notify",
                                           "second.notify"}));

  // The first handler has no page feed and declines, so the answer comes from the second one in
  // the list.
  second.page_feed = CreateContentFeed(kContentSourceRss, u"https://www.example.org/rss");
  string16 feed_url;
  int source = 0;
  ASSERT_TRUE(page->GetPageLaunchInfo(&feed_url, &source));
  EXPECT_EQ(feed_url, u"https://www.example.org/rss");
  EXPECT_EQ(source, kContentSourceRss);

  SiteScript script;
  // Registration moves a page that was already native into script mode. The scan, notify and
  // forget calls that loading, events and closing would bring are all absent afterwards.
  page->RegisterObject(u"pageHandler", script.handler);
  log.clear();
  page->OnPageLoaded();
  page->OnPageEvent();
  page->OnPageClosed();
  EXPECT_TRUE(log.empty()) << "script mode: the engine's handlers are out";
  EXPECT_FALSE(page->GetPageLaunchInfo(&feed_url, &source)) << "the script answers no feed";

  // A page that stays native forgets in list order when it closes.
  FakeBrowserPage* other = NewPage(u"https://www.example.org/other");
  other->OnPageLoaded();
  log.clear();
  other->OnPageClosed();
  EXPECT_EQ(log, (std::vector<std::string>{"first.forget", "second.forget"}));
}

TEST_F(PageHandlerTest, OnlyThePresenceOfLaunchableCounts) {
  struct Case {
    const char* name;
    VariantPtr launchable;
    bool expected;
  };
  // The value itself is not looked at: false and 0 both make the page launchable because the
  // property exists, and only the missing property does not.
  const Case cases[] = {
      {"false", InMemoryVariant::Bool(false), true},
      {"zero", Int(0), true},
      {"absent", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBrowserPage* page = NewPage(u"https://www.example.org/page");
    SiteScript script;
    if (c.launchable) script.handler->SetProperty(u"launchable", c.launchable);
    page->RegisterObject(u"pageHandler", script.handler);
    EXPECT_EQ(page->launchable(), c.expected);
    EXPECT_EQ(script.events, (std::vector<string16>{u"launchableChanged"}));
  }
}

TEST_F(PageHandlerTest, LaunchableChangedSetsTheStateAndStopsWithTheHandler) {
  FakeBrowserPage* page = NewPage(u"https://www.example.org/page");
  SiteScript script;
  page->RegisterObject(u"pageHandler", script.handler);
  ASSERT_TRUE(script.listener);
  // Calls the listener as the script would when it raises "launchableChanged", with the new state
  // as first argument.
  auto fire = [&](const VariantList& args) {
    script.listener->Call(nullptr, Variant::CreateArray(args), page);
  };
  fire({InMemoryVariant::Bool(true)});
  EXPECT_TRUE(page->launchable());
  // Remembered so that the event without arguments can be shown to cause no further change notice,
  // not merely the same end state.
  const int changes = page->launchable_changes();
  fire({});
  EXPECT_TRUE(page->launchable()) << "no arguments: nothing happens";
  EXPECT_EQ(page->launchable_changes(), changes);
  fire({InMemoryVariant::Bool(false)});
  EXPECT_FALSE(page->launchable());

  // Once the handler is gone a late event reaches nothing.
  page->DetachPageHandler().reset();
  // The script still holds the listener and may call it at any time, so the listener has to cope
  // with a handler that no longer exists.
  fire({InMemoryVariant::Bool(true)});
  EXPECT_FALSE(page->launchable());
}

TEST_F(PageHandlerTest, ScriptElementsPlaceTheLaunchButtonAndNameTheirItem) {
  FakeBrowserPage* page =
      NewPage(u"https://www.example.org/page",
              "<html><head></head><body><img src='a.jpg'><img src='b.jpg'>"
              "<img src='c.jpg' width='100' height='100'><img src='d.jpg'></body></html>");
  // Builds one entry of the script's "elements" list, which ties a page element to the rectangle
  // its button should take.
  auto descriptor = [&](size_t index, const VariantList& icon_rect) {
    InMemoryVariantPtr d = InMemoryVariant::Object();
    d->SetProperty(u"element", Nth(page->document(), u"img", index)->ToVariant());
    d->SetProperty(u"iconRect", Variant::CreateArray(icon_rect));
    return d;
  };
  // The button becomes the largest square centred in iconRect. For the wide one the side is 100
  // and x is 10 + (200 - 100) / 2 = 60; for the tall one y is 20 + (200 - 100) / 2 = 70. The third
  // has too few numbers to describe a rectangle.
  InMemoryVariantPtr wide = descriptor(0, {Int(10), Int(20), Int(200), Int(100)});
  InMemoryVariantPtr tall = descriptor(1, {Int(10), Int(20), Int(100), Int(200)});
  InMemoryVariantPtr three = descriptor(2, {Int(10), Int(20), Int(100)});
  wide->SetProperty(u"id", Str(u"g1"));
  wide->SetProperty(u"feedUri", Str(u"abc"));
  tall->SetProperty(u"feedUri", Str(u"jsfeed:abc"));
  SiteScript script;
  // The leading number is no descriptor; it has to be passed over without losing the entries after
  // it.
  script.SetElements({Int(1), wide, tall, three});
  page->RegisterObject(u"pageHandler", script.handler);

  struct Case {
    size_t index;
    bool claimed;
    TSRect expected;
  };
  // The third row falls back to the button's own 50 by 50 size: in a box 100 high the lower left
  // corner puts it at y = 100 - 50 = 50. The fourth image has no descriptor and is not claimed.
  const Case cases[] = {
      {0, true, {{60, 20}, {100, 100}}},
      {1, true, {{10, 70}, {100, 100}}},
      // Not four numbers: at the lower left corner of the element's box.
      {2, true, {{0, 50}, {50, 50}}},
      {3, false, {{0, 0}, {50, 50}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    TSRect rect{{0, 0}, {50, 50}};
    EXPECT_EQ(page->GetLaunchRect(Nth(page->document(), u"img", c.index), &rect), c.claimed);
    // For an element nobody claims, the rectangle is not part of the result.
    if (!c.claimed) continue;
    EXPECT_FLOAT_EQ(rect.origin.x, c.expected.origin.x);
    EXPECT_FLOAT_EQ(rect.origin.y, c.expected.origin.y);
    EXPECT_FLOAT_EQ(rect.size.w, c.expected.size.w);
    EXPECT_FLOAT_EQ(rect.size.h, c.expected.size.h);
  }

  string16 feed_url, guid;
  int source = 0;
  // Only the first image has both a feed and an id, so it alone gives a complete answer.
  ASSERT_TRUE(
      page->GetImageLaunchInfo(Nth(page->document(), u"img", 0), &feed_url, &source, &guid));
  EXPECT_EQ(feed_url, u"jsfeed:abc");
  EXPECT_EQ(source, kContentSourceJavaScript);
  EXPECT_EQ(guid, u"g1");
  // Without an id the element names no item.
  EXPECT_FALSE(
      page->GetImageLaunchInfo(Nth(page->document(), u"img", 1), &feed_url, &source, &guid));
  // A false result can still carry the feed: the URL and source are filled in although no item is
  // named. Callers must not read false as "no feed".
  EXPECT_EQ(feed_url, u"jsfeed:abc") << "the prefix is not doubled";
  EXPECT_EQ(source, kContentSourceJavaScript);
  EXPECT_FALSE(
      page->GetImageLaunchInfo(Nth(page->document(), u"img", 3), &feed_url, &source, &guid));
  // No descriptor belongs to this image, so the source is set back to 0 from the earlier answer.
  EXPECT_EQ(source, 0);
}

TEST(AdjustLaunchIconRect, CoversAtMostAQuarterAtTheLowerLeftCorner) {
  DomDocumentPtr document = DomDocument::ParseHtml(
      "<html><body><img width='100' height='100'><img width='0' height='100'></body></html>",
      kPageUrl, 0);
  struct Case {
    size_t element;
    TSSize button;
    TSRect expected;
  };
  // In the second row 100 by 40 covers 4000 of 10000, or 0.4. Both sides are scaled by the square
  // root of 0.25 / 0.4, about 0.7906, giving 79.057 by 31.623, and y becomes 100 - 31.623 =
  // 68.377. The last row has no area to compare with, so only the position is set: 100 - 50 = 50.
  const Case cases[] = {
      {0, {50, 50}, {{0, 50}, {50, 50}}},                  // exactly a quarter
      {0, {100, 40}, {{0, 68.377f}, {79.057f, 31.623f}}},  // 0.4 of the area
      {1, {50, 50}, {{0, 50}, {50, 50}}},                  // no box: size stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.button.w << "x" << c.button.h);
    // The origin 7, 9 matches no expected value, so the check fails if the function leaves it as
    // it was.
    TSRect rect{{7, 9}, c.button};
    AdjustLaunchIconRect(Nth(document, u"img", c.element), &rect);
    EXPECT_NEAR(rect.origin.x, c.expected.origin.x, 0.01);
    EXPECT_NEAR(rect.origin.y, c.expected.origin.y, 0.01);
    EXPECT_NEAR(rect.size.w, c.expected.size.w, 0.01);
    EXPECT_NEAR(rect.size.h, c.expected.size.h, 0.01);
  }
}

TEST_F(PageHandlerTest, NativeModeAsksTheEngineHandlersInOrder) {
  const std::string html =
      "<html><head></head><body><a href='/photo/1'><img src='t1.jpg' width='100' "
      "height='100'></a><p>text</p></body></html>";
  FakeBrowserPage* page = NewPage(u"https://www.example.org/page", html);
  page->OnPageLoaded();
  // The first handler keeps refusing, so the question must travel on to the second; the log below
  // shows both were asked, in list order.
  second.accepts = true;
  second.image_feed = CreateContentFeed(kContentSourceRss, u"https://www.example.org/rss");
  // The item is tied to the same feed the handler returns; its guid is what the launch information
  // reports.
  second.image_item = std::make_shared<ContentItem>(second.image_feed);
  second.image_item->guid_ = u"item-1";
  log.clear();

  string16 feed_url, guid;
  int source = 0;
  ASSERT_TRUE(
      page->GetImageLaunchInfo(Nth(page->document(), u"img", 0), &feed_url, &source, &guid));
  EXPECT_EQ(log, (std::vector<std::string>{"first.accepts", "second.accepts"}));
  EXPECT_EQ(feed_url, u"https://www.example.org/rss");
  EXPECT_EQ(source, kContentSourceRss);
  EXPECT_EQ(guid, u"item-1");
  // A paragraph is turned down by both handlers, since they accept nothing but img elements.
  EXPECT_FALSE(page->GetImageLaunchInfo(Nth(page->document(), u"p", 0), &feed_url, &source, &guid));

  TSRect rect{{0, 0}, {50, 50}};
  ASSERT_TRUE(page->GetLaunchRect(Nth(page->document(), u"img", 0), &rect));
  EXPECT_FLOAT_EQ(rect.origin.x, 0);
  // The image is 100 high and the button 50, so the lower left corner puts the top at 50.
  EXPECT_FLOAT_EQ(rect.origin.y, 50);

  // The video site's player covers the corner: the button moves right.
  FakeBrowserPage* video =
      NewPage(string16(u"https://www.") + kVideoSiteName + u".com/watch", html);
  video->OnPageLoaded();
  // The previous call wrote its result into rect, so the button's size and origin are set afresh.
  rect = {{0, 0}, {50, 50}};
  ASSERT_TRUE(video->GetLaunchRect(Nth(video->document(), u"img", 0), &rect));
  // Only x differs from the ordinary page, 15 instead of 0; the button stays at the bottom edge.
  EXPECT_FLOAT_EQ(rect.origin.x, 15);
  EXPECT_FLOAT_EQ(rect.origin.y, 50);
}

TEST_F(PageHandlerTest, TrustedPagesCoverAnyUrlScraperPagesTheirPatternWhole) {
  SetScraper("example", kGalleryPattern, "https://scripts.vistrama.com/gallery.js");
  FakeBrowserPage* trusted = NewPage(kTrustedWallUrl);
  FakeBrowserPage* scraped = NewPage(kGalleryUrl);
  FakeBrowserPage* plain = NewPage(u"https://www.example.org/page");
  // The scraped page covers its pattern only after loading has injected the scraper, so all three
  // are loaded before their handlers are taken.
  for (FakeBrowserPage* page : {trusted, scraped, plain}) page->OnPageLoaded();
  JavaScriptPageHandlerPtr trusted_handler = TakeHandler(trusted);
  JavaScriptPageHandlerPtr scraped_handler = TakeHandler(scraped);
  JavaScriptPageHandlerPtr plain_handler = TakeHandler(plain);

  struct Case {
    std::string url;
    bool trusted, scraped, plain;
  };
  // The last two rows test the whole match: "/gallery" lacks the slash the pattern asks for, and
  // the "x" in front leaves text outside the match although the pattern occurs inside the URL. The
  // trusted page covers them all the same.
  const Case cases[] = {
      {"https://anything.example.net/feed", true, false, false},
      {"https://www.example.com/gallery/9", true, true, false},
      {"https://www.example.com/gallery", true, false, false},
      {"xhttps://www.example.com/gallery/9", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(trusted_handler->CoversUrl(c.url), c.trusted);
    EXPECT_EQ(scraped_handler->CoversUrl(c.url), c.scraped);
    EXPECT_EQ(plain_handler->CoversUrl(c.url), c.plain);
  }
}

TEST_F(PageHandlerTest, TheFirstCreatedAnsweringHandlerServesAUrl) {
  const string16 url = u"https://www.example.com/gallery/7";
  SetScraper("example", kGalleryPattern, "https://scripts.vistrama.com/gallery.js");
  // Created first and given an answer for the URL, so it would win if the search did not check
  // coverage before asking.
  FakeBrowserPage* plain = NewPage(u"https://www.example.org/page");  // covers nothing
  FakeBrowserPage* older = NewPage(kTrustedWallUrl);
  FakeBrowserPage* newer = NewPage(kGalleryUrl);
  // Only this page needs loading, because its coverage comes from the injected scraper; the
  // trusted page covers URLs through its own address.
  newer->OnPageLoaded();
  SiteScript plain_script, older_script, newer_script;
  plain_script.feeds[url] = FeedObject(u"plain");
  older_script.feeds[url] = FeedObject(u"older");
  newer_script.feeds[url] = FeedObject(u"newer");
  plain->RegisterObject(u"pageHandler", plain_script.handler);
  older->RegisterObject(u"pageHandler", older_script.handler);
  newer->RegisterObject(u"pageHandler", newer_script.handler);

  VariantPtr feed_object;
  JavaScriptPageHandlerPtr handler;
  ASSERT_TRUE(JavaScriptPageHandler::FindFeedForUrl(url, &feed_object, &handler));
  // Both remaining pages cover the URL and have an answer; the one created earlier is chosen.
  EXPECT_EQ(feed_object, older_script.feeds[url]);
  EXPECT_EQ(handler->pageId(), older->page_id());
  EXPECT_TRUE(plain_script.feedAsks.empty()) << "a page that does not cover the URL is not asked";

  // A "jsfeed:" URI is served the same way, attached at once.
  ContentFeedPtr feed = CreateContentFeedFromUri(u"jsfeed:" + url);
  ASSERT_TRUE(feed);
  // The feed takes its URL from the script object's uri property, not from the URL it was looked
  // up by.
  EXPECT_EQ(feed->GetUrl(), u"older");
  EXPECT_EQ(feed->title_, u"Script feed");

  // The older page goes: the newer one serves.
  handler.reset();
  // The test's own references to the older page's handler, directly and through the feed, have to
  // go first, and draining runs what the feed queued on its way out. Only then does erasing the
  // page end its handler.
  feed.reset();
  pump.Drain();
  // Pages stand in creation order, so index 1 is the older, trusted one.
  pages.erase(pages.begin() + 1);
  ASSERT_TRUE(JavaScriptPageHandler::FindFeedForUrl(url, &feed_object, &handler));
  EXPECT_EQ(feed_object, newer_script.feeds[url]);
  // With the trusted page gone nothing covers "/other": the newer page answers only for its
  // gallery pattern.
  EXPECT_FALSE(JavaScriptPageHandler::FindFeedForUrl(u"https://www.example.com/other", &feed_object,
                                                     &handler));
}

// Script feeds and property groups whose URL no live page covers.
class LoadedPageTest : public PageHandlerTest, public sigslot::has_slots<> {
 public:
  void OnUpdated(const ContentFeedPtr&) { ++updates; }

 protected:
  // Belongs to the derived fixture, so it is destroyed before the base destructor clears the
  // pages. A test that wants to see what a closing page does to the loader has to clear pages
  // itself.
  FakeLoader loader;
  int updates = 0;
};

TEST_F(LoadedPageTest, AFeedWaitsForTheLoadedPagesScriptAndKeepsThatPage) {
  const string16 url = u"https://www.example.org/feed";
  ContentFeedPtr feed = CreateContentFeedFromUri(u"jsfeed:" + url);
  feed->feedUpdated_.connect(this, &LoadedPageTest::OnUpdated);
  // Creating the feed is enough to ask for the page; no range has to be requested first.
  ASSERT_EQ(loader.urls, (std::vector<string16>{url}));
  feed->LoadRange({0, 10});

  // The page loads before its script registers: the request waits.
  FakeBrowserPage* page = NewPage(url);
  // Noted as a number now, to compare with what the loader is told to release at the end.
  const int page_id = page->page_id();
  // Hands the loaded page over, which moves its handler to the waiting feed; the feed now keeps it
  // alive.
  loader.readies[0](page);
  EXPECT_EQ(page->DetachPageHandler(), nullptr) << "the page gave up its handler";

  SiteScript script;
  std::vector<VariantList> load_requests;
  auto feed_object = InMemoryVariant::Object();
  feed_object->SetProperty(u"title", Str(u"Loaded"));
  feed_object->SetProperty(
      u"loadRange", InMemoryVariant::MakeFunction([&](const VariantPtr&, const VariantList& a) {
        load_requests.push_back(a);
        return VariantPtr();
      }));
  script.feeds[url] = feed_object;
  // Registration is what completes the waiting feed: the handler asks the script for the URL, and
  // the feed attaches to the object it returns.
  page->RegisterObject(u"pageHandler", script.handler);
  EXPECT_EQ(feed->title_, u"Loaded");
  EXPECT_EQ(load_requests.size(), 1u) << "the range asked for before is sent";
  // Attaching brought a title but no items or bounds, so no update is announced.
  EXPECT_EQ(updates, 0);

  // The feed keeps the page's handler, and with it the host's load.
  EXPECT_TRUE(loader.released.empty());
  // The feed holds the last reference to the handler, but "dispose" still has to run on the main
  // queue, so the load is released only after draining.
  feed.reset();
  pump.Drain();  // "dispose" runs, then the handler goes
  EXPECT_EQ(loader.released, (std::vector<int>{page_id}));
}

TEST_F(LoadedPageTest, RequestsEndWithNullWhenTheLoadedPageGoesFirst) {
  const string16 url = u"https://www.example.org/feed";
  ContentFeedPtr feed = CreateContentFeedFromUri(u"jsfeed:" + url);
  feed->feedUpdated_.connect(this, &LoadedPageTest::OnUpdated);
  auto group = std::make_unique<JavaScriptPropertyGroup>(u"https://www.example.org/group", nullptr);
  int finished = 0;
  // Starts true, so the false expected later can only come from a callback that received null.
  bool got_result = true;
  auto invoke = [&] {
    group->InvokeMethod(new MethodInvocation(u"share", {}, {}, [&](MethodResult* result) {
      ++finished;
      got_result = result != nullptr;
    }));
  };
  invoke();
  // One load for the feed and one for the group, each for its own URL.
  ASSERT_EQ(loader.urls.size(), 2u);
  EXPECT_EQ(finished, 0);

  // Both pages load; neither script ever registers, and the pages close.
  for (auto& ready : loader.readies) ready(NewPage(u"https://www.example.org/loaded"));
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(updates, 0);
  // Destroying the pages ends the waiting: the feed gives one update and the pending invocation
  // ends with null, instead of both hanging.
  pages.clear();
  EXPECT_TRUE(loader.released.empty()) << "a page being destroyed takes its load with it";
  EXPECT_EQ(updates, 1) << "the feed finished without script";
  // Equal ends mean there is nothing left to load, which is how a feed shows that it is complete.
  EXPECT_EQ(feed->bounds().end, feed->loadedRange().end);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(got_result);

  // Nothing will answer now: later invocations finish at once, no new load.
  invoke();
  // The group remembers that its page is gone, so the callback runs within the call and the loader
  // is not asked a third time.
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(loader.urls.size(), 2u);
}

TEST_F(LoadedPageTest, ARefusedLoadFinishesTheFeedWithoutScript) {
  // Set before the feed is created, since creation already asks for the load.
  loader.refuse = true;
  ContentFeedPtr feed = CreateContentFeedFromUri(u"jsfeed:https://www.example.org/feed");
  EXPECT_EQ(feed->bounds().end, feed->loadedRange().end);
  feed->LoadRange({0, 10});
  // The bounds end where the loaded range ends, so the request for 0 to 10 is cut to nothing.
  EXPECT_EQ(feed->requestedRange().end, 0) << "nothing more is asked";
}

// A script object whose "setPropertyGroup" keeps the face it is given in
// *face.
VariantPtr FaceReceiver(VariantPtr* face) {
  // The function writes through the given pointer whenever it is called, so the variable behind it
  // must outlive the object.
  auto object = InMemoryVariant::Object();
  object->SetProperty(u"setPropertyGroup", InMemoryVariant::MakeFunction(
                                               [face](const VariantPtr&, const VariantList& a) {
                                                 *face = a.at(0);
                                                 return VariantPtr();
                                               }));
  return object;
}

TEST_F(LoadedPageTest, APropertyGroupFindsItsHandlerThroughAPageThatIsThere) {
  const string16 url = u"https://www.vistrama.com/group";
  FakeBrowserPage* page = NewPage(kTrustedWallUrl);
  SiteScript script;
  VariantPtr face;
  VariantPtr group_handler = FaceReceiver(&face);
  script.groups[url] = group_handler;
  page->RegisterObject(u"pageHandler", script.handler);

  JavaScriptPropertyGroup group(url, nullptr);
  group.Set(u"k", u"v", PropertyGroup::kChangeExternal);
  // The trusted page covers any URL, so the group is served by a page already open and no load is
  // needed.
  EXPECT_TRUE(loader.urls.empty());
  EXPECT_EQ(group.wrapper()->handlerObject(), group_handler);
  EXPECT_EQ(group.wrapper()->pageId(), page->page_id());
  // The script's group handler was given the face through "setPropertyGroup", so script and engine
  // can now reach the same properties.
  EXPECT_TRUE(face);
}

// A page script may choose change mode 0 (which feeds act on for the user's
// account, favourites for one) only on the vendor's own pages.
TEST_F(PageHandlerTest, OnlyTrustedPageScriptsMakeExternalChanges) {
  struct Case {
    const char16* url;
    PropertyGroup::ChangeMode expected;
    int favouritesAdded;
  };
  // The middle row has the vendor's host but plain http, and is treated like any other site: trust
  // needs both the host and https.
  const Case cases[] = {
      {u"https://www.example.org/page", PropertyGroup::kChangeInternal, 0},
      {u"http://www.vistrama.com/page", PropertyGroup::kChangeInternal, 0},
      {kTrustedWallUrl, PropertyGroup::kChangeExternal, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.url == kTrustedWallUrl ? "trusted" : "untrusted"));
    FakeBrowserPage* page = NewPage(c.url);
    SiteScript script;
    VariantPtr face;
    VariantPtr feed_object = FaceReceiver(&face);
    script.feeds[u""] = feed_object;
    page->RegisterObject(u"pageHandler", script.handler);
    ContentFeedPtr feed = TakeHandler(page)->GetFeed(page);
    ASSERT_TRUE(feed);
    ASSERT_TRUE(face);
    FavoritesDelegate account;
    feed->uiDelegate_ = &account;
    // Created after the script has attached, so the single change counted below is the one the
    // script makes.
    ChangeRecorder recorder(feed.get());
    // The script asks for mode 0 in every row; what differs is only the page it runs on. An
    // untrusted page's request is carried out as an internal change, which leaves the account's
    // favourites alone.
    face->GetProperty(u"setProperty")
        ->Call(face,
               Variant::CreateArray({Str(u"com.vistrama.feed.favoritefeed"), Str(u"true"), Int(0)}),
               page);
    ASSERT_EQ(recorder.changes().size(), 1u);
    EXPECT_EQ(recorder.changes()[0].mode, c.expected);
    EXPECT_EQ(account.added, c.favouritesAdded);
    // The feed holds a plain pointer to account, which is destroyed before the feed at the end of
    // this pass.
    feed->uiDelegate_ = nullptr;
  }
}

}  // namespace
}  // namespace tesselo
