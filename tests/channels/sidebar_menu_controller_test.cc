// The channels sidebar controller in a real wall window: headers from the
// configuration, lookups, the layouts it opens through the real layout
// manager on the loopback layout server, the favourites channel and drops
// with real logins on the loopback account server, and its local places.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "channels/account_layout_fixture.h"
#include "core/channels/layout_generators.h"
#include "core/channels/local_layout.h"
#include "core/channels/sidebar_menu_controller_channels.h"
#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/feeds/local_file_content_feed.h"
#include "core/foundation/preferences.h"
#include "core/foundation/property_group.h"
#include "core/foundation/storage.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/worker_pool.h"
#include "core/service/fargrove_config.h"
#include "core/store/collection.h"
#include "core/store/login_manager.h"
#include "core/store/ts_server_api.h"
#include "core/ui/drag_destination.h"
#include "core/ui/login_panel.h"
#include "core/ui/panel_container.h"
#include "core/ui/registration_panel.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/wall_cell.h"
#include "support/service_config.h"
#include "support/temp_dir.h"
#include "support/test_preferences.h"

namespace tesselo {
namespace testing_support {
namespace {

using Entries = std::vector<ClientConfig_SidebarConfig>;

// Runs the channels sidebar controller inside a real window, with one loopback server for layouts
// and another for accounts. The fixture installs its own host and local layout factory, seeds two
// users, one collection and four entries, and keeps a pointer to the controller the host made.
// Tests act through clicks, logins and drops, pump the main queue until the work has settled, and
// only then read the layout manager, the panels, the usage log and the servers' records. Local
// places come from a small generator whose folder walk can be held by a gate shared between the
// test and the worker.
constexpr uint64_t kCollection = 6;
// Values expected from LogItemEvent: 15 when an item goes to the private collection, 17 when it
// goes to the public one.
constexpr int kItemStar = 15;
constexpr int kItemBroadcast = 17;

// A place "desk" whose folder walk waits while the gate is shut, so that a
// test can hold a worker in the middle of a build.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  // Starts open, so a build blocks only in a test that shuts the gate first.
  bool open = true;
  // Set once and never reset, so it tells that some walk has begun since the gate was made, not
  // that one is waiting now.
  bool entered = false;
  // Counts destroyed generators. It is atomic because it is read and raised without the mutex.
  std::atomic<int> finished{0};

  // Reports the arrival before blocking, so WaitEntered can return while the gate is still shut.
  // Both kinds of waiter share one condition variable, which is why notify_all is used: waking a
  // single waiter could pick the wrong one.
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
  }
  void Set(bool now_open) {
    std::lock_guard<std::mutex> lock(mutex);
    open = now_open;
    changed.notify_all();
  }
  // Gives up after kPatienceSeconds and returns false, so a build that never starts fails the test
  // instead of hanging it. The predicate also covers a walk that entered before this call.
  bool WaitEntered() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::duration<double>(kPatienceSeconds),
                            [this] { return entered; });
  }
};

class DeskGenerator : public LayoutGenerator {
 public:
  explicit DeskGenerator(std::shared_ptr<Gate> gate)
      : LayoutGenerator(u"", UIPart(), UIPart()), gate_(std::move(gate)) {}
  // The count rises when the last owner lets the generator go, which lets a test tell a finished
  // walk from a released one. The shared pointer keeps the gate alive until after this body.
  ~DeskGenerator() override { ++gate_->finished; }

  LayoutSubheader BuildLayout() override {
    LayoutSubheader section;
    section.id = u"subheader:desk";
    return section;
  }
  void BuildItems(const string16& path, LayoutSubheader& section) override {
    // The worker stops here, before any item exists, so a held build has delivered nothing.
    gate_->Wait();
    LayoutItem item;
    item.id = u"item:desk";
    item.text.title = path;
    section.items.push_back(item);
  }
  LocalFeedSource GetFeedSource(const string16& path) override {
    LocalFeedSource source;
    source.source = kContentSourceLocalFolder;
    source.url = FilePathToUrl(path);
    return source;
  }
  // The name is also the segment after "local:" in this generator's URIs, as in "local:desk/home"
  // and "local:desk/pics".
  string16 GetName() const override { return u"desk"; }
  string16 GetLayoutUri() const override { return u"local:desk/home"; }

 private:
  std::shared_ptr<Gate> gate_;
};

class DeskLayout : public LocalLayout {
 public:
  explicit DeskLayout(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}

 protected:
  void Generate() override { AddGenerator(std::make_unique<DeskGenerator>(gate_)); }

 private:
  std::shared_ptr<Gate> gate_;
};

class DeskFactory : public LocalLayoutFactory {
 public:
  // Each layout is new but shares the factory's one gate, so a test controls every build through
  // desk_.gate without knowing which layout runs it.
  std::shared_ptr<LocalLayout> Make() override { return std::make_shared<DeskLayout>(gate); }
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

// The channels host with the real sidebar controller.
class SidebarHost : public ChannelsHost {
 public:
  explicit SidebarHost(SearchProviders* registry) : ChannelsHost(registry), registry_(registry) {}
  SidebarMenuController* CreateSidebarMenuController(UIController* controller) override {
    return new SidebarMenuControllerChannels(controller, registry_);
  }

 private:
  SearchProviders* registry_;
};

// The key becomes the layout type, which lookups match; the shown name differs on purpose.
// Entry("Shopping", url) is titled "Shopping title", so a lookup by title would not find
// "Shopping".
ClientConfig_SidebarConfig Entry(const std::string& key, const string16& url,
                                 bool is_default = false) {
  ClientConfig_SidebarConfig entry;
  entry.set_name(key + " title");
  entry.set_layout_type(key);
  entry.set_layout_url(Utf16ToUtf8(url));
  entry.set_tooltip(key + " tip");
  entry.set_icon_url("uiparts:none");
  entry.set_is_default(is_default);
  return entry;
}

class SidebarControllerTest : public AccountLayoutTest {
 protected:
  void SetUp() override {
    AccountLayoutTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here before the window and servers are used.
    if (IsSkipped() || HasFatalFailure()) return;
    // This stored mark decides whether "Places" asks for a login. Clearing it gives each test the
    // state of a user who has never logged in.
    Storage::Instance()->Set(u"Prefs", u"Misc", u"LoggedInAtLeastOnce", u"");
    alice_ = account_.AddUser("alice@example.com", "secret");
    bob_ = account_.AddUser("bob@example.com", "hunter2");
    account_.AddCollection(alice_, kCollection, "Private");
    ConfigureServices();
    for (const char* path : {"/discover", "/shop", "/places"}) server_.PutLayout(path, "");
    // The order fixes the indices the tests click: 0 Discover, 1 Shopping, 2 Places, 3 Local.
    // Discover is the only default, and Local has no URL, so its URI must be worked out when it is
    // opened.
    Configure(
        {Entry("Discover", server_.Url("/discover"), true), Entry("Shopping", server_.Url("/shop")),
         Entry("Places", server_.Url("/places")), Entry("Local", string16())},
        {});
    // The cast succeeds only if the window was built through SidebarHost, so it also checks that
    // the host was installed in time.
    sidebar_ =
        dynamic_cast<SidebarMenuControllerChannels*>(controller_->GetSidebarMenuController());
    ASSERT_NE(sidebar_, nullptr);
  }
  void TearDown() override {
    AccountLayoutTest::TearDown();
    // The service configuration and the last local place live outside the fixture and would carry
    // over into the next test.
    testing_support::ResetBuiltInServiceConfig();
    RemovePreference(kLastLocalLayoutUriKey);
  }

  // The built-in configuration with the `partner` entries, then a new
  // configuration with the `current` ones made current.
  void Configure(const Entries& current, const Entries& partner) {
    // The partner list goes into the built-in configuration first, and the current record is
    // loaded over it. An empty `current` still loads a record, one without entries, which is the
    // case where the partner list shows. A failed assertion leaves only this helper, and the
    // caller runs on.
    ClientConfig built_in;
    for (const ClientConfig_SidebarConfig& entry : partner) *built_in.add_sidebar_config() = entry;
    ASSERT_TRUE(testing_support::SetBuiltInServiceConfig(
        built_in, builtInFolder_.File("default_fg_config.txt")));
    ClientConfig record;
    for (const ClientConfig_SidebarConfig& entry : current) *record.add_sidebar_config() = entry;
    ASSERT_TRUE(testing_support::LoadServiceConfig(record));
  }

  // Requests answered and what the store worker posted run, until a few
  // rounds in a row sent the account server nothing new.
  void SettleAccount() {
    size_t seen = account_.requests().size();
    // Three quiet rounds end the loop and 30 rounds bound it. If 5 requests were seen and the
    // rounds then find 5, 6, 6, 6, 6, quiet goes 1, 0, 1, 2, 3 and the loop stops after the fifth
    // round.
    for (int round = 0, quiet = 0; round < 30 && quiet < 3; ++round) {
      // Compares with the number the server is holding back rather than with zero, since a held
      // request stays live and would use up the whole wait.
      pump_.RunUntil([this] { return TSServerRequest::LiveCount() == account_.held(); });
      // Shared with the posted tasks because they can outlive this round if the wait below gives
      // up first.
      auto drained = std::make_shared<std::atomic<bool>>(false);
      // Handed back through the main queue, which wakes the pump.
      GetStoreWorkerPool()->Post(
          [drained] { ThreadQueue::Main()->Post([drained] { *drained = true; }); });
      pump_.RunUntil([&drained] { return drained->load(); });
      pump_.Drain();
      const size_t sent = account_.requests().size();
      quiet = sent == seen ? quiet + 1 : 0;
      seen = sent;
    }
  }
  // Returns whether the session was reached, but settles both ways, so follow-up requests and any
  // layout opened by the login are done before the caller looks. `anonymous` selects both the kind
  // of login and the state waited for.
  bool LogIn(const char16* name, const char16* password, bool anonymous) {
    LoginManager::Instance()->Login(name, password, anonymous);
    const bool in =
        pump_.RunUntil([anonymous] { return LoginManager::Instance()->IsLoggedIn(anonymous); });
    SettleAccount();
    Settle();
    return in;
  }
  // Settles after the state change, since a logout can itself open a layout, as it does while
  // "Places" shows.
  bool LogOut() {
    LoginManager::Instance()->Logout();
    const bool out = pump_.RunUntil([] { return LoginManager::Instance()->IsLoggedOut(false); });
    SettleAccount();
    Settle();
    return out;
  }

  // Entry `index` activated as a click would, the layout fetched.
  bool Click(size_t index) {
    // The index counts entries, not menu headers: entry 1 is menu header 2. The result says only
    // that loading settled, so it is true as well for a click that opened nothing, such as
    // "Places" while a login is wanted.
    sidebar_->OnHeaderClicked(index);
    return Settle();
  }
  string16 Current() const { return manager_->GetCurrentParams().name; }
  SidebarMenu* menu() { return controller_->GetSidebarMenu(); }
  PanelContainer* panels() { return controller_->GetPanelContainer(); }

  // Keeps the order and the repeats of the logged values, so comparing with a one-element vector
  // also proves that the event was logged exactly once.
  std::vector<int> Logged(const std::string& op) const {
    std::vector<int> values;
    for (const auto& entry : log_->entries()) {
      if (entry.op == op) values.push_back(entry.value);
    }
    return values;
  }
  // Asks the account server, not the client's store, so a test sees what was really sent.
  std::vector<uint64_t> Members() { return account_.Members(alice_, kCollection, "Attachment"); }

  // A feed of items with these ids and their own links.
  static ContentFeedPtr MakeFeed(const std::vector<std::string>& guids) {
    auto feed = std::make_shared<ContentFeed>(kContentSourceRss, u"http://photos.example.test/rss");
    feed->Initialize();
    for (const std::string& guid : guids) {
      auto item = std::make_shared<ContentItem>(feed);
      item->guid_ = Utf8ToUtf16(guid);
      item->link_ = u"http://photos.example.test/" + item->guid_;
      item->title_ = item->guid_;
      // Only items with a picture can be attached; nothing serves it.
      item->thumbnails_.push_back(
          MediaResource{u"http://127.0.0.1:9/" + item->guid_ + u".png", u"", u"", -1, -1});
      feed->AddItem(item, feed->GetUrl(), true);
    }
    feed->SetCompleteRange();
    return feed;
  }
  // Only the item is returned; this helper keeps no hold on the one-item feed it came from.
  static ContentItemPtr MakeItem(const std::string& guid) { return MakeFeed({guid})->items()[0]; }

  // The order of these members matters. Each installer takes the address of the object declared
  // before it, and reverse destruction uninstalls first. Being members, they are in place before
  // SetUp runs.
  DeskFactory desk_;
  LocalLayoutFactory::ScopedInstall installDesk_{&desk_};
  SidebarHost sidebarHost_{&registry_};
  UIControllerHost::ScopedInstall installSidebarHost_{&sidebarHost_};
  testing_support::ScopedTempDir builtInFolder_{"vistrama-sidebar-config"};
  uint64_t alice_ = 0;
  uint64_t bob_ = 0;
  // Not owned: it points at the controller belonging to controller_ and dangles once that is
  // deleted.
  SidebarMenuControllerChannels* sidebar_ = nullptr;
};

TEST_F(SidebarControllerTest, OneHeaderPerEntryTheLastDefaultWinsAndThePartnerListStandsIn) {
  struct Case {
    const char* what;
    Entries current;
    Entries partner;
    size_t entries;
    int defaultIndex;
  };
  const string16 url = server_.Url("/discover");
  // In the first row A and C are both defaults, and index 2 shows the later one winning. In the
  // third a single current entry hides both partner entries, so the lists are not merged. A
  // default index of -1 means none.
  const Case cases[] = {
      {"two defaults", {Entry("A", url, true), Entry("B", url), Entry("C", url, true)}, {}, 3, 2},
      {"partner's", {}, {Entry("P", url), Entry("Q", url, true)}, 2, 1},
      {"current over partner's", {Entry("A", url)}, {Entry("P", url), Entry("Q", url)}, 1, -1},
      {"none", {}, {}, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same live controller is reconfigured for each row, so the checks also show that it
    // rebuilds its entries and headers when the configuration changes.
    Configure(c.current, c.partner);
    EXPECT_EQ(sidebar_->entry_count(), c.entries);
    // The fixed "CHANNELS" header comes first.
    EXPECT_EQ(menu()->header_count(), c.entries + 1);
    EXPECT_EQ(sidebar_->default_index(), c.defaultIndex);
    const Entries& shown = c.current.empty() ? c.partner : c.current;
    for (size_t i = 0; i < c.entries; ++i) {
      EXPECT_EQ(sidebar_->GetEntryKey(i), Utf8ToUtf16(shown[i].layout_type()));
    }
  }
  // No default: nothing is activated.
  manager_->ClearLayout();
  // The last row left no entries, and the layout was cleared just before, so an empty name can
  // only mean that nothing was opened.
  sidebar_->ActivateDefaultItem();
  EXPECT_TRUE(Current().empty());
}

TEST_F(SidebarControllerTest, KeyLookupsFindTheFirstEntryIgnoringCase) {
  Configure({Entry("Discover", server_.Url("/discover")), Entry("shopping", server_.Url("/shop")),
             Entry("Shopping", server_.Url("/other"))},
            {});
  // Entries 1 and 2 both match when case is ignored, and the earlier one is returned.
  EXPECT_EQ(sidebar_->FindEntryIndex(u"SHOPPING"), 1u);
  EXPECT_EQ(sidebar_->FindEntryIndex(u"discover"), 0u);
  // A miss returns the number of entries, here 3, and not a negative value, so a result must be
  // compared with the count before it is used as an index.
  EXPECT_EQ(sidebar_->FindEntryIndex(u"Places"), 3u);
  EXPECT_TRUE(sidebar_->HasEntry(u"ShOpPiNg"));
  EXPECT_FALSE(sidebar_->HasEntry(u"Places"));
  EXPECT_TRUE(sidebar_->GetEntryKey(7).empty());
  // Each header still opens its own entry.
  ASSERT_TRUE(Click(2));
  // Clicks go by index and not by key: a key lookup for "Shopping" would have given entry 1 and
  // its /shop URL.
  EXPECT_EQ(manager_->GetCurrentParams().uri, server_.Url("/other"));
}

TEST_F(SidebarControllerTest, MakeParamsFillsOnlyAnEmptyUri) {
  using Params = LayoutBase::Params;
  // A URI already given is kept, even though "Shopping" has a configured one.
  EXPECT_EQ(sidebar_->MakeParams({u"Shopping", u"http://x.test/"}),
            (Params{u"Shopping", u"http://x.test/"}));
  // Matching ignores case, but the name comes back as the caller spelled it.
  EXPECT_EQ(sidebar_->MakeParams({u"shopping", u""}), (Params{u"shopping", server_.Url("/shop")}));
  EXPECT_EQ(sidebar_->MakeParams({u"Nothing", u""}), (Params{u"Nothing", u""}));
  // "Local": the last local feed delivered, else the first place.
  EXPECT_EQ(sidebar_->MakeParams({u"Local", u""}), (Params{u"Local", u"local:desk/home"}));
  SetPreference(kLastLocalLayoutUriKey, u"local:desk/pics");
  // The preference is read at each call: it changed after the previous lookup, with no
  // reconfiguration in between.
  EXPECT_EQ(sidebar_->MakeParams({u"LOCAL", u""}), (Params{u"LOCAL", u"local:desk/pics"}));
}

TEST_F(SidebarControllerTest, AClickOpensTheEntryAndOnTheShownChannelTogglesItsSection) {
  // Filled beforehand so that the click can be seen to clear it.
  controller_->GetSearchLayer()->SetSearchText(u"cats");
  ASSERT_TRUE(Click(1));
  EXPECT_EQ(Current(), u"Shopping");
  EXPECT_EQ(server_.Hits("/shop"), 1);
  EXPECT_TRUE(controller_->GetSearchLayer()->GetSearchText().empty());

  // Header 2 belongs to entry 1, as the fixed header takes position 0.
  SidebarMenuHeader* header = menu()->GetHeader(2);
  // The starting state is recorded, not assumed; one click must flip it and a second must bring it
  // back.
  const bool open = header->IsExpanded();
  ASSERT_TRUE(Click(1));
  EXPECT_NE(header->IsExpanded(), open);
  ASSERT_TRUE(Click(1));
  EXPECT_EQ(header->IsExpanded(), open);
  // Nothing fetched again.
  EXPECT_EQ(server_.Hits("/shop"), 1);
}

TEST_F(SidebarControllerTest, SectionsAndSearchLayoutsOpenThroughTheManager) {
  // The empty URI is filled from the entry and the query is appended to it, so the server is asked
  // for /shop?q=shoes.
  sidebar_->OpenSection(u"Shopping", string16(), u"?q=shoes");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(server_.Hits("/shop?q=shoes"), 1);
  // Nothing without a URI.
  sidebar_->OpenSection(u"Unknown", string16(), u"?q=x");
  EXPECT_EQ(Current(), u"Shopping");

  sidebar_->OpenSearchLayout(u"Discover", server_.Url("/discover"));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Current(), u"Discover");
}

TEST_F(SidebarControllerTest, ReactivateCurrentItemReloadsTheChannel) {
  ASSERT_TRUE(Click(1));
  // The current layout's entry again, the same params.
  sidebar_->ReactivateCurrentItem();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Current(), u"Shopping");
  // The feed controller clears the layout first: the default channel loads.
  manager_->ClearLayout();
  sidebar_->ReactivateCurrentItem();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Current(), u"Discover");
  EXPECT_EQ(manager_->GetCurrentParams().uri, server_.Url("/discover"));
  // The one hit belongs to the fallback just made; reloading Shopping before it fetched nothing
  // from the default channel.
  EXPECT_EQ(server_.Hits("/discover"), 1);
}

TEST_F(SidebarControllerTest, PlacesWaitsForALoginAfterAnEarlierOne) {
  // Never logged in: "Places" opens at once.
  ASSERT_TRUE(Click(2));
  EXPECT_EQ(Current(), u"Places");
  EXPECT_FALSE(panels()->GetLoginPanel()->IsShown());
  EXPECT_FALSE(panels()->GetRegistrationPanel()->IsShown());
  // Moves away from "Places", so that the next click on it can be seen to open nothing.
  ASSERT_TRUE(Click(0));

  // Logged out after a login: the login panel at (130, 110), nothing opens.
  Storage::Instance()->Set(u"Prefs", u"Misc", u"LoggedInAtLeastOnce", u"true");
  ASSERT_TRUE(Click(2));
  EXPECT_EQ(Current(), u"Discover");
  EXPECT_TRUE(panels()->GetLoginPanel()->IsShown());
  EXPECT_EQ(panels()->GetLoginPanel()->GetPosition(), (TSPoint{130, 110}));
  EXPECT_TRUE(sidebar_->open_places_after_login());

  // An anonymous login does not open it; the real one after it does.
  ASSERT_TRUE(LogIn(u"bob@example.com", u"hunter2", true));
  // The wish to open "Places" outlives the anonymous session, as the real login that follows
  // shows.
  EXPECT_EQ(Current(), u"Discover");
  ASSERT_TRUE(LogIn(u"alice@example.com", u"secret", false));
  EXPECT_EQ(Current(), u"Places");
  // The wish is used up once fulfilled, so a later login does not open the channel again.
  EXPECT_FALSE(sidebar_->open_places_after_login());
}

TEST_F(SidebarControllerTest, AFailedAnonymousLoginAsksForALoginButOpensNothingAfterIt) {
  Storage::Instance()->Set(u"Prefs", u"Misc", u"LoggedInAtLeastOnce", u"true");
  // Calls the manager directly because LogIn waits for a session that this wrong password never
  // gives.
  LoginManager::Instance()->Login(u"bob@example.com", u"wrong", true);
  ASSERT_TRUE(
      pump_.RunUntil([] { return LoginManager::Instance()->state() == kLoginStateLoginFailed; }));
  SettleAccount();
  ASSERT_TRUE(Click(2));
  EXPECT_TRUE(panels()->GetLoginPanel()->IsShown());
  // Showing the panel and remembering the wish are separate: after a failed anonymous login only
  // the first happens.
  EXPECT_FALSE(sidebar_->open_places_after_login());
  ASSERT_TRUE(LogIn(u"alice@example.com", u"secret", false));
  EXPECT_NE(Current(), u"Places");
}

TEST_F(SidebarControllerTest, AnAnonymousSessionGetsPlacesAtOnce) {
  ASSERT_TRUE(LogIn(u"bob@example.com", u"hunter2", true));
  // With this mark set, a logged-out click would bring up the login panel, so it is the anonymous
  // session that lets "Places" open.
  Storage::Instance()->Set(u"Prefs", u"Misc", u"LoggedInAtLeastOnce", u"true");
  ASSERT_TRUE(Click(2));
  EXPECT_EQ(Current(), u"Places");
}

TEST_F(SidebarControllerTest, LoggingOutWhilePlacesShowsReturnsToTheDefault) {
  ASSERT_TRUE(LogIn(u"alice@example.com", u"secret", false));
  ASSERT_TRUE(Click(2));
  ASSERT_EQ(Current(), u"Places");
  // Drops what opening the channel logged, so the values below come from the logout alone.
  log_->Clear();
  ASSERT_TRUE(LogOut());
  EXPECT_EQ(Logged("SetEndFeedMode"), std::vector<int>{10});
  EXPECT_EQ(Logged("SetViewChangeMode"), std::vector<int>{13});
  EXPECT_EQ(Current(), u"Discover");

  // Elsewhere a logout changes nothing.
  ASSERT_TRUE(LogIn(u"alice@example.com", u"secret", false));
  ASSERT_TRUE(Click(1));
  log_->Clear();
  ASSERT_TRUE(LogOut());
  EXPECT_TRUE(Logged("SetEndFeedMode").empty());
  EXPECT_EQ(Current(), u"Shopping");
}

TEST_F(SidebarControllerTest, StarringAddsToTheCollectionOnTheServerOnce) {
  const ContentFeedPtr feed = MakeFeed({"p0", "p1"});
  controller_->GetFeedController()->SetFeed(feed);
  const ContentItemPtr item = feed->items()[0];
  WallCell* cell = nullptr;
  // The cell appears only after the wall has taken up the feed, so it is polled for while the
  // queue runs.
  ASSERT_TRUE(pump_.RunUntil([&] { return (cell = wall()->GetCellForItem(item)) != nullptr; }));
  ASSERT_TRUE(LogIn(u"alice@example.com", u"secret", false));
  ASSERT_NE(CollectionManager::Instance()->GetCollection(false), nullptr);
  log_->Clear();
  // Looked up again because the login pumped the queue, and the wall may have changed its cells
  // meanwhile.
  cell = wall()->GetCellForItem(item);
  ASSERT_NE(cell, nullptr);
  // A highlight sets the overlay's target above zero. A successful star sets it back to zero,
  // which is the visible effect checked below.
  cell->SetHighlighted(true);
  ASSERT_GT(cell->overlay().to, 0.0f);
  EXPECT_TRUE(sidebar_->StarItem(false, item));
  EXPECT_EQ(Logged("LogItemEvent"), std::vector<int>{kItemStar});
  EXPECT_EQ(cell->overlay().to, 0.0f);
  SettleAccount();
  ASSERT_EQ(Members().size(), 1u);
  EXPECT_NE(CollectionManager::Instance()->FindAttachment(item, false), 0u);

  // Already held: false, nothing logged or sent.
  log_->Clear();
  // Taken before the second star and compared only after settling, so a request sent late would
  // still be counted.
  const size_t sent = account_.requests().size();
  cell->SetHighlighted(true);
  EXPECT_FALSE(sidebar_->StarItem(false, item));
  EXPECT_TRUE(Logged("LogItemEvent").empty());
  // A refused star leaves the cell's highlight alone.
  EXPECT_GT(cell->overlay().to, 0.0f);
  SettleAccount();
  EXPECT_EQ(account_.requests().size(), sent);
  EXPECT_EQ(Members().size(), 1u);

  // The public collection: event 17 (nothing reaches a server without one).
  EXPECT_TRUE(sidebar_->StarItem(true, MakeItem("p1")));
  EXPECT_EQ(Logged("LogItemEvent"), std::vector<int>{kItemBroadcast});
}

TEST_F(SidebarControllerTest, ADropWhileLoggedOutIsStarredAtTheNextCollectionNotice) {
  DragInfo empty;
  EXPECT_FALSE(sidebar_->OnContentItemDropped(empty));

  const ContentItemPtr item = MakeItem("p3");
  // False means not starred now, although the item is kept as pending and the registration panel
  // is shown.
  EXPECT_FALSE(sidebar_->OnContentItemDropped(DragInfo::OfItem(item, nullptr)));
  EXPECT_EQ(sidebar_->pending_item(), item);
  EXPECT_TRUE(panels()->GetRegistrationPanel()->IsShown());
  EXPECT_EQ(panels()->GetRegistrationPanel()->GetPosition(), (TSPoint{130, 110}));
  // A notice while logged out keeps it.
  CollectionManager::Changed().emit({});
  EXPECT_EQ(sidebar_->pending_item(), item);
  EXPECT_TRUE(Members().empty());

  ASSERT_TRUE(LogIn(u"alice@example.com", u"secret", false));
  SettleAccount();
  EXPECT_EQ(sidebar_->pending_item(), nullptr);
  // The log was not cleared since the drop, so a single event shows that the drop itself logged
  // nothing and the star came with the login.
  EXPECT_EQ(Logged("LogItemEvent"), std::vector<int>{kItemStar});
  ASSERT_EQ(Members().size(), 1u);
  // Keeps the body of the last collection edit. With no such request the text stays empty and the
  // check below fails.
  const std::string edit = account_.requests().empty() ? "" : [&] {
    std::string last;
    for (const auto& request : account_.requests()) {
      if (request.target.find("Collections/Edit/") != std::string::npos) last = request.xml;
    }
    return last;
  }();
  EXPECT_NE(edit.find("<ContentId>p3</ContentId>"), std::string::npos) << edit;
}

TEST_F(SidebarControllerTest, ALocalFeedDeliveredBecomesTheDefaultPlace) {
  sidebar_->OpenLocalFeed(u"desk/pics", u"Local", u"local:desk/home");
  EXPECT_EQ(Current(), u"Local");
  // The layout name changes at once, but the preference is written only when the feed is
  // delivered, so this has to be waited for.
  ASSERT_TRUE(pump_.RunUntil([] {
    string16 uri;
    return Preferences::Instance()->Get(kLastLocalLayoutUriKey, &uri) && !uri.empty();
  }));
  // The delivered feed replaces "local:desk/home", the place used while no preference is stored.
  EXPECT_EQ(sidebar_->local_layout()->GetDefaultUri(), u"local:desk/pics");
}

TEST_F(SidebarControllerTest, TheLocalEntryBuildsItsLayoutOnAWorker) {
  ASSERT_TRUE(Click(3));
  // The build runs on a worker, so the layout itself can arrive after the click has settled.
  ASSERT_TRUE(pump_.RunUntil([this] { return manager_->GetCurrentLayout() != nullptr; }));
  EXPECT_EQ(Current(), u"Local");
  EXPECT_EQ(manager_->GetCurrentParams().uri, u"local:desk/home");
}

TEST_F(SidebarControllerTest, DestroyingTheControllerMidLocalBuildIsClean) {
  // Shut before the click, or the worker could pass the gate before the test gets to it.
  desk_.gate->Set(false);
  ASSERT_TRUE(Click(3));
  // Makes sure the worker is inside the walk; otherwise the controller could be destroyed before
  // the build had begun.
  ASSERT_TRUE(desk_.gate->WaitEntered());
  // The window and its controller go while the worker walks.
  controller_->Close();
  delete controller_;
  controller_ = nullptr;
  pump_.Drain();
  // Zero shows that the generator outlives the controller: the worker still holds a share of it
  // while it waits at the gate.
  EXPECT_EQ(desk_.gate->finished.load(), 0);
  desk_.gate->Set(true);
  // The worker's share is released on the main thread with the late result,
  // which reaches nobody.
  ASSERT_TRUE(pump_.RunUntil([this] { return desk_.gate->finished.load() == 1; }));
}

}  // namespace
}  // namespace testing_support
}  // namespace tesselo
