/*
 * Checks how the host object lends the browser's page loading to script feeds, and when its
 * platform start-up hook runs. With a loader set, the Plugin singleton is the PageLoader; a script
 * feed that no open page serves asks it for a page, waits for the page's handler, and gives the
 * page back when the feed ends. The loader and the hook are state of the process-wide singleton,
 * so each test must leave them cleared.
 */
#include "host/gecko/plugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_feed_factory.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/in_memory_variant.h"
#include "foundation/main_queue_pump.h"
#include "host/gecko/in_memory_page_script.h"
#include "host/gecko/web_page.h"

namespace tesselo {
namespace {

constexpr char16 kFeedUrl[] = u"https://www.example.org/feed";

// The browser side's loader, driven by the test; gone with the test.
class BrowserLoaderFixture : public testing::Test {
 protected:
  // The loader is a pair: one function starts a load and keeps its callback for the test to run,
  // the other notes the ids of released pages. Both capture the fixture.
  BrowserLoaderFixture() {
    Plugin::Instance()->SetBrowserLoader(
        {[this](const string16& url, PageLoader::PageCallback ready) {
           // Returning false means that no load was started; the callback is dropped and the URL
           // is not noted.
           if (refuse) return false;
           urls.push_back(url);
           readies.push_back(std::move(ready));
           return true;
         },
         [this](int page_id) { released.push_back(page_id); }});
  }
  // Clears the loader, as the singleton would otherwise keep functions that point into a destroyed
  // fixture.
  ~BrowserLoaderFixture() override { Plugin::Instance()->SetBrowserLoader({}); }

  MainQueuePump pump;
  bool refuse = false;
  std::vector<string16> urls;
  std::vector<PageLoader::PageCallback> readies;
  std::vector<int> released;
};

// A site script whose page handler answers kFeedUrl with a feed titled
// "Loaded".
VariantPtr SiteScriptHandler() {
  auto feed = InMemoryVariant::Object();
  feed->SetProperty(u"title", Variant::CreateString(u"Loaded"));
  auto handler = InMemoryVariant::Object();
  handler->SetProperty(
      u"feedForUrl",
      InMemoryVariant::MakeFunction([feed](const VariantPtr&, const VariantList& args) {
        // Any other URL is answered with false, not with a feed. at(0) throws if the function is
        // called without an argument.
        return args.at(0)->GetString() == kFeedUrl ? VariantPtr(feed)
                                                   : VariantPtr(InMemoryVariant::Bool(false));
      }));
  return handler;
}

TEST_F(BrowserLoaderFixture, IsThePageLoaderOnlyWhileTheBrowserGivesOne) {
  EXPECT_EQ(PageLoader::Get(), Plugin::Instance());
  // Without a loader there is no page loader at all, so Get gives null and not a Plugin that would
  // refuse.
  Plugin::Instance()->SetBrowserLoader({});
  EXPECT_EQ(PageLoader::Get(), nullptr);
}

TEST_F(BrowserLoaderFixture, AScriptFeedNoPageServesIsLoadedThroughTheBrowser) {
  // Creating the feed already starts the load, and the loader is given the address without its
  // "jsfeed:" prefix.
  ContentFeedPtr feed = CreateContentFeedFromUri(string16(u"jsfeed:") + kFeedUrl);
  ASSERT_EQ(urls, std::vector<string16>{kFeedUrl});

  auto page = std::make_unique<WebPage>(kFeedUrl, nullptr, nullptr);
  // The browser hands its loaded page over with the document.
  page->SetDocument(DomDocument::ParseHtml("<html><head></head><body></body></html>", kFeedUrl, 0));
  InstallInMemoryPageScript(page.get());
  const int page_id = page->page_id();
  // The page is handed over before its script has registered a handler. The feed has to wait, and
  // gets its title only when the next line registers one.
  readies[0](page.get());
  page->RegisterObject(u"pageHandler", SiteScriptHandler());
  EXPECT_EQ(feed->title_, u"Loaded");

  // The feed kept the loaded page's handler; with the feed the load goes.
  EXPECT_TRUE(released.empty());
  feed.reset();
  // The queue is run before the check, so a release posted to it by the feed's end is seen too.
  pump.Drain();
  EXPECT_EQ(released, std::vector<int>{page_id});
}

TEST_F(BrowserLoaderFixture, ARefusedLoadFinishesTheFeedWithoutScript) {
  refuse = true;
  ContentFeedPtr feed = CreateContentFeedFromUri(string16(u"jsfeed:") + kFeedUrl);
  // Equal ends mean that nothing is left to load: a refusal finishes the feed at once instead of
  // leaving it waiting for a page.
  EXPECT_EQ(feed->bounds().end, feed->loadedRange().end);
  EXPECT_TRUE(urls.empty());
}

}  // namespace
}  // namespace tesselo

namespace tesselo {
namespace {

// Globals, because the hook is a plain function and cannot capture anything from the test.
int g_plugin_startup_runs = 0;
Plugin* g_plugin_startup_seen = nullptr;
Plugin* g_plugin_startup_inner = nullptr;

void PluginStartupProbe(Plugin* plugin) {
  ++g_plugin_startup_runs;
  g_plugin_startup_seen = plugin;
  // What the start-up calls may ask for the host object again.
  g_plugin_startup_inner = Plugin::Instance();
}

TEST(PluginPlatformStartupTest, RunsOnceWithTheHostObjectAtTheNextInstance) {
  g_plugin_startup_runs = 0;
  // Setting the hook does not run it; the next Instance call does, even if the singleton was
  // already created by an earlier test.
  Plugin::SetPlatformStartup(&PluginStartupProbe);
  EXPECT_EQ(g_plugin_startup_runs, 0);
  Plugin* plugin = Plugin::Instance();
  EXPECT_EQ(g_plugin_startup_runs, 1);
  EXPECT_EQ(g_plugin_startup_seen, plugin);
  // The hook's own Instance call got the same object, and the count of 1 shows that it did not
  // start the hook again.
  EXPECT_EQ(g_plugin_startup_inner, plugin);
  EXPECT_EQ(Plugin::Instance(), plugin);
  EXPECT_EQ(g_plugin_startup_runs, 1);
  // Cleared so that no later test runs the probe.
  Plugin::SetPlatformStartup(nullptr);
  Plugin::Instance();
  EXPECT_EQ(g_plugin_startup_runs, 1);
}

}  // namespace
}  // namespace tesselo
