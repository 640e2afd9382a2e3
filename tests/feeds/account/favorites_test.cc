// Favourites, sends and the places marks of the wall's items against the
// loopback account server: requests made while logged out wait for the
// collections that follow the next login; the account panel is offered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/ui/screen/content_layer.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/wall_cell.h"
#include "core/ui/screen/wall_layer.h"
#include "feeds/account/favorites_fixture.h"

namespace tesselo::testing_support {
namespace {

// Expected entries of ItemEvents(), in the order the changes were carried out. Only item stars and
// unstars land there: the feed test below ends with the list empty after a feed star and unstar.
constexpr int kItemStar = 15;
constexpr int kItemUnstar = 16;
// Despite its name this counts unstars as well as stars of items. It goes up when a request is
// carried out, not when it is made, so a star that waits for a login counts only after that login.
const std::string kStar = "kButtonMetadataStar";
// The same count for feeds, kept apart from the items' one: a star and an unstar of the feed
// together make 2.
const std::string kFeedStar = "kButtonMetadataFeedStar";
const std::string kAccountPanel = "kButtonMetadataShowRegistrationOrLoginPopup";
const std::string kStartMessage = "kButtonMetadataStartMessage";

// There is one waiting slot for items, not a queue, so the second star overwrites the first. The
// test follows that slot from the refused click through the login to the server's answer, then
// checks that logged-in clicks bypass it.
TEST_F(FavoritesTest, AStarWhileLoggedOutWaitsForTheCollectionsAfterTheLogin) {
  // Two requests: only the second is carried out; the panel is offered for
  // each (it shows once).
  Star(Item(0).get());
  EXPECT_TRUE(Panels()->GetRegistrationPanel()->IsShown());
  EXPECT_FALSE(Panels()->GetLoginPanel()->IsShown());
  Star(Item(1).get());
  EXPECT_FALSE(IsFavorite(Item(0).get()));
  EXPECT_FALSE(IsFavorite(Item(1).get()));
  EXPECT_EQ(delegate_->pending_favorite_item(), Item(1));
  // The offer is logged per refused click even though the panel is already on screen, while the
  // star count stays 0 because neither request has been carried out.
  EXPECT_EQ(Clicks(kAccountPanel), 2);
  EXPECT_EQ(Clicks(kStar), 0);
  // Collection notices before a login reached "Authorizing" run nothing.
  DsObjectManagerT<Collection>::Changed().emit({});
  // An empty change notice must not use up the slot. If it did, the star would be sent without a
  // session or lost before the login below.
  EXPECT_EQ(delegate_->pending_favorite_item(), Item(1));

  // The checks that follow do no waiting of their own, so they rely on LogIn returning only after
  // the collections have arrived and the waiting star has been answered.
  LogIn(u"alice@example.com", u"secret");
  EXPECT_EQ(delegate_->pending_favorite_item(), nullptr);
  EXPECT_FALSE(delegate_->authorizing());
  EXPECT_EQ(Edits(), 1);
  // An ASSERT, so that a login which sent nothing stops the test before back() is called on a list
  // that could be empty.
  ASSERT_EQ(Members("Attachment").size(), 1u);
  const std::string edit = Sent("Collections/Edit/").back();
  // The edit has to name the item starred second. Item(0) must not turn up at the server at all,
  // which the single member above also shows.
  EXPECT_NE(edit.find("<ContentId>p1</ContentId>"), std::string::npos) << edit;
  // The server's answer applied: the item on screen is a favourite.
  EXPECT_TRUE(IsFavorite(Item(1).get()));
  // A lookup gives the id of the collection entry, with 0 for none. Both the mark on the item and
  // this lookup are checked, since either could lag behind the other.
  EXPECT_NE(CollectionManager::Instance()->FindAttachment(Item(1), false), 0u);
  EXPECT_FALSE(IsFavorite(Item(0).get()));
  EXPECT_EQ(Clicks(kStar), 1);
  EXPECT_EQ(ItemEvents(), std::vector<int>{kItemStar});
  EXPECT_EQ(std::count(shared_.calls.begin(), shared_.calls.end(), "RecordFeatureUse 10"), 1);

  // Logged in, a star and an unstar go at once.
  Star(Item(2).get());
  Settle();
  EXPECT_EQ(Members("Attachment").size(), 2u);
  Unstar(Item(1).get());
  Settle();
  EXPECT_EQ(Members("Attachment").size(), 1u);
  EXPECT_EQ(CollectionManager::Instance()->FindAttachment(Item(1), false), 0u);
  EXPECT_EQ(ItemEvents(), (std::vector<int>{kItemStar, kItemStar, kItemUnstar}));
  // Three carried-out clicks: the delayed star of Item(1), the star of Item(2) and the unstar of
  // Item(1). The panel count stays at the 2 from before the login.
  EXPECT_EQ(Clicks(kStar), 3);
  EXPECT_EQ(Clicks(kAccountPanel), 2);
}

// Clicks on the stars of two items and the feed while the server's answers
// to the edits wait at the gate: the stars shown and the favourites here
// follow the last click at every step, and the server ends with it, each
// once, whichever answer comes first.
TEST_F(FavoritesTest, QuickClicksEndWithTheLastWhateverOrderTheAnswersComeIn) {
  LogIn(u"alice@example.com", u"secret");
  struct Case {
    const char* name;
    // The state all three members are put in before the gate is shut, so that a case can start
    // from favourites the server already knows.
    bool starred;
    std::vector<bool> clicks;  // true: star, false: unstar
  };
  // The first two cases end in the state they began with, the last two in the opposite one. An
  // implementation that drops a click because it matches the last confirmed state would fail only
  // in some of them, so both kinds are needed.
  const Case kCases[] = {
      {"unstar, star", true, {false, true}},
      {"star, unstar", false, {true, false}},
      {"star, unstar, star", false, {true, false, true}},
      {"unstar, star, unstar", true, {false, true, false}},
  };
  CollectionManager* collections = CollectionManager::Instance();
  // Members 0 and 1 are Item(1) and Item(2), member 2 is the feed. The casts give both branches of
  // the conditional one pointer type, as an item pointer and a feed pointer have none in common
  // otherwise.
  auto click = [this](size_t member, bool star) {
    PropertyGroup* group = member < 2 ? static_cast<PropertyGroup*>(Item(member + 1).get())
                                      : static_cast<PropertyGroup*>(feed_.get());
    const char16* key = member < 2 ? kItemFavoriteKey : kFeedFavoriteKey;
    if (star) {
      Star(group, key);
    } else {
      Unstar(group, key);
    }
  };
  // Compares the mark on each object with what the collections report. Item(0) is left out because
  // no click here touches it.
  auto expect_shown = [&](bool wish) {
    for (size_t i = 1; i <= 2; ++i) {
      EXPECT_EQ(wish, IsFavorite(Item(i).get())) << i;
      EXPECT_EQ(wish, collections->FindAttachment(Item(i), false) != 0) << i;
    }
    EXPECT_EQ(wish, IsFavorite(feed_.get(), kFeedFavoriteKey));
    EXPECT_EQ(wish, collections->FindFeed(feed_, false) != 0);
  };
  // Waits until each live request is one the server is holding. Without this, an edit still on its
  // way would be missing from gated() and the order of the answers would be left to chance.
  auto all_at_the_server = [this] {
    RunUntil([this] { return TSServerRequest::LiveCount() == server_.held(); });
  };
  for (const Case& c : kCases) {
    for (bool newest_first : {false, true}) {
      SCOPED_TRACE(std::string(c.name) +
                   (newest_first ? ", newest answer first" : ", oldest first"));
      // The starting stars are sent while the gate is open, so they are confirmed before the
      // clicks under test begin.
      if (c.starred) {
        for (size_t member = 0; member < 3; ++member) click(member, true);
        Settle();
      }
      expect_shown(c.starred);

      // Shut before the first click, so that no answer can slip in between two clicks of the
      // sequence.
      server_.ShutGate("Collections/Edit", true);
      for (bool star : c.clicks) {
        for (size_t member = 0; member < 3; ++member) click(member, star);
        // Checked with no Settle() before it: the display has to follow the click itself and may
        // not wait for an answer.
        expect_shown(star);
      }
      all_at_the_server();
      // The loop asks for the count again each time instead of fixing it beforehand, because an
      // answer may lead to a further edit that joins the queue.
      while (server_.gated() > 0) {
        // Index 0 is the oldest held answer and gated() - 1 the newest: with three held, newest
        // first releases index 2, then 1, then 0 if nothing new arrives. The ASSERT also keeps a
        // failed release from looping forever.
        ASSERT_TRUE(server_.ReleaseGated(newest_first ? server_.gated() - 1 : 0));
        Settle();
        // Lets an edit set off by the answer just released reach the gate before the loop
        // condition reads the count again.
        all_at_the_server();
        // A late answer to an earlier click must not flip the display back, so the last click is
        // expected after every single release, not just at the end.
        expect_shown(c.clicks.back());
      }
      server_.ShutGate("Collections/Edit", false);
      Settle();
      expect_shown(c.clicks.back());
      // Exact counts catch duplicates: ending starred gives the two items and the one feed once
      // each, ending unstarred gives nothing.
      EXPECT_EQ(Members("Attachment").size(), c.clicks.back() ? 2u : 0u);
      EXPECT_EQ(Members("Feed").size(), c.clicks.back() ? 1u : 0u);

      // Takes all stars away so that the next round starts from an empty collection, which the
      // cases with starred set to false depend on.
      for (size_t member = 0; member < 3; ++member) click(member, false);
      Settle();
      expect_shown(false);
    }
  }
  // Overtaken edits are an ordinary matter and must not surface as a message to the user in any of
  // the eight rounds.
  EXPECT_TRUE(notices_.messages.empty());
}

TEST_F(FavoritesTest, TheLoginPanelIsOfferedAfterAFirstLoginAndNothingDuringOne) {
  // This flag alone decides which of the two panels is offered: the first test leaves it unset and
  // gets the registration panel.
  SetLoggedInBefore(true);
  Star(Item(0).get());
  EXPECT_TRUE(Panels()->GetLoginPanel()->IsShown());
  EXPECT_FALSE(Panels()->GetRegistrationPanel()->IsShown());
  EXPECT_EQ(Clicks(kAccountPanel), 1);

  // A login under way: no panel, no log, the request kept.
  LoginManager::Instance()->SetState(kLoginStateAuthorizing);
  // Wipes the one offer logged above, so that the 0 below speaks for the second star only.
  log_->Clear();
  Star(Item(2).get());
  EXPECT_EQ(Clicks(kAccountPanel), 0);
  // Item(2) has replaced Item(0) in the slot, so a request made during a login is kept like any
  // other even though no panel is offered.
  EXPECT_EQ(delegate_->pending_favorite_item(), Item(2));
  // The login manager is reached through Instance() and is not owned by this test, so the forced
  // state is taken back before leaving.
  LoginManager::Instance()->SetState(kLoginStateNotLoggedIn);
}

TEST_F(FavoritesTest, AFailedLoginKeepsTheRequestsForTheNextOne) {
  Star(Item(0).get());
  LoginManager::Instance()->Login(u"alice@example.com", u"wrong", false);
  // Waits for the failure itself. Settling without it could end before the refusal has arrived,
  // and the checks would then describe a login still running.
  RunUntil([] { return LoginManager::Instance()->state() == kLoginStateLoginFailed; });
  Settle();
  // The failure has to clear the authorizing flag while leaving the slot alone; the second login
  // then works through the same request as if it were the first.
  EXPECT_FALSE(delegate_->authorizing());
  EXPECT_EQ(delegate_->pending_favorite_item(), Item(0));
  EXPECT_EQ(Edits(), 0);

  LogIn(u"alice@example.com", u"secret");
  EXPECT_EQ(delegate_->pending_favorite_item(), nullptr);
  EXPECT_EQ(Members("Attachment").size(), 1u);
  EXPECT_TRUE(IsFavorite(Item(0).get()));
}

TEST_F(FavoritesTest, AnAnonymousSessionCountsAsLoggedOutAndItsRequestSurvivesTheRealLogin) {
  // Bob's account stands in for an anonymous one.
  LoginManager::Instance()->Login(u"bob@example.com", u"hunter2", true);
  RunUntil([] { return LoginManager::Instance()->IsLoggedIn(true); });
  Settle();
  // IsLoggedIn(true) accepts an anonymous session and IsLoggedIn(false) does not. Were the session
  // a full one, the star below would be sent at once and the test would prove nothing.
  ASSERT_FALSE(LoginManager::Instance()->IsLoggedIn(false));
  log_->Clear();
  Star(Item(0).get());
  EXPECT_EQ(Clicks(kAccountPanel), 1);
  EXPECT_EQ(delegate_->pending_favorite_item(), Item(0));
  EXPECT_EQ(Edits(), 0);

  // The real login passes through "Not Logged In": the request survives it.
  std::vector<string16> states;
  // Collects each state the manager announces. Its sigslot base disconnects it when it is
  // destroyed, and the vector it points to is declared earlier, so it outlives the listener.
  struct StateLog : sigslot::has_slots<> {
    std::vector<string16>* states;
    void OnState(const string16& state) { states->push_back(state); }
  } state_log;
  state_log.states = &states;
  LoginManager::StateChanged.connect(&state_log, &StateLog::OnState);
  LogIn(u"alice@example.com", u"secret");
  // Confirms that the login really went through the logged-out state, the step at which a waiting
  // request could be thrown away.
  EXPECT_NE(std::find(states.begin(), states.end(), kLoginStateNotLoggedIn), states.end());
  EXPECT_EQ(delegate_->pending_favorite_item(), nullptr);
  EXPECT_EQ(Members("Attachment").size(), 1u);
}

TEST_F(FavoritesTest, FeedsAreStarredAndUnstarredTheSameWay) {
  Star(feed_.get(), kFeedFavoriteKey);
  EXPECT_FALSE(IsFavorite(feed_.get(), kFeedFavoriteKey));
  // Feeds wait in a slot of their own, so a waiting feed and a waiting item do not push each other
  // out.
  EXPECT_EQ(delegate_->pending_favorite_feed(), feed_);
  EXPECT_EQ(Clicks(kAccountPanel), 1);

  LogIn(u"alice@example.com", u"secret");
  EXPECT_EQ(delegate_->pending_favorite_feed(), nullptr);
  EXPECT_TRUE(IsFavorite(feed_.get(), kFeedFavoriteKey));
  EXPECT_EQ(Members("Feed").size(), 1u);
  EXPECT_NE(CollectionManager::Instance()->FindFeed(feed_, false), 0u);

  Unstar(feed_.get(), kFeedFavoriteKey);
  Settle();
  EXPECT_TRUE(Members("Feed").empty());
  EXPECT_EQ(CollectionManager::Instance()->FindFeed(feed_, false), 0u);
  // One for the star carried out after the login and one for the unstar. The refused click made
  // before the login adds nothing.
  EXPECT_EQ(Clicks(kFeedStar), 2);
  EXPECT_TRUE(ItemEvents().empty());
}

// A feed edit the server refuses: the wall's feed shows the server's state
// again, and putting its star back asks the item actions for nothing (no
// second edit, no second click logged).
TEST_F(FavoritesTest, ARefusedFeedEditShowsTheServersStarWithoutAnEditOfItsOwn) {
  LogIn(u"alice@example.com", u"secret");
  struct Case {
    const char* name;
    bool starred;  // before the refused click
  };
  const Case kCases[] = {{"a refused star", false}, {"a refused unstar", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The first case leaves the feed unstarred, so the second has to star it and have that
    // confirmed before its unstar can be refused.
    if (c.starred) {
      Star(feed_.get(), kFeedFavoriteKey);
      Settle();
      ASSERT_EQ(Members("Feed").size(), 1u);
    }
    ASSERT_EQ(c.starred, IsFavorite(feed_.get(), kFeedFavoriteKey));
    // Both counts are taken after the preparing star, which would otherwise be mistaken for an
    // edit set off by the refusal.
    const int edits = Edits();
    const int clicks = Clicks(kFeedStar);
    // Covers a single edit: the second case's preparing star comes after the first case's fault
    // and still has to succeed.
    server_.ScriptFault("Collections/Edit", AccountServer::Fault::kError6);
    if (c.starred) {
      Unstar(feed_.get(), kFeedFavoriteKey);
    } else {
      Star(feed_.get(), kFeedFavoriteKey);
    }
    Settle();
    EXPECT_EQ(c.starred, IsFavorite(feed_.get(), kFeedFavoriteKey));
    EXPECT_EQ(c.starred, CollectionManager::Instance()->FindFeed(feed_, false) != 0);
    EXPECT_EQ(Members("Feed").size(), c.starred ? 1u : 0u);
    // Exactly one more edit and one more click, the refused one. Restoring the mark as a user's
    // change would raise both to two.
    EXPECT_EQ(Edits(), edits + 1);
    EXPECT_EQ(Clicks(kFeedStar), clicks + 1);
  }
}

TEST_F(FavoritesTest, APendingSendOpensItsPanelWithTheItemAfterTheLogin) {
  delegate_->SendItem(Item(2));
  // A send made while logged out must not open its panel early, and its click is logged only once
  // the panel opens after the login.
  EXPECT_TRUE(Panels()->send_panels().empty());
  EXPECT_EQ(delegate_->pending_send_item(), Item(2));
  EXPECT_EQ(Clicks(kStartMessage), 0);

  LogIn(u"alice@example.com", u"secret");
  ASSERT_EQ(Panels()->send_panels().size(), 1u);
  SendPanel* panel = Panels()->send_panels()[0].get();
  EXPECT_EQ(panel->compose()->grid()->GetItems(), std::vector<ContentItemPtr>{Item(2)});
  EXPECT_EQ(delegate_->pending_send_item(), nullptr);
  EXPECT_EQ(Clicks(kStartMessage), 1);
  // The panel takes the keyboard focus when it opens, so that recipients can be typed at once.
  EXPECT_EQ(controller_->GetWindow()->GetState().focus, panel->recipients()->entry());
}

TEST_F(FavoritesTest, TenSendPanelsAreTheMostAndEachStandsFiveUnitsOn) {
  LogIn(u"alice@example.com", u"secret");
  Window* window = controller_->GetWindow();
  // The mouse location is kept in camera units, so the pixel position the panels are measured from
  // has to be converted first.
  window->GetState().mouseLoc = window->PixelToCamera(TSPoint{50, 60});
  log_->Clear();
  for (int i = 0; i < 10; ++i) delegate_->SendItem(Item(0));
  ASSERT_EQ(Panels()->send_panels().size(), 10u);
  EXPECT_EQ(Clicks(kStartMessage), 10);
  // The shift counts from one, not zero: with the mouse at (50, 60) the first three panels stand
  // at (55, 65), (60, 70) and (65, 75).
  for (size_t i = 0; i < 3; ++i) {
    const TSPoint origin = Panels()->send_panels()[i]->GetFrame().origin;
    EXPECT_NEAR(origin.x, 50.0f + 5 * (i + 1), 1e-3) << i;
    EXPECT_NEAR(origin.y, 60.0f + 5 * (i + 1), 1e-3) << i;
  }

  log_->Clear();
  // The eleventh send is dropped without a trace: no panel is replaced and nothing at all is
  // logged.
  delegate_->SendItem(Item(1));
  EXPECT_EQ(Panels()->send_panels().size(), 10u);
  EXPECT_TRUE(log_->entries().empty());
}

// The attachment grid refuses an item without a picture, and no item that
// may not be sent (a local file) is attached: sharing one opens no panel (an
// empty one could send nothing), asks for no login and logs nothing. A
// picture that failed before is refused only once tried: its panel is
// closed again at once.
TEST_F(FavoritesTest, ItemsTheAttachmentGridRefusesOpenNoSendPanel) {
  const struct {
    const char* name;
    std::vector<MediaResource> thumbnails;
    bool can_send;
    // True when the item can be turned down by looking at it. False means the refusal shows only
    // when the grid tries the picture, by which time a login has already been asked for.
    bool refused_before_trying;
  } kCases[] = {
      {"no thumbnails", {}, true, true},
      {"a local file", Item(0)->thumbnails_, false, true},
      // Last: it asks for a login.
      {"a thumbnail that has failed", {MediaResource{u"", u"", u"", -1, -1}}, true, false},
  };
  // Builds an item that belongs to the wall's feed but is not added to its list, so only the two
  // given properties differ between cases.
  auto bare_item = [this](const std::vector<MediaResource>& thumbnails, bool can_send) {
    auto item = std::make_shared<ContentItem>(feed_);
    item->guid_ = u"bare";
    item->thumbnails_ = thumbnails;
    item->canSend_ = can_send;
    return item;
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    log_->Clear();
    delegate_->SendItem(bare_item(c.thumbnails, c.can_send));
    EXPECT_TRUE(Panels()->send_panels().empty());
    EXPECT_EQ(Clicks(kStartMessage), 0);
    // The last case skips these checks because its item does wait for the login, which is why it
    // has to come last: its waiting item would spoil the checks of a case after it.
    if (c.refused_before_trying) {
      EXPECT_EQ(delegate_->pending_send_item(), nullptr);
      EXPECT_EQ(Clicks(kAccountPanel), 0);
      EXPECT_FALSE(Panels()->GetRegistrationPanel()->IsShown());
    }
  }

  LogIn(u"alice@example.com", u"secret");
  // The login has carried out the waiting send of the last case. Its panel was opened, the picture
  // refused and the panel closed, so none remains.
  EXPECT_TRUE(Panels()->send_panels().empty());
  delegate_->SendItem(Item(0));
  ASSERT_EQ(Panels()->send_panels().size(), 1u);
  // The same items again, now with a good panel open. A refused item must neither close that panel
  // nor be added to its grid.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    log_->Clear();
    delegate_->SendItem(bare_item(c.thumbnails, c.can_send));
    ASSERT_EQ(Panels()->send_panels().size(), 1u);
    EXPECT_EQ(Panels()->send_panels()[0]->compose()->grid()->GetItems(),
              std::vector<ContentItemPtr>{Item(0)});
    EXPECT_EQ(Clicks(kStartMessage), 0);
  }
}

TEST_F(FavoritesTest, PlacesMarksFollowTheStarOnlyInThePlacesLayout) {
  LogIn(u"alice@example.com", u"secret");
  Star(Item(0).get());
  Settle();
  WallLayer* wall = controller_->GetMainLayer()->content().GetWallLayer();
  WallCell* cell = wall->GetCellForItem(Item(0));
  ASSERT_NE(cell, nullptr);

  // Elsewhere nothing is marked.
  host_.currentLayout = u"Photos";
  // A copy, not a reference, so it keeps the values from before the unstar.
  const AnimatedValue<float> untouched = cell->overlay();
  Unstar(Item(0).get());
  EXPECT_EQ(cell->overlay().to, untouched.to);
  EXPECT_EQ(cell->overlay().duration, untouched.duration);
  Settle();
  // Puts the star back so that the places half begins with a starred item and its unstar is a real
  // change.
  Star(Item(0).get());
  Settle();

  host_.currentLayout = ScreenItemUIDelegate::kPlacesLayout;
  Unstar(Item(0).get());
  // Read before Settle(), as the animation is started by the click and does not wait for the
  // server. Unstarring goes to 0.4 in 0.7, starring back to 0 in 0.3.
  EXPECT_FLOAT_EQ(cell->overlay().to, 0.4f);
  EXPECT_FLOAT_EQ(cell->overlay().duration, 0.7f);
  Settle();
  EXPECT_EQ(Members("Attachment").size(), 0u);
  Star(Item(0).get());
  EXPECT_FLOAT_EQ(cell->overlay().to, 0.0f);
  EXPECT_FLOAT_EQ(cell->overlay().duration, 0.3f);
  // An item without a cell is passed over.
  delegate_->MarkPlacesCell(MakeFeed(u"http://other.example.test/", 1)->items()[0], true);
}

TEST_F(FavoritesTest, LogoutClearsTheMarksOfEveryLiveItemAndFeed) {
  LogIn(u"alice@example.com", u"secret");
  // A feed no wall shows, it and its item favourites too.
  ContentFeedPtr elsewhere = MakeFeed(u"http://elsewhere.example.test/", 1);
  // Set in the initialize mode, which marks the feed and its item without asking for an edit. The
  // server therefore never hears of these favourites, yet logout has to clear them too.
  elsewhere->items()[0]->Set(kItemFavoriteKey, u"true", PropertyGroup::kChangeInitialize);
  elsewhere->Set(kFeedFavoriteKey, u"true", PropertyGroup::kChangeInitialize);
  Star(Item(1).get());
  Star(feed_.get(), kFeedFavoriteKey);
  Settle();
  ASSERT_TRUE(IsFavorite(Item(1).get()));
  ASSERT_TRUE(IsFavorite(feed_.get(), kFeedFavoriteKey));
  // Taken after the two real stars have settled, so any later edit could only come from the
  // logout.
  const int edits = Edits();

  LoginManager::Instance()->Logout();
  RunUntil([] { return LoginManager::Instance()->state() == kLoginStateNotLoggedIn; });
  Settle();
  EXPECT_FALSE(IsFavorite(Item(1).get()));
  EXPECT_FALSE(IsFavorite(elsewhere->items()[0].get()));
  EXPECT_FALSE(IsFavorite(feed_.get(), kFeedFavoriteKey));
  EXPECT_FALSE(IsFavorite(elsewhere.get(), kFeedFavoriteKey));
  // Taking the marks away is no one's unstar.
  EXPECT_EQ(Edits(), edits);
  // The marks are removed when nobody is logged in, just when a removal taken for a click would be
  // put in the waiting slot.
  EXPECT_EQ(delegate_->pending_favorite_item(), nullptr);
  EXPECT_EQ(delegate_->pending_favorite_feed(), nullptr);
}

// A star made on a feed that a wall showed then; by the login the feed is no
// wall's any more (still starred) or gone (dropped).
TEST_F(FavoritesTest, APendingStarOfAFeedNoWallShowsCountsAndOfAGoneFeedIsDropped) {
  // The delegate is attached only for the click, since without one the star would be stored with
  // no request made. Detaching it afterwards stands for the feed leaving the wall.
  auto star_on_wall_then_leave = [this](const ContentFeedPtr& feed) {
    feed->uiDelegate_ = delegate_;
    Star(feed->items()[0].get());
    feed->uiDelegate_ = nullptr;
  };
  ContentFeedPtr hidden = MakeFeed(u"http://hidden.example.test/", 1);
  // Held separately from its feed, so the comparison with the slot stays valid. In the second half
  // the same kind of pointer keeps the item alive after its feed has gone.
  const ContentItemPtr kept = hidden->items()[0];
  star_on_wall_then_leave(hidden);
  ASSERT_EQ(delegate_->pending_favorite_item(), kept);
  LogIn(u"alice@example.com", u"secret");
  EXPECT_EQ(Members("Attachment").size(), 1u);
  EXPECT_TRUE(IsFavorite(kept.get()));
  EXPECT_EQ(ItemEvents(), std::vector<int>{kItemStar});

  LoginManager::Instance()->Logout();
  RunUntil([] { return LoginManager::Instance()->state() == kLoginStateNotLoggedIn; });
  Settle();
  ContentFeedPtr gone = MakeFeed(u"http://gone.example.test/", 1);
  const ContentItemPtr orphan = gone->items()[0];
  star_on_wall_then_leave(gone);
  ASSERT_EQ(delegate_->pending_favorite_item(), orphan);
  // Drops the test's reference to the feed while orphan still holds the item. What is left is a
  // waiting item whose feed can no longer be reached.
  gone.reset();
  const int edits = Edits();
  LogIn(u"alice@example.com", u"secret");
  EXPECT_EQ(delegate_->pending_favorite_item(), nullptr);
  EXPECT_EQ(Edits(), edits);
  EXPECT_FALSE(IsFavorite(orphan.get()));
}

TEST_F(FavoritesTest, WithoutAWindowTheAccountPanelSitsAtTheMargin) {
  UIController* closed = UIController::Create();
  ASSERT_NE(closed, nullptr);
  auto* delegate = dynamic_cast<ScreenItemUIDelegate*>(closed->GetFeedController()->ui_delegate());
  ASSERT_NE(delegate, nullptr);
  // False because nobody is logged in. The call is made for its side effect, placing the panel
  // that the next check reads.
  EXPECT_FALSE(delegate->RequestFavoriteItem(Item(0)));
  EXPECT_EQ(closed->GetPanelContainer()->GetRegistrationPanel()->GetFrame().origin,
            (TSPoint{20, 20}));
  // With no window there is no mouse to follow: the margin (20, 20) plus the offset (5, 5) gives
  // (25, 25), and the panel's size plays no part.
  EXPECT_EQ(delegate->GetPanelPosition({100, 100}, {5, 5}), (TSPoint{25, 25}));
  delete closed;
}

TEST_F(FavoritesTest, PanelsFollowTheMouseInsideTheWindow) {
  Window* window = controller_->GetWindow();
  const TSRect viewport = window->GetViewport();
  // The position passes through camera units and back in floating point, so a hundredth of a unit
  // either way is accepted.
  auto near = [](TSPoint a, TSPoint b) {
    return std::abs(a.x - b.x) < 1e-2f && std::abs(a.y - b.y) < 1e-2f;
  };
  window->GetState().mouseLoc = window->PixelToCamera(TSPoint{100, 80});
  EXPECT_PRED2(near, delegate_->GetPanelPosition({50, 40}, {5, 5}), (TSPoint{105, 85}));
  window->GetState().mouseLoc =
      window->PixelToCamera(TSPoint{viewport.size.w - 10, viewport.size.h - 10});
  // The mouse is 10 from each edge, so a 50 by 40 panel would stick out. It is pulled back to its
  // own size plus the margin of 20: 50 + 20 = 70 from the right and 40 + 20 = 60 from the bottom.
  EXPECT_PRED2(near, delegate_->GetPanelPosition({50, 40}, {0, 0}),
               (TSPoint{viewport.size.w - 70, viewport.size.h - 60}));
}

TEST_F(FavoritesTest, TheQuickFeedsAskForTheCurrentFeedAndSelect) {
  EXPECT_TRUE(delegate_->IsCurrentFeed(feed_.get()));
  const ContentFeedPtr other = MakeFeed(u"http://other.example.test/", 1);
  EXPECT_FALSE(delegate_->IsCurrentFeed(other.get()));
  // A null feed is answered with false, even though a feed is current at this point.
  EXPECT_FALSE(delegate_->IsCurrentFeed(nullptr));
  delegate_->SelectItem(Item(1));
  EXPECT_EQ(controller_->GetFeedController()->GetSelectedItem(), Item(1));
  // The placeholder filter menu has no selection.
  EXPECT_TRUE(delegate_->GetFilterMenuLabel().empty());
}

TEST(PanelPlacementTest, TwentyUnitsInsideEveryEdge) {
  const TSRect window{{0, 0}, {800, 600}};
  const TSSize panel{200, 100};
  struct Case {
    const char* name;
    TSPoint mouse;
    TSPoint offset;
    TSPoint expected;
  };
  // Touching an edge is allowed; only going past it moves the panel to 20 inside. At x = 600 the
  // right side is 600 + 200 = 800 and stays, while 601 gives 801 and becomes 800 - 200 - 20 = 580.
  // Each axis is settled by itself, so (-50, 700) turns into (20, 480).
  const Case kCases[] = {
      {"inside", {300, 200}, {0, 0}, {300, 200}},
      {"inside with the offset", {300, 200}, {10, 10}, {310, 210}},
      {"at the left edge", {0, 200}, {0, 0}, {0, 200}},
      {"beyond the left edge", {-1, 200}, {0, 0}, {20, 200}},
      {"the offset takes it beyond the top", {300, 5}, {0, -10}, {300, 20}},
      {"touching the right edge", {600, 200}, {0, 0}, {600, 200}},
      {"beyond the right edge", {601, 200}, {0, 0}, {580, 200}},
      {"far beyond the right edge", {5000, 200}, {0, 0}, {580, 200}},
      {"touching the bottom edge", {300, 500}, {0, 0}, {300, 500}},
      {"beyond the bottom edge", {300, 590}, {0, 0}, {300, 480}},
      {"beyond two edges", {-50, 700}, {0, 0}, {20, 480}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ScreenItemUIDelegate::PlacePanel(c.mouse, window, panel, c.offset), c.expected);
  }
  // A window not at the origin keeps its own edges.
  EXPECT_EQ(ScreenItemUIDelegate::PlacePanel({0, 0}, TSRect{{100, 50}, {800, 600}}, panel, {0, 0}),
            (TSPoint{120, 70}));
}

}  // namespace
}  // namespace tesselo::testing_support
