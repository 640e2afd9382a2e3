// The layout manager on a real wall controller: expansion, switching and
// its refusals, fetching and caching, merging, applying to the screen,
// items, feeds, monitoring, errors and the deferred document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channels/layout_manager_fixture.h"
#include "core/channels/layout_action.h"
#include "core/feeds/content_feed_factory.h"
#include "core/ui/screen/feed_controller.h"
#include "support/stepped_timers.h"

namespace tesselo {
namespace testing_support {
namespace {

using Response = LoopbackHttpServer::Response;

// The tests tell feeds apart by URL, pointer or layout reference and never by this item. The
// channel title R differs from the row title Chosen that OpeningFeeds expects on a shown feed, so
// a title taken from the document would be noticed.
constexpr char kOneItemRss[] =
    "<?xml version='1.0'?><rss version='2.0'><channel><title>R</title>"
    "<item><title>one</title><guid>g1</guid></item></channel></rss>";

// Prefixes the server's URL with the feed scheme, the form in which actions and OpenFeed receive a
// feed. The feed that ends up shown reports its URL without the prefix, so expectations compare
// against server_.Url alone.
std::string Feed(const LayoutServer& server, const std::string& path) {
  return "feed:" + Narrow(server.Url(path));
}

// A layout that dresses every part of the screen it can: wall rows 2, two
// filter items, the "Shopping" search box, search text, the heads-up button,
// two lower-bar buttons, a list whose default row has its own wall and feed,
// and its own action (another feed).
std::string FullLayout(const LayoutServer& server) {
  // The values are chosen so that an expectation can tell which part acted last: the layout's wall
  // has 2 rows and the default row's has 4, and the two actions open different feed paths. A test
  // that lets the actions run has to serve both /rss/layout and /rss/item.
  return "<c:state><c:prevItem>7</c:prevItem></c:state>"
         "<c:background><c:image url='http://127.0.0.1/bg.png'/></c:background>"
         "<c:wall rows='2' maxTilt='10' viscosity='0.5' enableZoom='false'/>"
         "<c:filter><c:filterItem filter='a'><c:text title='A'/></c:filterItem>"
         "<c:filterItem filter='b'><c:text title='B'/></c:filterItem></c:filter>"
         "<c:searchbox><c:text title='Shop here'/><c:icon reg='uiparts:none'/>"
         "<c:action layout='" +
         Narrow(server.Url("/shop-layout-search?q={searchTerms}")) +
         "'/></c:searchbox>"
         "<c:searchtext><c:text title='hello'/></c:searchtext>"
         "<c:buttons location='ll'><c:button id='ll1'><c:text title='LL'/></c:button></c:buttons>"
         "<c:buttons location='ln'>"
         "<c:button id='n0'><c:text title='N0'/><c:display position='0'/></c:button>"
         "<c:button id='n1'><c:text title='N1'/><c:display position='1'/></c:button></c:buttons>"
         "<c:action feed='" +
         Feed(server, "/rss/layout") +
         "'/>"
         "<c:list><c:header><c:text title='3'/></c:header><c:subheader id='sub'>"
         "<c:item id='i0' channel='c0' default=''><c:text title='First'/><c:wall rows='4'/>"
         "<c:action feed='" +
         Feed(server, "/rss/item") +
         "'/></c:item>"
         "<c:item id='i1' channel='c1'><c:text title='Second'/></c:item>"
         "<c:item id='i2' channel='c2'><c:text title='Link'/>"
         "<c:action url='http://127.0.0.1/page'/></c:item>"
         "</c:subheader></c:list>";
}

// Runs the same expansion twice, first with no layout current and then with one, since the state
// variables have a value only in the second case.
TEST_F(LayoutManagerTest, ExpandParamsFillsSetVariablesAndLeavesOthersLiteral) {
  // The space in the search text shows that a filled-in value is percent-encoded: "a b" arrives in
  // the URI as a%20b.
  controller_->GetSearchLayer()->SetSearchText(u"a b");
  const LayoutBase::Params expanded =
      manager_->ExpandParams({u"Discover", u"http://h/l?q={searchTerms}&p={layout:vs:prevItem}"});
  EXPECT_EQ(expanded.name, u"Discover");
  // No layout is current yet, so {layout:vs:prevItem} has no value and stays in the URI as written
  // instead of becoming empty.
  EXPECT_EQ(Narrow(expanded.uri), "http://h/l?q=a%20b&p={layout:vs:prevItem}");
  // Empty strings come back unchanged.
  EXPECT_EQ(manager_->ExpandParams({u"", u"http://h/{searchTerms}"}).uri,
            u"http://h/{searchTerms}");

  // With a layout current its state fills the state variables, and the
  // layout type is the name.
  server_.PutLayout("/discover", "<c:state><c:prevItem>7</c:prevItem></c:state>");
  ASSERT_TRUE(Open(u"Discover", server_.Url("/discover")));
  ASSERT_NE(manager_->GetCurrentLayout(), nullptr);
  // prevItem is 7 in the state of the layout just opened and the layout was opened as Discover, so
  // x?p={layout:vs:prevItem}&t={vsLayoutType} becomes x?p=7&t=Discover.
  EXPECT_EQ(
      Narrow(
          manager_->ExpandParams({u"Discover", u"x?p={layout:vs:prevItem}&t={vsLayoutType}"}).uri),
      "x?p=7&t=Discover");
}

// A refused switch has to leave the params, the wall and the network alone. One accepted layout is
// opened first so that there is something a refusal could disturb.
TEST_F(LayoutManagerTest, SwitchingRefusesWithoutChangingAnything) {
  server_.PutLayout("/discover", "<c:wall rows='2'/>");
  ASSERT_TRUE(Open(u"Discover", server_.Url("/discover")));
  ASSERT_EQ(server_.Hits("/discover"), 1);
  struct Case {
    const char* what;
    const char16* name;
    string16 uri;
  };
  // Each row breaks one condition and keeps the rest plausible. The /shop rows use a path that has
  // no layout yet, so a switch that got through would show up as a request or as changed params.
  const std::vector<Case> cases = {
      {"empty name", u"", server_.Url("/shop")},
      {"empty uri", u"Shopping", u""},
      {"same params again", u"Discover", server_.Url("/discover")},
      {"untrusted uri", u"Shopping", u"http://example.org/shop"},
      {"plain http to another host", u"Shopping", u"http://10.0.0.1/shop"},
      {"no sidebar section", u"Unknown", server_.Url("/shop")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    manager_->OpenLayout({c.name, c.uri});
    // Checked straight after OpenLayout with no settling in between, because a refusal is decided
    // before a request is made. The loop relies on this too: each case starts from the state the
    // previous one left untouched.
    EXPECT_FALSE(manager_->HasPendingRequest());
    EXPECT_EQ(manager_->GetCurrentParams().name, u"Discover");
    EXPECT_EQ(manager_->GetCurrentParams().uri, server_.Url("/discover"));
  }
  // The single request is the first fetch of /discover. Counting over the whole server also covers
  // paths that no case names.
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(wall()->layout_rows(), 2);

  // The section name is matched ignoring case; "localhost" passes the
  // switch's check (the local machine is admitted there).
  server_.PutLayout("/shop", "<c:wall rows='3'/>");
  // The name is given in lower case and the host as localhost, so this one open passes both the
  // section lookup and the host check.
  ASSERT_TRUE(Open(u"shopping", server_.LocalhostUrl("/shop")));
  EXPECT_EQ(wall()->layout_rows(), 3);

  // "Local" is handed to the sidebar controller, whatever its URI.
  manager_->OpenLayout({u"Local", u"local:places"});
  // The recorded call carries the name and the URI unchanged, which shows that the manager passes
  // both on and doesn't fetch local:places itself.
  EXPECT_EQ(channels_.localCalls,
            std::vector<std::string>({"BuildLocalLayout Local local:places"}));
  EXPECT_EQ(status()->display(), StatusPanel::kDisplaySearchLoading);
  EXPECT_EQ(Narrow(status()->message()), "Loading local folders...");
}

// Switches back and forth between two names and reads the server's hit counts. The row counts 2
// and 4 differ so that the wall shows which layout was applied last.
TEST_F(LayoutManagerTest, PlacesIsFetchedEveryTimeOtherNamesComeFromTheCache) {
  server_.PutLayout("/places", "<c:wall rows='2'/>");
  server_.PutLayout("/discover", "<c:wall rows='4'/>");
  ASSERT_TRUE(Open(u"Places", server_.Url("/places")));
  ASSERT_TRUE(Open(u"Discover", server_.Url("/discover")));
  EXPECT_EQ(wall()->layout_rows(), 4);
  ASSERT_TRUE(Open(u"Places", server_.Url("/places")));
  EXPECT_EQ(wall()->layout_rows(), 2);
  // Two opens of Places give two hits even though the URI is the same, so a layout already held
  // under that name doesn't save the request.
  EXPECT_EQ(server_.Hits("/places"), 2);
  // Back to Discover: applied from the cache, nothing fetched.
  manager_->OpenLayout({u"Discover", server_.Url("/discover")});
  // No settling happened since OpenLayout, so a cached layout is applied within the call itself.
  // The hit count for /discover stays at 1.
  EXPECT_FALSE(manager_->HasPendingRequest());
  EXPECT_EQ(server_.Hits("/discover"), 1);
  EXPECT_EQ(wall()->layout_rows(), 4);
  EXPECT_TRUE(manager_->IsCurrentLayout(u"Discover"));
  // This comparison is case-sensitive, unlike the section lookup during a switch, which accepts
  // "shopping" for Shopping.
  EXPECT_FALSE(manager_->IsCurrentLayout(u"discover"));
}

// Two things are checked apart from each other: the description the manager keeps, which combines
// both documents, and the screen, which shows what the second document said.
TEST_F(LayoutManagerTest, ALayoutOfTheSameNameMergesIntoTheCacheAndIsAppliedFresh) {
  server_.PutLayout(
      "/discover",
      "<c:state><c:prevItem>1</c:prevItem></c:state><c:wall rows='2'/>"
      "<c:filter><c:filterItem filter='a'><c:text title='A'/></c:filterItem>"
      "</c:filter><c:searchtext><c:text title='old'/></c:searchtext>"
      "<c:buttons location='ll'><c:button><c:text title='L'/></c:button></c:buttons>"
      "<c:buttons location='xx'><c:button><c:text title='X'/></c:button></c:buttons>");
  // The second document gives just a wall and an empty "ll" group. Whatever else the merged layout
  // still holds must therefore have come from the first document.
  server_.PutLayout("/discover2", "<c:wall rows='4'/><c:buttons location='ll'></c:buttons>");
  ASSERT_TRUE(Open(u"Discover", server_.Url("/discover")));
  manager_->OpenLayoutUrl(u"layout:" + server_.Url("/discover2"), true);
  ASSERT_TRUE(Settle());
  const Layout* merged = manager_->GetCurrentLayout();
  ASSERT_NE(merged, nullptr);
  // The merged layout takes the newer URI, and without the layout: prefix that was passed to
  // OpenLayoutUrl.
  EXPECT_EQ(merged->params.uri, server_.Url("/discover2"));
  EXPECT_EQ(merged->wall.rows, 4);
  EXPECT_EQ(merged->state.prevItem, u"1");     // the newer one has no state
  ASSERT_EQ(merged->filter.items.size(), 1u);  // not merged
  EXPECT_EQ(merged->searchtext.text.title, u"old");
  ASSERT_NE(merged->FindButtons(u"ll"), nullptr);
  EXPECT_TRUE(merged->FindButtons(u"ll")->buttons.empty());  // replaced by the empty group
  // Groups merge by location: the newer document doesn't mention "xx", so that group keeps its one
  // button, while "ll" was given and is replaced as a whole.
  ASSERT_NE(merged->FindButtons(u"xx"), nullptr);
  EXPECT_EQ(merged->FindButtons(u"xx")->buttons.size(), 1u);
  // The fresh layout was applied: its rows, and its empty "ll" group cleared
  // the heads-up button.
  EXPECT_EQ(wall()->layout_rows(), 4);
  EXPECT_FALSE(layout_button()->up_part().bitmap);
}

// Follows one full layout through being applied, having its lower-bar buttons replaced twice, and
// being cleared. The steps build on each other, so their order can't be changed.
TEST_F(LayoutManagerTest, ApplyingDressesTheScreenInOrder) {
  server_.Put("/rss/layout", Response::Text(200, kOneItemRss));
  server_.Put("/rss/item", Response::Text(200, kOneItemRss));
  server_.PutLayout("/shop", FullLayout(server_));
  SearchProvider* shopping = registry_.FindProvider(u"Shopping");
  ASSERT_NE(shopping, nullptr);
  // Has to be in place before the layout is opened, because the search box changes this provider
  // while the layout is being applied.
  manager_->SetSearchProviders({{u"Shopping", shopping}});
  ASSERT_TRUE(Open(u"Shopping", server_.Url("/shop")));

  // The wall of the default row replaced the layout's (applied before it):
  // its rows, and the preferences' tilt, viscosity and zoom again.
  EXPECT_EQ(wall()->layout_rows(), 4);
  // The layout asked for a tilt of 10, a viscosity of 0.5 and no zoom, but the row's wall gives
  // rows only. What it leaves out comes from the preferences and not from the wall applied before
  // it.
  EXPECT_FLOAT_EQ(wall()->max_tilt(), WallLayer::kDefaultTilt);
  EXPECT_FLOAT_EQ(wall()->viscosity(), 1.0f);
  EXPECT_TRUE(wall()->zoom_enabled());
  EXPECT_EQ(FilterItemCount(), 2u);
  EXPECT_EQ(shopping->name(), u"Shop here");
  // {searchTerms} stays literal in the provider's URL, because it is filled in when a search is
  // made and not when the layout is applied.
  EXPECT_EQ(shopping->GetUrl(), server_.Url("/shop-layout-search?q={searchTerms}"));
  EXPECT_EQ(search_menu()->GetSelectedProvider(), shopping);
  EXPECT_EQ(controller_->GetSearchLayer()->GetSearchText(), u"hello");
  EXPECT_TRUE(layout_button()->up_part().bitmap);
  EXPECT_FALSE(layout_button()->IsHidden());
  EXPECT_EQ(lower()->layout_button_count(), 2u);
  SidebarMenu* sidebar = controller_->GetSidebarMenu();
  ASSERT_EQ(sidebar->current_index(), 2u);  // after the fixed header
  EXPECT_FALSE(sidebar->GetSection(2)->IsEmpty());
  // The layout's action ran, then the default row's: its feed is shown.
  const ContentFeedPtr& feed = controller_->GetFeedController()->GetFeed();
  ASSERT_NE(feed, nullptr);
  // Both feeds are served, so finding /rss/item here and not /rss/layout shows the order of the
  // two actions.
  EXPECT_EQ(Narrow(feed->GetUrl()), Narrow(server_.Url("/rss/item")));
  EXPECT_EQ(manager_->channel(), u"c0");
  EXPECT_TRUE(MenuSelections().empty());  // the default row is quiet

  // One lower-bar button: both old ones go, one is made.
  server_.PutLayout("/shop2",
                    "<c:buttons location='ln'><c:button><c:text title='Z'/>"
                    "<c:display position='0'/></c:button></c:buttons>");
  manager_->OpenLayoutUrl(server_.Url("/shop2"), false);
  ASSERT_TRUE(Settle());
  // One and not three: a group for a location replaces the buttons there and doesn't add to them.
  EXPECT_EQ(lower()->layout_button_count(), 1u);
  // Positions must run 0, 1, 2 ...: one out of that sequence gets no button.
  server_.PutLayout("/shop3",
                    "<c:buttons location='ln'><c:button><c:text title='Z'/>"
                    "<c:display position='0'/></c:button>"
                    "<c:button><c:text title='skipped'/><c:display position='5'/></c:button>"
                    "</c:buttons>");
  manager_->OpenLayoutUrl(server_.Url("/shop3"), false);
  ASSERT_TRUE(Settle());
  // The button at position 0 is made. The next one would have to be at position 1, so the one at 5
  // is passed over.
  EXPECT_EQ(lower()->layout_button_count(), 1u);

  // Clearing puts the screen back; the cache stays.
  manager_->ClearLayout();
  EXPECT_EQ(manager_->GetCurrentLayout(), nullptr);
  EXPECT_EQ(wall()->layout_rows(), 0);
  EXPECT_EQ(lower()->layout_button_count(), 0u);
  EXPECT_FALSE(layout_button()->up_part().bitmap);
  EXPECT_EQ(FilterItemCount(), 0u);
  EXPECT_EQ(shopping->name(), u"Shopping");
  // The provider gets back both its own name and its own URL, /shop-search in place of the
  // layout's /shop-layout-search. The pointer found at the start stays valid throughout, since the
  // provider is changed in place.
  EXPECT_EQ(shopping->GetUrl(), server_.Url("/shop-search?q={searchTerms}"));
  EXPECT_NE(search_menu()->GetSelectedProvider(), shopping);
  EXPECT_TRUE(manager_->channel().empty());
}

// Restoring a layout from history must bring back its look without repeating what opening it did,
// so neither the default row nor an action may run.
TEST_F(LayoutManagerTest, RestoringAppliesWithoutTheDefaultItem) {
  server_.Put("/rss/item", Response::Text(200, kOneItemRss));
  server_.Put("/rss/layout", Response::Text(200, kOneItemRss));
  server_.PutLayout("/shop", FullLayout(server_));
  ASSERT_TRUE(Open(u"Shopping", server_.Url("/shop")));
  // The copy is taken while Shopping is current and held by shared_ptr, so it lasts through the
  // switch to Discover that follows.
  const std::shared_ptr<const Layout> kept =
      manager_->CopyLayoutForHistory(*manager_->GetCurrentLayout());
  server_.PutLayout("/discover", "<c:wall rows='3'/>");
  ASSERT_TRUE(Open(u"Discover", server_.Url("/discover")));
  // Opening the layouts may leave a feed shown. Clearing it here means that a feed found after the
  // restore could only have come from the restore.
  controller_->GetFeedController()->ClearFeed();

  manager_->RestoreLayout(*kept);
  EXPECT_TRUE(manager_->IsCurrentLayout(u"Shopping"));
  EXPECT_EQ(wall()->layout_rows(), 2);  // the layout's, not the default row's
  EXPECT_TRUE(manager_->channel().empty());
  EXPECT_EQ(controller_->GetFeedController()->GetFeed(), nullptr);  // no action
  EXPECT_EQ(lower()->layout_button_count(), 2u);
}

// Walks through the three sources of a row's wall and filter: the row itself, then the layout,
// then the defaults. The layout's wall has 2 rows and the first row's has 4, and the filters have
// 1 and 2 entries, so each source is recognisable.
TEST_F(LayoutManagerTest, SelectingItems) {
  server_.PutLayout(
      "/discover",
      "<c:wall rows='2' maxTilt='10' viscosity='0.5' enableZoom='false'/>"
      "<c:filter><c:filterItem filter='a'><c:text title='A'/></c:filterItem>"
      "</c:filter><c:list><c:subheader id='sub'>"
      "<c:item id='own' channel='c0'><c:text title='Own'/><c:wall rows='4'/>"
      "<c:filter><c:filterItem filter='x'><c:text title='X'/></c:filterItem>"
      "<c:filterItem filter='y'><c:text title='Y'/></c:filterItem></c:filter></c:item>"
      "<c:item id='plain' channel='c1'><c:text title='Plain'/></c:item>"
      "<c:item id='link'><c:text title='Link'/><c:action url='http://127.0.0.1/page'/></c:item>"
      "</c:subheader></c:list>");
  ASSERT_TRUE(Open(u"Discover", server_.Url("/discover")));
  Layout* layout = manager_->GetCurrentLayout();
  ASSERT_NE(layout, nullptr);
  // No row is marked default, so the first one is the selected one.
  ASSERT_EQ(layout->list.GetCurrentSubheader()->selectedIndex, 0);
  // Drops what opening the layout logged, so the selections counted below come from the SelectItem
  // calls alone.
  log_->Clear();

  // Out of range: nothing.
  for (int index : {-1, 3, 100}) {
    // The list has three rows, which makes 2 the last valid index, 3 the first one past the end
    // and -1 the first one before the start.
    manager_->SelectItem(index, false);
    EXPECT_TRUE(MenuSelections().empty()) << index;
  }
  // The row's own wall and filter.
  manager_->SelectItem(0, false);
  // A logged selection reads layout name, group id and row id, separated by bars.
  EXPECT_EQ(MenuSelections(), std::vector<std::string>({"Discover|sub|own"}));
  EXPECT_EQ(wall()->layout_rows(), 4);
  EXPECT_EQ(FilterItemCount(), 2u);
  // A row without them falls back to the layout's; quiet logs nothing.
  manager_->SelectItem(1, true);
  // Still the one entry from the first row, since this selection was made with the quiet flag set.
  EXPECT_EQ(MenuSelections().size(), 1u);
  EXPECT_EQ(manager_->channel(), u"c1");
  EXPECT_EQ(wall()->layout_rows(), 2);
  // Here the tilt, viscosity and zoom do come from the layout, because its whole wall is applied.
  // A row with a wall of its own takes none of them from it.
  EXPECT_FLOAT_EQ(wall()->max_tilt(), 10.0f);
  EXPECT_FLOAT_EQ(wall()->viscosity(), 0.5f);
  EXPECT_FALSE(wall()->zoom_enabled());
  EXPECT_EQ(FilterItemCount(), 1u);
  EXPECT_EQ(layout->list.GetCurrentSubheader()->selectedIndex, 1);
  // Neither the row nor the layout: defaults.
  layout->wall = LayoutWall();
  // GetCurrentLayout returns the manager's own layout, so emptying its wall and filter here is
  // what the next SelectItem sees.
  layout->filter = LayoutFilter();
  manager_->SelectItem(1, true);
  EXPECT_EQ(wall()->layout_rows(), 0);
  EXPECT_EQ(FilterItemCount(), 0u);
  // A row that only opens a URL is not remembered as selected.
  manager_->SelectItem(2, true);
  // The selection stays on row 1 although the row's URL was opened, so the row to come back to is
  // still one that shows content.
  EXPECT_EQ(layout->list.GetCurrentSubheader()->selectedIndex, 1);
  ASSERT_EQ(channels_.opened.size(), 1u);
  EXPECT_EQ(Narrow(channels_.opened[0].url), "http://127.0.0.1/page");
}

// Takes OpenFeed through an empty URI, a web feed, a repeat of it and a local folder, and then
// delivers a local feed from outside. The recorded feature uses show which calls counted as
// opening something.
TEST_F(LayoutManagerTest, OpeningFeeds) {
  server_.Put("/rss/a", Response::Text(200, kOneItemRss));
  server_.PutLayout("/places",
                    "<c:background><c:image url='http://127.0.0.1/bg.png'/></c:background>"
                    "<c:list><c:subheader id='s'><c:item id='i0'><c:text title='Chosen'/></c:item>"
                    "</c:subheader></c:list>");
  ASSERT_TRUE(Open(u"Places", server_.Url("/places")));
  shared_.calls.clear();
  FeedController* feeds = controller_->GetFeedController();

  // An empty feed URI ends the call early: nothing is shown and no feature use is recorded, even
  // though a fragment was given.
  manager_->OpenFeed(u"", u"frag", u"");
  EXPECT_EQ(feeds->GetFeed(), nullptr);
  EXPECT_TRUE(FeatureUses().empty());

  manager_->OpenFeed(Utf8ToUtf16(Feed(server_, "/rss/a")), u"frag-{vsLayoutType}", u"Loading A");
  // Kept by value and not by reference, so later checks compare against this feed even after the
  // controller has moved on to another.
  const ContentFeedPtr shown = feeds->GetFeed();
  ASSERT_NE(shown, nullptr);
  // The reference pairs the layout name with the expanded fragment: frag-{vsLayoutType} becomes
  // frag-Places. The repeat below is recognised by this pair.
  EXPECT_EQ(shown->layoutRef_, std::make_pair(string16(u"Places"), string16(u"frag-Places")));
  string16 background;
  EXPECT_TRUE(shown->Get(u"com.vistrama.gfx.background", &background));
  EXPECT_EQ(background, u"http://127.0.0.1/bg.png");
  // The title is that of the selected row, here the first one because none is marked default.
  EXPECT_EQ(shown->title_, u"Chosen");
  ASSERT_FALSE(FeatureUses().empty());
  EXPECT_EQ(FeatureUses().front(), "RecordFeatureUse 3");  // favourites
  const size_t uses = FeatureUses().size();

  // The same layout and fragment again: nothing, not even the feature use.
  manager_->OpenFeed(Utf8ToUtf16(Feed(server_, "/rss/a")), u"frag-{vsLayoutType}", u"");
  EXPECT_EQ(feeds->GetFeed(), shown);
  EXPECT_EQ(FeatureUses().size(), uses);

  // A local place goes to the sidebar controller.
  manager_->OpenFeed(u"local:/home/u/Pictures", u"other", u"");
  // The path arrives without its local: prefix, together with the name and URI of the current
  // layout.
  EXPECT_EQ(channels_.localCalls,
            std::vector<std::string>(
                {"OpenLocalFeed /home/u/Pictures Places " + Narrow(server_.Url("/places"))}));
  EXPECT_EQ(feeds->GetFeed(), shown);
  // The local folder counts as a feature use although the shown feed hasn't changed, because the
  // sidebar controller delivers its feed separately.
  EXPECT_EQ(FeatureUses().size(), uses + 1);

  // The local layout's answers count only for the current params.
  const ContentFeedPtr local = CreateContentFeedFromUri(Utf8ToUtf16(Feed(server_, "/rss/a")));
  // These params aren't the current ones, so the feed is taken as a late answer for a layout
  // already left and is dropped.
  manager_->OnLocalLayoutFeed(local, {u"Local", u"local:x"});
  EXPECT_EQ(feeds->GetFeed(), shown);
  manager_->OnLocalLayoutFeed(local, manager_->GetCurrentParams());
  EXPECT_EQ(feeds->GetFeed(), local);
}

// A monitored request records its start and then one outcome. The three opens produce a success,
// an error and a timeout in turn, each under another service number.
TEST_F(LayoutManagerTest, ServiceMonitoringCountsEachOutcome) {
  ConfigureServices();
  server_.PutLayout("/discover", "<c:wall rows='2'/>");
  server_.Put("/shop", Response::NotFound());
  // The query is part of the request but keeps it neither from being served as /discover nor from
  // being matched to its service.
  ASSERT_TRUE(Open(u"Discover", server_.Url("/discover?x=1")));
  ASSERT_TRUE(Open(u"Shopping", server_.Url("/shop")));
  // Leaving full screen: the response is dropped as a timeout.
  server_.PutLayout("/places", "<c:wall rows='3'/>");
  controller_->SetFullScreen(false);
  ASSERT_TRUE(Open(u"Places", server_.Url("/places")));
  // A URI of no service records nothing.
  controller_->SetFullScreen(true);
  server_.PutLayout("/other", "<c:wall rows='3'/>");
  ASSERT_TRUE(Open(u"Discover", server_.Url("/other")));
  // The list is compared as a whole, so it also proves the order and that the last open, of
  // /other, added nothing.
  EXPECT_EQ(ServiceEvents(), std::vector<std::string>({
                                 "RecordServiceRequestStart 3",
                                 "RecordServiceSuccess 3",
                                 "RecordServiceRequestStart 4",
                                 "RecordServiceError 4",
                                 "RecordServiceRequestStart 5",
                                 "RecordServiceTimeout 5",
                             }));
}

// None of these responses may reach the screen, whether the body is unreadable or the status code
// is wrong. The 500 case carries a well-formed layout with 4 rows, so a wall left at 0 shows that
// the status alone is enough to reject it.
TEST_F(LayoutManagerTest, FailedResponsesApplyNothing) {
  struct Case {
    const char* what;
    Response response;
  };
  const std::vector<Case> cases = {
      {"not XML", Response::Text(200, "this is not a layout")},
      {"404", Response::NotFound()},
      {"500 with a layout",
       Response::Text(500, LayoutServer::LayoutDocument("<c:wall rows='4'/>"))},
      {"empty body", Response::Text(200, "")},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new path for each case keeps the params different. Opening the same name and URI again
    // would be refused as a repeat, and the second case would never be fetched.
    const std::string path = "/bad" + std::to_string(n++);
    server_.Put(path, c.response);
    // Open also succeeds for a failed response, so its result says nothing about whether a layout
    // was applied. The lines below check that.
    ASSERT_TRUE(Open(u"Discover", server_.Url(path)));
    EXPECT_EQ(manager_->GetCurrentLayout(), nullptr);
    EXPECT_EQ(wall()->layout_rows(), 0);
    EXPECT_EQ(status()->display(), StatusPanel::kDisplayNoConnection);
  }
}

// Requests that cannot be made.
class NoRequests : public HttpRequestFactory {
 public:
  // A null request is the factory's way to report failure, and the manager has to handle it
  // without starting to wait.
  HttpRequest* Create(const string16&, const string16&) override { return nullptr; }
};

TEST_F(LayoutManagerTest, ARequestThatCannotBeMadeShowsInvalidUrl) {
  NoRequests none;
  // Declared after the factory it points to, so it is destroyed first and the factory outlives its
  // installation.
  HttpRequestFactory::ScopedInstall installed(&none);
  manager_->OpenLayout({u"Discover", server_.Url("/discover")});
  EXPECT_FALSE(manager_->HasPendingRequest());
  EXPECT_EQ(status()->display(), StatusPanel::kDisplayNotFound);
  EXPECT_EQ(Narrow(status()->message()), "Invalid Url");
  EXPECT_EQ(manager_->GetCurrentLayout(), nullptr);
  // Unlike a refused switch, this one has already changed the params by the time the request
  // fails, so they name Discover with no layout behind them.
  EXPECT_EQ(manager_->GetCurrentParams().name, u"Discover");
}

TEST_F(LayoutManagerTest, OutsideFullScreenTheRequestIsCancelledAndCountedAsATimeout) {
  ConfigureServices();
  server_.PutLayout("/discover", "<c:wall rows='4'/>");
  controller_->SetFullScreen(false);
  manager_->OpenLayout({u"Discover", server_.Url("/discover")});
  // The request does start. Being outside full screen matters once it is under way, which is why a
  // start is recorded before the timeout.
  EXPECT_TRUE(manager_->HasPendingRequest());
  ASSERT_TRUE(Settle());
  EXPECT_EQ(manager_->GetCurrentLayout(), nullptr);
  EXPECT_EQ(wall()->layout_rows(), 0);
  // The panel still shows the loading display, since a dropped response is not reported as a lost
  // connection.
  EXPECT_EQ(status()->display(), StatusPanel::kDisplayLoading);
  EXPECT_EQ(ServiceEvents(),
            std::vector<std::string>({"RecordServiceRequestStart 3", "RecordServiceTimeout 3"}));
}

// With a latency set, a fetched document is held back and applied when a timer fires. Timers are
// stepped by hand here, so the test can stop just before and just after that moment.
TEST_F(LayoutManagerTest, LatencyDefersTheDocumentOnTheManagersOwnTimer) {
  SteppedTimers timers(&pump_);
  ConfigSettings::Instance()->Set(u"Layout", u"Latency", u"50");
  server_.PutLayout("/discover", "<c:wall rows='4'/>");
  ASSERT_TRUE(Open(u"Discover", server_.Url("/discover")));
  EXPECT_TRUE(manager_->HasDeferredDocument());
  EXPECT_EQ(manager_->GetCurrentLayout(), nullptr);
  // The latency of 50 is in milliseconds: at 0.049 s nothing has been applied yet, and the next
  // step brings the total to 0.051 s.
  timers.Advance(0.049);
  EXPECT_EQ(wall()->layout_rows(), 0);
  timers.Advance(0.002);
  EXPECT_EQ(wall()->layout_rows(), 4);
  EXPECT_NE(manager_->GetCurrentLayout(), nullptr);
  EXPECT_FALSE(manager_->HasDeferredDocument());
  pump_.Drain();

  // A switch drops a document still held back for the layout it leaves.
  server_.PutLayout("/shop", "<c:wall rows='3'/>");
  server_.PutLayout("/places", "<c:wall rows='2'/>");
  ASSERT_TRUE(Open(u"Shopping", server_.Url("/shop")));
  ASSERT_TRUE(manager_->HasDeferredDocument());
  // With the latency at 0 the Places document is applied on arrival, while the one for Shopping,
  // fetched under 50, is still waiting.
  ConfigSettings::Instance()->Set(u"Layout", u"Latency", u"0");
  ASSERT_TRUE(Open(u"Places", server_.Url("/places")));
  EXPECT_FALSE(manager_->HasDeferredDocument());
  EXPECT_EQ(wall()->layout_rows(), 2);
  timers.Advance(1.0);
  // Well past the 50 ms of the dropped document. Its 3 rows would replace the 2 of Places if its
  // timer were still running.
  EXPECT_EQ(wall()->layout_rows(), 2);
  EXPECT_EQ(manager_->GetCurrentLayout()->params.uri, server_.Url("/places"));

  // A second manager of the window destroyed while its document waits: the
  // timer goes with it and never calls into it.
  ConfigSettings::Instance()->Set(u"Layout", u"Latency", u"50");
  LayoutManagerChannels* other = LayoutManagerChannels::Create(controller_, &registry_);
  other->OpenLayout({u"Discover", server_.Url("/discover")});
  ASSERT_TRUE(pump_.RunUntil([other] { return other->HasDeferredDocument(); }));
  // DestroyLater only schedules the destruction, so the pump has to be drained before time moves
  // on. Otherwise the manager could still be alive when its timer comes due.
  other->DestroyLater();
  pump_.Drain();
  timers.Advance(1.0);
  // The second manager shares the window, so its Discover document would have changed this wall to
  // 4 rows.
  EXPECT_EQ(wall()->layout_rows(), 2);
}

}  // namespace
}  // namespace testing_support
}  // namespace tesselo
