// The content layer: its displays, the animated switch between them, the
// feed events held back while a switch animates, and what a switch logs.
#include "core/ui/screen/content_layer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/ui/screen/slideshow_controller.h"
#include "screen/recording_screen_fixture.h"

namespace tesselo {
namespace {

using testing_support::Narrow;
using testing_support::RecordingScreenTest;
using Calls = std::vector<std::string>;

// A display that records the calls it gets as "<name>.<call>" and, unless
// told to wait, leaves at once when asked to.
class TestDisplay : public Layer2D, public ContentDisplayLayer {
 public:
  // Starts hidden; the content layer shows a display when it becomes current.
  TestDisplay(ContentLayer* owner, std::string name, Calls* calls)
      : ContentDisplayLayer(owner), name_(std::move(name)), calls_(calls) {
    SetHidden(true);
  }

  Layer* GetLayer() override { return this; }
  void RefreshView() override { Record("RefreshView"); }
  // The URL tells which feed arrived. "SetFeed none" is the mark of a display that has been left
  // and gives up its feed.
  void SetFeed(const ContentFeedPtr& feed) override {
    Record(feed == nullptr ? "SetFeed none" : "SetFeed " + Narrow(feed->GetUrl()));
  }
  void ShowItem(const ContentItemPtr& item) override {
    Record(item == nullptr ? "ShowItem none" : "ShowItem " + Narrow(item->guid_));
  }
  // Null means there is nothing to carry across, so switches between these displays are plain
  // cross-fades.
  VsLayoutLayer* GetTransitionLayer() override {
    Record("GetTransitionLayer");
    return nullptr;
  }
  void PrepareTransitionLayer(VsLayoutLayer*) override { Record("Prepare"); }
  void OnTransitionLayerLaidOut(VsLayoutLayer*) override { Record("LaidOut"); }
  // Without `wait` the switch continues inside this call, so ShowDisplay returns with the
  // animation already running. With it the switch stays in the leaving state until a test calls
  // ContinueTransition.
  void BeginTransitionOut() override {
    Record("BeginOut");
    if (!wait) contentLayer_->ContinueTransition(this);
  }
  void CancelTransitionOut() override { Record("CancelOut"); }
  // Leaves both reference arguments as they are, which hands over no layer.
  void TakeTransitionLayer(VsLayoutLayer*&, TSRect&) override { Record("Take"); }
  void PlaceTransitionLayer(VsLayoutLayer*, TSRect&) override { Record("Place"); }
  void AdoptTransitionLayer(VsLayoutLayer*&) override { Record("Adopt"); }

  // Set before ShowDisplay; it is read once, when the display is asked to leave.
  bool wait = false;

 private:
  void Record(const std::string& call) { calls_->push_back(name_ + "." + call); }

  std::string name_;
  // Borrowed from the fixture and shared by all three displays, so the order of calls across
  // displays can be compared.
  Calls* calls_;
};

// Keeps each display announced by displayChanged, in order. The has_slots base disconnects the
// signal when this object is destroyed.
class DisplayLog : public sigslot::has_slots<> {
 public:
  void OnDisplayChanged(const ContentDisplayLayer* display) { displays.push_back(display); }
  std::vector<const ContentDisplayLayer*> displays;
};

// Three test displays in the content layer; `a` is current, the feed
// "http://f.example/rss" with items g0 and g1 is the controller's.
class ContentLayerTest : public RecordingScreenTest {
 protected:
  // The base fixture must run first, as it provides main_ and the controllers. The first switch to
  // `a` comes before the signal is connected and the calls are cleared, so tests start with both
  // records empty.
  void SetUp() override {
    RecordingScreenTest::SetUp();
    content_ = &main_->content();
    for (const char* name : {"a", "b", "c"}) {
      // The content layer gets a raw pointer; displays_ stays the owner.
      displays_.push_back(std::make_unique<TestDisplay>(content_, name, &calls_));
      content_->AddChild(displays_.back().get());
    }
    a_ = displays_[0].get();
    b_ = displays_[1].get();
    c_ = displays_[2].get();
    feed_ = MakeFeed(u"http://f.example/rss");
    feeds_->SetFeed(feed_);
    content_->SetDisplay(a_);
    content_->displayChanged.connect(&changes_, &DisplayLog::OnDisplayChanged);
    calls_.clear();
  }
  // The current display is dropped while the window is still open, since SetDisplay does nothing
  // without one. The displays are then destroyed before the base fixture takes down the layer that
  // refers to them.
  void TearDown() override {
    if (controller_->GetWindow() != nullptr) content_->SetDisplay(nullptr);
    displays_.clear();
    RecordingScreenTest::TearDown();
  }

  // Marks the range complete after adding the items, so the feed does not count as still loading.
  static ContentFeedPtr MakeFeed(const string16& url) {
    auto feed = std::make_shared<ContentFeed>(kContentSourceRss, url);
    feed->Initialize();
    for (const char16* guid : {u"g0", u"g1"}) {
      auto item = std::make_shared<ContentItem>(feed);
      item->guid_ = guid;
      feed->AddItem(item, url, true);
    }
    feed->SetCompleteRange();
    return feed;
  }
  // Starts a switch from `a` to `to` that is animating.
  void AnimateTo(TestDisplay* to) {
    // Needs the current display's `wait` to be false, or the switch would stop in the leaving
    // state. The calls made so far are cleared, so tests see only what happens during the
    // animation and after it.
    content_->ShowDisplay(to);
    ASSERT_EQ(content_->GetTransitionState(), ContentLayer::kTransitionAnimating);
    calls_.clear();
  }

  ContentLayer* content_ = nullptr;
  Calls calls_;
  std::vector<std::unique_ptr<TestDisplay>> displays_;
  TestDisplay* a_ = nullptr;
  TestDisplay* b_ = nullptr;
  TestDisplay* c_ = nullptr;
  DisplayLog changes_;
  ContentFeedPtr feed_;
};

// Follows one switch through its three states. `a` waits, so the leaving state can be looked at
// before the test itself lets the switch go on.
TEST_F(ContentLayerTest, ASwitchLeavesThenAnimatesForOneSecondThenIsIdle) {
  a_->wait = true;
  content_->ShowDisplay(b_);
  EXPECT_EQ(content_->GetTransitionState(), ContentLayer::kTransitionLeaving);
  // While `a` is leaving, `b` has not been touched: the current display, the signal and the pane
  // change only once the departure continues.
  EXPECT_EQ(calls_, (Calls{"a.GetTransitionLayer", "a.BeginOut"}));
  EXPECT_EQ(content_->GetCurrentDisplay(), a_);
  EXPECT_TRUE(changes_.displays.empty());
  EXPECT_FALSE(content_->transition_pane()->active());

  // Only the display being left may continue.
  content_->ContinueTransition(b_);
  EXPECT_EQ(content_->GetTransitionState(), ContentLayer::kTransitionLeaving);
  calls_.clear();
  content_->ContinueTransition(a_);
  EXPECT_EQ(content_->GetTransitionState(), ContentLayer::kTransitionAnimating);
  // `b` has its feed before it is asked for a place, so it can answer from its own content.
  EXPECT_EQ(calls_, (Calls{"a.Take", "b.SetFeed http://f.example/rss", "b.Place"}));
  EXPECT_EQ(content_->GetCurrentDisplay(), b_);
  EXPECT_EQ(changes_.displays, (std::vector<const ContentDisplayLayer*>{b_}));
  EXPECT_FALSE(b_->IsHidden());
  EXPECT_TRUE(content_->transition_pane()->active());
  // No display is the default key layer while two are on screen; `b` becomes it once the switch
  // ends.
  EXPECT_EQ(window_->GetDefaultKeyLayer(), nullptr);

  // Nothing carried: a plain cross-fade over 1.0 s.
  calls_.clear();
  // Half the time is also the midpoint of the easing, so both displays are at about half opacity.
  Step(0.5);
  EXPECT_NEAR(a_->GetOpacity(), 0.5f, 2e-3f);
  EXPECT_NEAR(b_->GetOpacity(), 0.5f, 2e-3f);
  // Brings the time to 0.875, still short of the end. The last 0.125 makes exactly 1.0, as these
  // fractions add up without rounding.
  Step(0.375);
  EXPECT_EQ(content_->GetTransitionState(), ContentLayer::kTransitionAnimating);
  EXPECT_TRUE(calls_.empty());
  Step(0.125);
  EXPECT_EQ(content_->GetTransitionState(), ContentLayer::kTransitionIdle);
  // The left display keeps its feed through the fade, because it is still visible, and gives it up
  // only at the end.
  EXPECT_EQ(calls_, Calls{"a.SetFeed none"});
  EXPECT_TRUE(a_->IsHidden());
  EXPECT_FLOAT_EQ(b_->GetOpacity(), 1.0f);
  EXPECT_FALSE(b_->HasTransform());
  EXPECT_FALSE(content_->transition_pane()->active());
  EXPECT_EQ(window_->GetDefaultKeyLayer(), b_);
  EXPECT_EQ(content_->leaving_display(), nullptr);
  EXPECT_EQ(content_->entering_display(), nullptr);
}

TEST_F(ContentLayerTest, ASelectionDuringTheAnimationReachesTheDisplayOnceAfterIt) {
  feeds_->SetSelectedItem(feed_->items()[0]);
  AnimateTo(b_);
  // The feed controller refuses selections while the switch animates; a
  // cleared selection is reported and held back.
  feeds_->SetSelectedItem(feed_->items()[1]);
  EXPECT_EQ(feeds_->GetSelectedItem(), feed_->items()[0]);
  feeds_->ClearSelection();
  // One more event, sent by hand. However often the selection is reported during the switch, a
  // single ShowItem is expected after it.
  feeds_->feedEvent_.emit(feeds_, FeedController::kSelectedItemChanged);
  EXPECT_TRUE(calls_.empty());
  Step(1.0);
  // `a` is released first, then `b` catches up with the selection as it stands at the end, which
  // is none.
  EXPECT_EQ(calls_, (Calls{"a.SetFeed none", "b.ShowItem none"}));
  // Once idle, selections go straight through.
  calls_.clear();
  feeds_->SetSelectedItem(feed_->items()[1]);
  EXPECT_EQ(calls_, Calls{"b.ShowItem g1"});
}

// The feed is replaced and then reported as updated while the switch runs. Both events must merge
// into one SetFeed with the new feed.
TEST_F(ContentLayerTest, AFeedChangeDuringTheAnimationReachesTheDisplayOnceAfterIt) {
  AnimateTo(b_);
  const ContentFeedPtr other = MakeFeed(u"http://g.example/rss");
  feeds_->SetFeed(other);
  feeds_->feedEvent_.emit(feeds_, FeedController::kFeedUpdated);
  EXPECT_TRUE(calls_.empty());
  // The content layer itself moves to the new feed at once; only the display's share is held back.
  EXPECT_EQ(content_->observed_feed(), other);
  Step(1.0);
  EXPECT_EQ(calls_, (Calls{"a.SetFeed none", "b.SetFeed http://g.example/rss"}));
  calls_.clear();
  // When idle, an update hands the display the same feed again without delay.
  feeds_->feedEvent_.emit(feeds_, FeedController::kFeedUpdated);
  EXPECT_EQ(calls_, Calls{"b.SetFeed http://g.example/rss"});
}

// Each case starts a switch from `a` to `b`, stops it in one of its two running states and then
// asks for a target. The expected calls are those of the second request alone.
TEST_F(ContentLayerTest, ShowDisplayToTheEnteringDisplayIsInertToAnotherItCancelsFirst) {
  struct Case {
    const char* name;
    bool animating;
    TestDisplay* target;
    Calls calls;
    ContentLayer::TransitionState state;
  };
  // A departure that is cancelled starts over for the new target. `a` stays current throughout, so
  // it is asked for its layer again but does not lose its feed.
  const Case cases[] = {
      {"leaving, same target", false, b_, {}, ContentLayer::kTransitionLeaving},
      {"leaving, other target",
       false,
       c_,
       {"a.CancelOut", "a.GetTransitionLayer", "a.BeginOut"},
       ContentLayer::kTransitionLeaving},
      {"animating, same target", true, b_, {}, ContentLayer::kTransitionAnimating},
      // The running switch ends at b, which then starts leaving for c.
      {"animating, other target",
       true,
       c_,
       {"a.SetFeed none", "b.GetTransitionLayer", "b.BeginOut"},
       ContentLayer::kTransitionLeaving},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    content_->SetDisplay(a_);
    // `a` waits only in the leaving cases. `b` waits in all of them, so the last case stops as `b`
    // starts to leave and does not run on to `c`.
    a_->wait = !c.animating;
    b_->wait = true;
    content_->ShowDisplay(b_);
    calls_.clear();
    content_->ShowDisplay(c.target);
    EXPECT_EQ(calls_, c.calls);
    EXPECT_EQ(content_->GetTransitionState(), c.state);
    // Ends whatever switch is still pending, so the next case begins idle at `a`.
    content_->SetDisplay(a_);
  }
}

TEST_F(ContentLayerTest, CancelWorksFromBothStates) {
  // Leaving: the display being left is told; SetDisplay then switches at
  // once.
  a_->wait = true;
  content_->ShowDisplay(b_);
  calls_.clear();
  content_->SetDisplay(c_);
  // An immediate switch asks for no transition layer and no place: the old display drops its feed
  // and the new one receives it.
  EXPECT_EQ(calls_, (Calls{"a.CancelOut", "a.SetFeed none", "c.SetFeed http://f.example/rss"}));
  EXPECT_EQ(content_->GetTransitionState(), ContentLayer::kTransitionIdle);
  EXPECT_EQ(content_->GetCurrentDisplay(), c_);
  EXPECT_TRUE(a_->IsHidden());

  // Animating: finished at once, with what it held back.
  content_->SetDisplay(a_);
  a_->wait = false;
  AnimateTo(b_);
  feeds_->ClearSelection();
  feeds_->feedEvent_.emit(feeds_, FeedController::kSelectedItemChanged);
  content_->SetDisplay(c_);
  // Two switches show here in order: the running one ends with `b` current and given the held back
  // selection, then `b` is left for `c`.
  EXPECT_EQ(calls_, (Calls{"a.SetFeed none", "b.ShowItem none", "b.SetFeed none",
                           "c.SetFeed http://f.example/rss"}));
  EXPECT_FALSE(content_->transition_pane()->active());

  // A selection while leaving cancels the departure and reaches the display
  // that stays.
  content_->SetDisplay(a_);
  a_->wait = true;
  content_->ShowDisplay(b_);
  calls_.clear();
  // The cancel comes before the item, so `a` has stopped leaving when it is told what to show.
  feeds_->SetSelectedItem(feed_->items()[1]);
  EXPECT_EQ(calls_, (Calls{"a.CancelOut", "a.ShowItem g1"}));
  EXPECT_EQ(content_->GetTransitionState(), ContentLayer::kTransitionIdle);
  EXPECT_EQ(content_->GetCurrentDisplay(), a_);
}

// Uses the layer's own wall and detail views, with one pair of test displays for contrast. That
// pair stops the slideshow too but logs nothing.
TEST_F(ContentLayerTest, WallAndDetailSwitchesStopTheSlideshowAndLogTheViewChange) {
  SlideshowController* slideshow = controller_->GetSlideshowController();
  WallLayer* wall = content_->GetWallLayer();
  DetailLayer* detail = content_->GetDetailLayer();
  struct Case {
    const char* name;
    ContentDisplayLayer* from;
    ContentDisplayLayer* to;
    bool animated;
    Calls log;
    Calls shared;
  };
  const Case cases[] = {
      {"wall to detail",
       wall,
       detail,
       true,
       {"LogAllItemsHidden 0", "LogViewModeChange 1"},
       {"RecordFeatureUse 7"}},
      {"detail to wall", detail, wall, true, {"LogViewModeChange 10"}, {}},
      {"wall to detail at once",
       wall,
       detail,
       false,
       {"LogAllItemsHidden 0", "LogViewModeChange 1"},
       {"RecordFeatureUse 7"}},
      {"detail to wall at once", detail, wall, false, {"LogViewModeChange 10"}, {}},
      {"test displays", a_, b_, true, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    content_->SetDisplay(c.from);
    // Runs a frame so that the strip makes its selection now. If it came after the clearing below,
    // the selection would end up in the compared log.
    Step(0.0);
    // The detail view's strip selects the first item when none is; cleared
    // so that the switch alone is logged.
    feeds_->ClearSelection();
    slideshow->SetRunning(true);
    // Cleared after the slideshow starts, so nothing logged while preparing the case is compared.
    log_->Clear();
    shared_.calls.clear();
    if (c.animated) {
      content_->ShowDisplay(c.to);
    } else {
      content_->SetDisplay(c.to);
    }
    EXPECT_FALSE(slideshow->IsRunning());
    EXPECT_EQ(log_->OpsWithValues(), c.log);
    EXPECT_EQ(shared_.calls, c.shared);
    // True straight after the call even for the animated cases: the target becomes current when
    // the animation begins, not when it ends.
    EXPECT_EQ(content_->GetCurrentDisplay(), c.to);
  }
}

// Closing leaves no current display, and both ways to switch are then ignored without a call to
// either display. TearDown skips its own SetDisplay in this state.
TEST_F(ContentLayerTest, NothingSwitchesWithoutAnOpenWindow) {
  controller_->Close();
  EXPECT_EQ(content_->GetCurrentDisplay(), nullptr);
  calls_.clear();
  content_->SetDisplay(a_);
  content_->ShowDisplay(b_);
  EXPECT_EQ(content_->GetCurrentDisplay(), nullptr);
  EXPECT_TRUE(calls_.empty());
  EXPECT_FALSE(controller_->IsWallShown());
}

TEST_F(ContentLayerTest, ThePaneTakesPointsOnlyWhileActive) {
  ContentLayer::TransitionPane* pane = content_->transition_pane();
  Layer2D carried;
  carried.SetFrame(TSRect{{100, 100}, {200, 200}});
  pane->AddChild(&carried);
  const Transform3D& matrix = window_->GetHitTestMatrix();
  // Pixel (150, 150) lies within the carried layer's frame, which runs from 100 to 300 on both
  // axes; (600, 300) lies outside it.
  const TSPoint on_carried = Camera(150, 150);
  const TSPoint elsewhere = Camera(600, 300);
  EXPECT_EQ(pane->HitTest(on_carried, matrix), nullptr);
  EXPECT_EQ(pane->HitTest(elsewhere, matrix), nullptr);
  AnimateTo(b_);
  // While active the pane asks its children first and then takes the point itself, so the displays
  // beneath get no mouse input during a switch.
  EXPECT_EQ(pane->HitTest(on_carried, matrix), &carried);
  EXPECT_EQ(pane->HitTest(elsewhere, matrix), pane);
  Step(1.0);
  EXPECT_EQ(pane->HitTest(elsewhere, matrix), nullptr);
}

TEST_F(ContentLayerTest, BuildsItsDisplaysThePaneAndThePlaceholderFeed) {
  // A fresh controller: nothing current, the wall shown, the detail hidden.
  std::unique_ptr<UIController> fresh(UIController::Create());
  // This controller has not been opened, so these are the values set on construction.
  ContentLayer& content = fresh->GetMainLayer()->content();
  // Back to front: the background layout, the two displays, the pane and
  // the foreground layout.
  const std::vector<Layer*> children = {content.GetFramingLayer(ContentLayer::kBackground),
                                        content.GetWallLayer(), content.GetDetailLayer(),
                                        content.transition_pane(),
                                        content.GetFramingLayer(ContentLayer::kForeground)};
  // The comparison is exact: the navigation bar's framing layer is not a direct child of the
  // content layer.
  EXPECT_EQ(content.GetChildren(), children);
  EXPECT_EQ(content.GetCurrentDisplay(), nullptr);
  EXPECT_FALSE(content.GetWallLayer()->IsHidden());
  EXPECT_TRUE(content.GetDetailLayer()->IsHidden());
  EXPECT_EQ(content.GetFocusBehavior()->GetKind(), FocusBehavior::kKindContainer);
  EXPECT_EQ(content.GetFocusBehavior()->GetLayer(), &content);

  // Stands in without being null: it has no URL and no items, but still supplies an icon for the
  // navigation bar.
  const ContentFeedPtr& placeholder = content.placeholder_feed();
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->source(), kContentSourcePlain);
  EXPECT_TRUE(placeholder->GetUrl().empty());
  EXPECT_TRUE(placeholder->items().empty());
  string16 icon;
  ASSERT_TRUE(placeholder->Get(kFeedNavBarIconKey, &icon));
  EXPECT_EQ(Narrow(icon), "resource:images/transparent-pixel.png");
}

TEST_F(ContentLayerTest, LayoutPutsTheDetailViewAndThePaneInWindowPixels) {
  Resize(800, 500);
  // The casts give both layers one type, which the braced list needs for the loop.
  for (Layer2D* layer : {static_cast<Layer2D*>(content_->GetDetailLayer()),
                         static_cast<Layer2D*>(content_->transition_pane())}) {
    EXPECT_EQ(layer->GetBounds(), (TSRect{{0, 0}, {800, 500}}));
    // Pixel (0, 0) lies on the window's top-left corner.
    const TSPoint corner = layer->LocalToWindow(TSPoint{0, 0});
    // Window coordinates are not pixels: the bounds are checked as 800 x 500, but the corner is
    // compared with the origin of the camera's bounds.
    const TSRect& camera = window_->GetState().cameraBounds;
    EXPECT_NEAR(corner.x, camera.origin.x, 1e-3f);
    EXPECT_NEAR(corner.y, camera.origin.y, 1e-3f);
  }
}

}  // namespace
}  // namespace tesselo
