// The feed controller's feed changes, selection, history and title, on an
// open controller with feeds built in memory.
#include "core/ui/screen/feed_controller.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/channels/layout.h"
#include "core/foundation/localized_strings.h"
#include "core/store/account_notices.h"
#include "core/ui/fail_panel.h"
#include "core/ui/notification_panel.h"
#include "screen/feed_test_support.h"
#include "screen/nav_bar_test_support.h"
#include "screen/navigation_history_text.h"

namespace tesselo {
namespace {

using testing_support::DescribeHistory;
using testing_support::FeedControllerTest;
using testing_support::Narrow;
using testing_support::ShowDisplayAtOnce;

// Puts feeds from MakeFeed into the fixture's controller and reads the result back from its
// recorders. events_ holds the controller's signals in order, log_ the usage log, host_ the calls
// made to the sidebar and the host, while Current() and Selected() give the feed's URL and the
// item's guid as text. The recorders keep growing until cleared, so a test clears them between its
// setup and the call it measures. The number list passed to MakeFeed makes one item per number, 1
// being an advertisement, with guids g0, g1 and so on by position.
constexpr int kChanged = FeedController::kFeedChanged;
constexpr int kUpdated = FeedController::kFeedUpdated;
constexpr int kSelection = FeedController::kSelectedItemChanged;

TEST_F(FeedControllerTest, ANewFeedWhileSelectedEmitsSelectionChangeSelection) {
  // Both feeds name their items by position, so "g1" exists in each. That is why the test later
  // compares item pointers as well as guids.
  ContentFeedPtr first = MakeFeed(u"http://a.example/rss", {0, 0});
  feeds_->SetFeed(first);
  feeds_->SetSelectedItem(first->items()[0]);
  // Deferred: only the next feed is searched for it.
  feeds_->SetPendingItemGuid(u"g1", true);
  EXPECT_EQ(Selected(), "g0");
  events_.events.clear();

  // The deferred guid is looked up in this feed: g1 is its second item, so the selection lands on
  // index 1.
  ContentFeedPtr second = MakeFeed(u"http://b.example/rss", {0, 0, 0});
  feeds_->SetFeed(second);
  // The order matters to listeners. The old item is dropped first, so nobody hears of the new feed
  // while an item of the old one is still selected, and the pending guid is resolved after the
  // change is announced.
  EXPECT_EQ(events_.events, (std::vector<int>{kSelection, kChanged, kSelection}));
  EXPECT_EQ(Selected(), "g1");
  EXPECT_EQ(feeds_->GetSelectedItem(), second->items()[1]);
  EXPECT_TRUE(feeds_->pending_item_guid().empty());
  // The feed holds the controller's delegate; the old one none.
  EXPECT_EQ(second->uiDelegate_, feeds_->ui_delegate());
  // A feed that is no longer current must not keep the delegate, or it could still call into the
  // controller.
  EXPECT_EQ(first->uiDelegate_, nullptr);
  EXPECT_EQ(controller_->GetFeedConfig()->selected_feed(), second);

  // A pending guid that is not there stays for the feed's next report.
  feeds_->SetPendingItemGuid(u"late", false);
  // Without the deferred flag the present feed is searched at once. A miss leaves the current
  // selection as it was instead of clearing it.
  EXPECT_EQ(Selected(), "g1");
  events_.events.clear();
  // The report makes the pending guid findable. The update is signalled before the selection, so
  // listeners know the new items by the time one of them is selected.
  Arrive(second, {"late"});
  EXPECT_EQ(events_.events, (std::vector<int>{kUpdated, kSelection}));
  EXPECT_EQ(Selected(), "late");
  // The old feed's reports no longer reach the controller.
  events_.events.clear();
  // The test still owns the first feed and fires its signal by hand, which shows that the
  // controller disconnected from it when the feed was replaced.
  first->feedUpdated_.emit(first);
  EXPECT_TRUE(events_.events.empty());
}

TEST_F(FeedControllerTest, RepeatedRequestsEmitNothing) {
  ContentFeedPtr feed = MakeFeed(u"http://a.example/rss", {0, 0});
  feeds_->SetFeed(feed);
  feeds_->SetSelectedItem(feed->items()[1]);
  events_.events.clear();
  log_->Clear();

  // The same feed pointer and the same item again: neither a signal nor a log entry may follow,
  // and the selection must survive.
  feeds_->SetFeed(feed);
  feeds_->SetSelectedItem(feed->items()[1]);
  EXPECT_TRUE(events_.events.empty());
  EXPECT_TRUE(log_->entries().empty());
  EXPECT_EQ(Selected(), "g1");

  // Three requests to select nothing give one event. The first drops g1; the second and the null
  // item find nothing selected.
  feeds_->ClearSelection();
  feeds_->ClearSelection();
  feeds_->SetSelectedItem(nullptr);
  EXPECT_EQ(events_.events, (std::vector<int>{kSelection}));
}

TEST_F(FeedControllerTest, SelectionWaitsWhileTheDisplaySwitches) {
  ContentFeedPtr feed = MakeFeed(u"http://a.example/rss", {0, 0});
  feeds_->SetFeed(feed);
  // This starts a switch that does not finish by itself here, so the selection on the next line
  // falls into the middle of it and is ignored.
  controller_->ShowDetail();
  feeds_->SetSelectedItem(feed->items()[0]);
  EXPECT_EQ(Selected(), "none");
  ShowDisplayAtOnce(controller_, false);
  // The request is made again once the switch is over, because the test does not count on the
  // first one having been kept.
  feeds_->SetSelectedItem(feed->items()[0]);
  EXPECT_EQ(Selected(), "g0");
}

TEST_F(FeedControllerTest, NextAndPreviousStepOverAdvertisements) {
  struct Case {
    const char* name;
    std::vector<int> kinds;
    int selected;  // -1: nothing
    bool next;
    bool wrap;
    std::string expected;
  };
  // Stepping skips advertisements, but wrapping does not. From index 2 of {1, 0, 0} there is
  // nothing further, so wrapping takes index 0 although it is an advertisement. From index 1 of
  // {0, 0, 1, 1} there are items further on, all advertisements, so the selection stays at g1 and
  // no wrap takes place.
  const Case cases[] = {
      {"next skips ads", {0, 1, 1, 0}, 0, true, false, "g3"},
      {"before trailing ads, even with wrap", {0, 0, 1, 1}, 1, true, true, "g1"},
      {"last wraps to an ad", {1, 0, 0}, 2, true, true, "g0"},
      {"last without wrap", {0, 0}, 1, true, false, "g1"},
      {"previous skips ads", {0, 1, 0}, 2, false, false, "g0"},
      {"first wraps to the last", {0, 0, 1}, 0, false, true, "g2"},
      {"after leading ads, even with wrap", {1, 0, 0}, 1, false, true, "g1"},
      {"nothing selected", {0, 0}, -1, true, true, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name goes into the address, which gives each case a feed of its own.
    ContentFeedPtr feed = MakeFeed(u"http://a.example/" + Utf8ToUtf16(c.name), c.kinds);
    feeds_->SetFeed(feed);
    // With -1 no item is selected. The previous case left one selected, so this also relies on
    // SetFeed dropping the old selection.
    if (c.selected >= 0) feeds_->SetSelectedItem(feed->items()[c.selected]);
    if (c.next) {
      feeds_->SelectNextItem(c.wrap);
    } else {
      feeds_->SelectPreviousItem(c.wrap);
    }
    EXPECT_EQ(Selected(), c.expected);
  }
  // Has-next counts advertisements; nothing selected has neither.
  ContentFeedPtr feed = MakeFeed(u"http://b.example/rss", {0, 1});
  feeds_->SetFeed(feed);
  EXPECT_FALSE(feeds_->HasNextItem());
  feeds_->SetSelectedItem(feed->items()[0]);
  // With kinds {0, 1} the item after g0 is an advertisement. HasNextItem is true all the same,
  // although SelectNextItem would stay on g0, so the two must not be taken as equivalent.
  EXPECT_TRUE(feeds_->HasNextItem());
  EXPECT_FALSE(feeds_->HasPreviousItem());
  feeds_->SetSelectedItem(feed->items()[1]);
  EXPECT_FALSE(feeds_->HasNextItem());
  EXPECT_TRUE(feeds_->HasPreviousItem());
}

TEST_F(FeedControllerTest, HistoryKeepsAHundredAndTruncatesAfterBack) {
  for (int i = 0; i < 101; ++i) {
    // Addresses run from /0 to /100, one more than the history holds. The oldest, /0, falls out,
    // leaving /1 at index 0 and /100 at index 99.
    feeds_->SetFeed(MakeFeed(u"http://a.example/" + Utf8ToUtf16(std::to_string(i)), {0}));
  }
  const NavigationHistory& history = feeds_->history();
  EXPECT_EQ(history.size(), 100u);
  EXPECT_EQ(Narrow(history.entry(0).url), "http://a.example/1");
  EXPECT_TRUE(UpperNav()->IsBackEnabled());
  EXPECT_FALSE(UpperNav()->IsForwardEnabled());

  // Two steps back move the cursor from index 99 to index 97, which is /98. The entries themselves
  // stay, which is why forward becomes enabled.
  feeds_->GoBack();
  feeds_->GoBack();
  EXPECT_EQ(Current(), "http://a.example/98");
  EXPECT_TRUE(UpperNav()->IsForwardEnabled());
  // The two entries after the cursor go.
  feeds_->SetFeed(MakeFeed(u"http://b.example/new", {0}));
  // Entries /99 and /100 lie after the cursor and are cut off. The 98 up to /98 remain, and the
  // new one becomes index 98, for a size of 99.
  EXPECT_EQ(history.size(), 99u);
  EXPECT_EQ(Narrow(history.entry(98).url), "http://b.example/new");
  EXPECT_EQ(Narrow(history.entry(97).url), "http://a.example/98");
  EXPECT_FALSE(UpperNav()->IsForwardEnabled());
}

TEST_F(FeedControllerTest, GoingBackReopensThePageAndItem) {
  ContentFeedPtr first = MakeFeed(u"http://a.example/rss", {0, 0});
  feeds_->SetFeed(first);
  feeds_->SetSelectedItem(first->items()[1]);
  // The page is set after the item was selected, so the history must take it from the item at some
  // later point and cannot rely on what it saw at selection time.
  first->items()[1]->pageUrl_ = u"http://a.example/rss?page=2";
  feeds_->SetFeed(MakeFeed(u"http://b.example/rss", {0}));
  // Going back is started from the detail display, so that the wall being shown afterwards is a
  // result of GoBack.
  ShowDisplayAtOnce(controller_, false);
  log_->Clear();

  feeds_->GoBack();
  // A new feed of the page the item was on, the item pending until it comes.
  EXPECT_EQ(Current(), "http://a.example/rss?page=2");
  // The first feed is still held by the test, so a different pointer proves that the entry was
  // reopened as a new feed object.
  EXPECT_NE(feeds_->GetFeed(), first);
  EXPECT_EQ(Narrow(feeds_->pending_item_guid()), "g1");
  EXPECT_TRUE(controller_->IsWallShown());
  // The history is marked as restoring only while the entry is being reopened; the mark must be
  // gone when GoBack returns.
  EXPECT_FALSE(feeds_->history().IsRestoring());
  const std::vector<std::string> ops = log_->OpsWithValues();
  const std::vector<std::string> expected_start = {"SetEndFeedMode 3", "SetStartFeedMode 3"};
  // Guards the iterator and index arithmetic below. Just the first two and the last two operations
  // are compared, so what is logged between them may vary.
  ASSERT_GE(ops.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(ops.begin(), ops.begin() + 2), expected_start);
  // The mode is stored before the switch logs the view change.
  EXPECT_EQ(ops[ops.size() - 2], "SetViewChangeMode 5");
  EXPECT_EQ(ops.back(), "LogViewModeChange 10");
  // The brackets mark the cursor. Going back rewrote the entry's address to the item's page but
  // neither added an entry nor removed the one ahead of it.
  EXPECT_EQ(DescribeHistory(feeds_->history()),
            "[http://a.example/rss?page=2] http://b.example/rss");
  EXPECT_EQ(host_.sidebar, std::vector<std::string>{});
  EXPECT_FALSE(UpperNav()->IsBackEnabled());
  EXPECT_TRUE(UpperNav()->IsForwardEnabled());

  // Items reported while the wall is still switched in keep the guid
  // pending; the next report after the switch selects it.
  Arrive(feeds_->GetFeed(), {"g0"});
  EXPECT_EQ(Narrow(feeds_->pending_item_guid()), "g1");
  ShowDisplayAtOnce(controller_, true);
  Arrive(feeds_->GetFeed(), {"g1"});
  EXPECT_EQ(Selected(), "g1");
  EXPECT_TRUE(feeds_->pending_item_guid().empty());

  log_->Clear();
  feeds_->GoForward();
  EXPECT_EQ(Current(), "http://b.example/rss");
  // Forward logs mode 4 where back logged 3, so the log tells the two directions apart.
  EXPECT_EQ(log_->OpsWithValues()[0], "SetEndFeedMode 4");
  feeds_->GoForward();  // at the end: nothing
  EXPECT_EQ(Current(), "http://b.example/rss");
}

TEST_F(FeedControllerTest, BackOnTheFirstEntryGoesToTheSidebar) {
  feeds_->SetFeed(MakeFeed(u"http://a.example/rss", {0}));
  log_->Clear();
  // With one entry there is nothing to step back to. The sidebar is asked to reactivate its item
  // instead, and as no onReactivate callback is set here, the current feed stays.
  feeds_->GoBack();
  EXPECT_EQ(host_.sidebar, std::vector<std::string>{"ReactivateCurrentItem"});
  EXPECT_EQ(log_->Ops(), std::vector<std::string>{"SetForcedRedirect"});
  EXPECT_EQ(Current(), "http://a.example/rss");
}

TEST_F(FeedControllerTest, SettledEmptyFeeds) {
  Layout local;
  local.params = {u"Local", u"layout:local"};
  Layout other;
  other.params = {u"Discover", u"layout:discover"};
  struct Case {
    const char* name;
    const Layout* layout;
    StatusPanel::Display display;  // kDisplayNone: hidden
    bool marked_empty;
  };
  const Case cases[] = {
      {"no layout", nullptr, StatusPanel::kDisplayNoItemsInFeed, false},
      {"Local", &local, StatusPanel::kDisplayNone, true},
      {"another layout", &other, StatusPanel::kDisplayNone, false},
  };
  // The first report is not empty, so no case falls back to the sidebar.
  feeds_->SetFeed(MakeFeed(u"http://a.example/first", {0}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The host keeps a plain pointer to a layout that is a local variable of this test. It has to
    // be reset before the test ends, or it would dangle during teardown.
    host_.currentLayout = c.layout;
    host_.currentLayoutName = c.layout != nullptr ? c.layout->params.name : u"";
    // Hides whatever the previous case showed, so that a panel seen below was raised by this feed.
    Status()->Hide();
    ContentFeedPtr empty = MakeFeed(u"http://a.example/" + Utf8ToUtf16(c.name), {});
    feeds_->SetFeed(empty);
    EXPECT_EQ(Status()->IsShown(), c.display != StatusPanel::kDisplayNone);
    if (Status()->IsShown()) {
      EXPECT_EQ(Status()->display(), c.display);
    }
    string16 value;
    // Both halves are needed: the key has to exist and to hold "true". Of the three cases the feed
    // under the layout named Local is the one that gets the mark.
    EXPECT_EQ(empty->Get(u"com.vistrama.feed.empty", &value) && value == u"true", c.marked_empty);
  }
  EXPECT_TRUE(host_.sidebar.empty());
  // Each empty entry went at the next push.
  feeds_->SetFeed(MakeFeed(u"http://a.example/last", {0}));
  EXPECT_EQ(DescribeHistory(feeds_->history()), "http://a.example/first [http://a.example/last]");
  host_.currentLayout = nullptr;
}

// A feed that ended with nothing, as its load left it.
class FailedFeed : public ContentFeed {
 public:
  FailedFeed(const string16& url, FeedLoadError error) : ContentFeed(kContentSourceRss, url) {
    // No load ever runs for this feed. The cause is planted directly, as if a load had ended with
    // it.
    loadError_ = error;
  }
};

// With the engine's strings when this process has not read another table
// first: the texts are compared with what the table gives.
class FeedControllerStringsTest : public FeedControllerTest {
 protected:
  void SetUp() override {
    // The strings are loaded before the base fixture is set up, so that code run there already
    // finds the engine's table.
    testing_support::LoadEngineStrings();
    FeedControllerTest::SetUp();
  }
};

// The status strip names why a feed has nothing to show.
TEST_F(FeedControllerStringsTest, EmptyFeedsSayWhy) {
  // Display and message are checked separately because several causes share a display. 404, 503
  // and an address that is no feed all give kDisplayNotFound and differ just in the text. An error
  // left at its default reads like a feed without items.
  const struct Case {
    const char* name;
    FeedLoadError error;
    StatusPanel::Display display;
    string16 message;
  } cases[] = {
      {"NoConnection",
       {FeedLoadError::kNoConnection, 0},
       StatusPanel::kDisplayNoConnection,
       Localize("status-panel.no-connection")},
      {"NotFound",
       {FeedLoadError::kHttpStatus, 404},
       StatusPanel::kDisplayNotFound,
       Localize("status-panel.server-error", u"404")},
      {"ServerError",
       {FeedLoadError::kHttpStatus, 503},
       StatusPanel::kDisplayNotFound,
       Localize("status-panel.server-error", u"503")},
      {"NotAFeed",
       {FeedLoadError::kNotAFeed, 0},
       StatusPanel::kDisplayNotFound,
       Localize("status-panel.not-a-feed")},
      {"NoItems",
       {FeedLoadError::kNoItems, 0},
       StatusPanel::kDisplayNoItemsInFeed,
       Localize("status-panel.no-items-in-feed")},
      {"NothingKnown",
       {},
       StatusPanel::kDisplayNoItemsInFeed,
       Localize("status-panel.no-items-in-feed")},
  };
  // The first report is not empty, so no case falls back to the sidebar.
  feeds_->SetFeed(MakeFeed(u"http://a.example/first", {0}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status()->Hide();
    auto empty = std::make_shared<FailedFeed>(u"http://a.example/" + Utf8ToUtf16(c.name), c.error);
    empty->Initialize();
    // Marks the range as complete, so that the controller sees a feed that has ended with nothing
    // and not one that is still loading.
    empty->SetCompleteRange();
    feeds_->SetFeed(empty);
    ASSERT_TRUE(Status()->IsShown());
    EXPECT_EQ(Status()->display(), c.display);
    EXPECT_EQ(Status()->message(), c.message);
  }
  EXPECT_TRUE(host_.sidebar.empty());
}

// The engine's texts for those causes.
TEST(StatusTextsTest, EngineStringsNameEachCause) {
  std::ifstream in(VISTRAMA_SOURCE_RESOURCE_DIR "/strings.xml", std::ios::binary);
  // The parentheses around the first argument are required. Without them the line would declare a
  // function named text and read nothing.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  // Key and value are searched for as one string, so a text filed under the wrong key fails, and
  // so does whitespace put between the two elements. The "{0}" is where Localize puts its
  // argument, such as 404.
  for (const char* entry :
       {"<Key>status-panel.no-connection</Key><Value>No connection. Please check your network "
        "and try again.</Value>",
        "<Key>status-panel.server-error</Key><Value>The server answered with an error (HTTP "
        "{0}).</Value>",
        "<Key>status-panel.not-a-feed</Key><Value>This address gives no feed of pictures.</Value>",
        "<Key>status-panel.no-items-in-feed</Key><Value>There are no items to show "
        "here.</Value>"}) {
    EXPECT_NE(text.find(entry), std::string::npos) << entry;
  }
}

TEST_F(FeedControllerTest, AnEmptyFirstFeedFallsBackToTheSidebarOnce) {
  // The sidebar's item is empty too: no second fallback.
  host_.onReactivate = [this] { feeds_->SetFeed(MakeFeed(u"http://home.example/", {})); };
  // The callback runs inside this call: the empty feed triggers the fallback, which sets a second
  // empty feed before the outer SetFeed has returned. A fallback for that one too would recurse
  // without end.
  feeds_->SetFeed(MakeFeed(u"http://a.example/empty", {}));
  EXPECT_EQ(host_.sidebar, std::vector<std::string>{"ReactivateCurrentItem"});
  EXPECT_EQ(Current(), "http://home.example/");
  EXPECT_EQ(Status()->display(), StatusPanel::kDisplayNoItemsInFeed);
  // The callback captures the fixture, so it is removed before teardown could trigger it.
  host_.onReactivate = nullptr;
}

TEST_F(FeedControllerTest, FeedChangesDriveTheUsageLog) {
  log_->Clear();
  ContentFeedPtr first = MakeFeed(u"http://a.example/rss", {0});
  feeds_->SetFeed(first);
  EXPECT_EQ(log_->Ops(), std::vector<std::string>{"LogStartFeed"});
  EXPECT_EQ(Narrow(log_->entries().back().host), "http://a.example/rss");
  host_.calls.clear();
  log_->Clear();
  feeds_->SetFeed(MakeFeed(u"http://b.example/rss", {0}));
  // The old feed is closed in the log before the new one is started, with its items reported
  // hidden first. Clearing the feed gives the same pair without a start.
  EXPECT_EQ(log_->Ops(),
            (std::vector<std::string>{"LogAllItemsHidden", "LogEndFeed", "LogStartFeed"}));
  EXPECT_EQ(host_.calls, std::vector<std::string>{"Update forced"});
  log_->Clear();
  feeds_->ClearFeed();
  EXPECT_EQ(log_->Ops(), (std::vector<std::string>{"LogAllItemsHidden", "LogEndFeed"}));
  EXPECT_EQ(controller_->GetFeedConfig()->selected_feed(), nullptr);
}

TEST_F(FeedControllerTest, ClosedWindowIgnoresFeedChanges) {
  controller_->Close();
  feeds_->SetFeed(MakeFeed(u"http://a.example/rss", {0}));
  // On an open window GoBack with no earlier entry, and a query for Home, would both reach the
  // sidebar. The empty sidebar list below shows that they stop before that.
  feeds_->GoBack();
  feeds_->SetFeedSpec(u"f=Home", u"");
  EXPECT_EQ(Current(), "none");
  EXPECT_TRUE(host_.sidebar.empty());
}

TEST_F(FeedControllerTest, TitleRules) {
  struct Case {
    const char16* feed_title;  // null: no feed
    int selected;              // -1: nothing
    const char16* item_title;
    string16 expected;
  };
  // The separator goes in front of each part that is not empty, instead of between parts. So
  // "Feed" alone becomes " » Feed", an item without a feed title still gets one separator, and an
  // empty item title leaves none trailing.
  const Case cases[] = {
      {nullptr, -1, u"", u""},
      {u"", -1, u"", u""},
      {u"", 0, u"Item", u" \u00BB Item"},
      {u"Feed", -1, u"", u" \u00BB Feed"},
      {u"Feed", 0, u"Item", u" \u00BB Feed \u00BB Item"},
      {u"Feed", 0, u"", u" \u00BB Feed"},
  };
  for (const Case& c : cases) {
    // The reference points into the array, so the subtraction gives the index of the case.
    SCOPED_TRACE(std::to_string(&c - cases));
    if (c.feed_title == nullptr) {
      feeds_->ClearFeed();
    } else {
      ContentFeedPtr feed =
          MakeFeed(u"http://t.example/" + Utf8ToUtf16(std::to_string(&c - cases)), {0});
      // The titles are written before the feed is handed over, so no change report is needed for
      // them to count.
      feed->title_ = c.feed_title;
      feed->items()[0]->title_ = c.item_title;
      feeds_->SetFeed(feed);
      if (c.selected >= 0) feeds_->SetSelectedItem(feed->items()[0]);
    }
    EXPECT_EQ(feeds_->GetFeedTitle(), c.expected);
  }
}

TEST(FeedControllerCreateTest, NullWithoutAController) {
  EXPECT_EQ(FeedController::Create(nullptr), nullptr);
}

}  // namespace
}  // namespace tesselo

namespace tesselo {
namespace {

TEST_F(FeedControllerTest, PanelsMoveAndFollowTheFeed) {
  feeds_->SetFeed(MakeFeed(u"http://a.example/1", {0}));
  feeds_->SetFeed(MakeFeed(u"http://a.example/2", {0}));
  // The status panel's cancel goes back (where the reopened feed may show
  // loading again).
  Status()->ShowLoading();
  Status()->cancel_button()->Click(true);
  EXPECT_EQ(Current(), "http://a.example/1");

  // A shown failure panel hides on a feed change, not on a new selection.
  FailPanel* fail = controller_->GetPanelContainer()->GetFailPanel();
  ASSERT_NE(fail, nullptr);
  ContentFeedPtr second = MakeFeed(u"http://a.example/2", {0});
  // The step back left /1 current with /2 ahead of it. This feed replaces that forward entry, and
  // with /3 added below the history is /1, /2, /3, which is why the last cancel lands on /2.
  feeds_->SetFeed(second);
  fail->Show();
  // Selecting an item signals too, but must leave the panel up. Only the change of feed below
  // takes it away.
  feeds_->SetSelectedItem(second->items()[0]);
  EXPECT_TRUE(fail->IsShown());
  feeds_->SetFeed(MakeFeed(u"http://a.example/3", {0}));
  EXPECT_FALSE(fail->IsShown());
  // Its cancel goes back too.
  fail->Show();
  fail->cancel_button()->Click(true);
  EXPECT_FALSE(fail->IsShown());
  EXPECT_EQ(Current(), "http://a.example/2");
}

TEST_F(FeedControllerTest, AccountNoticesReachTheOpenWindowsNotificationPanel) {
  AccountNotices* notices = AccountNotices::Get();
  ASSERT_NE(notices, nullptr);
  NotificationPanel* panel = controller_->GetNotificationPanel();
  // The notice is sent through the shared object and not through the controller, so the panel can
  // show it only if the open window is listening.
  notices->ShowMessage(u"Server unavailable", "icon.servererr");
  EXPECT_TRUE(panel->IsShown());
  EXPECT_EQ(panel->message(), u"Server unavailable");
  EXPECT_EQ(panel->hide_timer()->GetInterval(), NotificationPanel::kMessageSeconds);
  notices->ShowLoggedIn();
  EXPECT_EQ(panel->hide_timer()->GetInterval(), NotificationPanel::kConfirmationSeconds);
  // The logged-in notice stands where the login panel does.
  EXPECT_EQ(panel->GetPosition(), (TSPoint{8, 56}));

  // With the window closed nothing is shown.
  controller_->Close();
  panel->Hide();
  notices->ShowMessage(u"Nobody sees this", "icon.servererr");
  // Compares the text and not just the visibility, since a notice that arrives after closing must
  // not even be stored in the panel.
  EXPECT_NE(panel->message(), u"Nobody sees this");
}

}  // namespace
}  // namespace tesselo
