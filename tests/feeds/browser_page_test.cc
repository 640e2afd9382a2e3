/*
 * Checks how pages are registered, found and notified, and what they own. A page enters the
 * registry when it is constructed and leaves it when destroyed, and the lookups by id and by
 * address hand out plain pointers that are good only for that time. Feeds and handler contexts
 * hang on the page: closing it drops the feeds, destroying it destroys the contexts.
 */
#include "core/feeds/browser_page.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_feed_factory.h"
#include "feeds/fake_browser_page.h"

namespace tesselo {
namespace {

TEST(BrowserPageTest, IdsRiseAndTheRegistryFollowsLifetimes) {
  auto first = std::make_unique<FakeBrowserPage>(u"https://a.example/");
  auto second = std::make_unique<FakeBrowserPage>(u"https://b.example/");
  const int first_id = first->page_id();
  EXPECT_EQ(second->page_id(), first_id + 1);
  EXPECT_EQ(BrowserPage::FindById(first_id), first.get());
  EXPECT_EQ(BrowserPage::FindByUrl(u"https://b.example/"), second.get());
  // Exact match only.
  EXPECT_EQ(BrowserPage::FindByUrl(u"https://B.example/"), nullptr);

  // The address is used again below, but the new page must get a higher id, so an old id can never
  // find the wrong page.
  first.reset();
  EXPECT_EQ(BrowserPage::FindById(first_id), nullptr);
  FakeBrowserPage third(u"https://a.example/");
  EXPECT_GT(third.page_id(), second->page_id()) << "ids are never reused";
}

TEST(BrowserPageTest, FindByUrlGivesTheFirstBrowserPageInIdOrder) {
  // Created first, so it has the lowest id and would win if the search did not leave out pages of
  // other kinds.
  InMemoryScriptPage script_only(u"https://same.example/");
  FakeBrowserPage older(u"https://same.example/");
  FakeBrowserPage newer(u"https://same.example/");
  EXPECT_EQ(BrowserPage::FindByUrl(u"https://same.example/"), &older);
  EXPECT_EQ(BrowserPage::FindById(script_only.page_id()), nullptr) << "not a browser page";
}

TEST(BrowserPageTest, LaunchableChangesAreToldWhenChangedOrAlwaysAsked) {
  FakeBrowserPage page(u"https://a.example/");
  // The value goes from false to true here, which makes one notice; repeating it makes none unless
  // the second argument insists.
  page.SetLaunchable(true, false);
  page.SetLaunchable(true, false);
  EXPECT_EQ(page.launchable_changes(), 1) << "an unchanged value is not told";
  page.SetLaunchable(true, true);
  EXPECT_EQ(page.launchable_changes(), 2) << "notify_always tells anyway";
  page.SetLaunchable(false, false);
  EXPECT_EQ(page.launchable_changes(), 3);
  EXPECT_FALSE(page.launchable());
}

TEST(BrowserPageTest, FeedsAreKeptOnceAndFoundIgnoringCase) {
  FakeBrowserPage page(u"https://a.example/");
  ContentFeedPtr feed = CreateContentFeed(kContentSourceRss, u"https://a.example/Feed.xml");
  page.AddFeed(feed);
  page.AddFeed(feed);
  // A null feed is ignored, so the list still holds one entry after three calls.
  page.AddFeed(nullptr);
  EXPECT_EQ(page.feeds().size(), 1u);
  EXPECT_EQ(page.FindFeed(u"HTTPS://A.EXAMPLE/feed.xml"), feed);
  EXPECT_EQ(page.FindFeed(u"https://a.example/other.xml"), nullptr);

  page.OnPageClosed();
  EXPECT_TRUE(page.feeds().empty());
}

// Counts its destruction in an integer that belongs to the test and outlives it.
struct CountingContext : WebPageHandler::Context {
  explicit CountingContext(int* destroyed) : destroyed(destroyed) {}
  ~CountingContext() override { ++*destroyed; }
  int* destroyed;
};

TEST(BrowserPageTest, ThePageOwnsItsHandlerContexts) {
  int destroyed = 0;
  WebPageHandler handler;
  {
    FakeBrowserPage page(u"https://a.example/");
    EXPECT_EQ(handler.GetContext(&page), nullptr);
    auto context = std::make_unique<CountingContext>(&destroyed);
    // Kept for the comparison only, as the move below leaves the smart pointer empty.
    WebPageHandler::Context* raw = context.get();
    page.SetHandlerContext(&handler, std::move(context));
    EXPECT_EQ(handler.GetContext(&page), raw);
    EXPECT_EQ(handler.GetContext(nullptr), nullptr);
  }
  // The handler is still alive here, so the one destruction came from the page going out of scope.
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace tesselo
