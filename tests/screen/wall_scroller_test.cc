// The wall scroller: the nub's reach, the scrolling rate and its dead zone,
// paging by a strip press, the spring back, the clicks it logs, and the
// viscosity it cannot divide by.
#include "core/ui/screen/wall_scroller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/ui/screen/feed_controller.h"
#include "screen/nav_bar_test_support.h"

namespace tesselo {
namespace {

using testing_support::NavBarTest;
using testing_support::SetPreference;

// Each test parks the scroll target at a known x, lets the nub or a strip act on it, and compares
// the new target with that x plus an exact step. The other half of the checks follows the nub's
// offset from rest: negative to the left, positive to the right.
class WallScrollerTest : public NavBarTest {
 protected:
  void SetUp() override {
    NavBarTest::SetUp();
    scroller_ = lower_->wall_scroller();
    // 400 items of kind 0 make a wall long enough to leave thousands of units on either side of
    // the parked target.
    auto feed = MakeTestFeed(std::vector<int>(400, 0));
    feed->SetCompleteRange();
    feeds_->SetFeed(feed);
    // The feed has to be in place and settled before the wall is asked for its limit, from which
    // middle_ is taken.
    Settle();
    // Far from both ends, so that no rubber band shortens a step.
    middle_ = wall_->RubberBand(false, 20000.0f) - 5000.0f;
    wall_->set_scroll_target(TSPoint{middle_, wall_->scroll_target().y});
  }
  // The target, not the camera's own position, so a step can be compared exactly while the camera
  // is still travelling.
  float Target() const { return wall_->scroll_target().x; }
  // Presses (or releases) the left mouse button at window pixel (x, y).
  void Mouse(bool down, float x, float y) {
    window_->DispatchMouseButton(0, down, 1, Camera(x, y), 0);
  }
  // A point of the strip, `from_nub` pixels from its edge next to the nub.
  TSPoint StripPoint(WallScroller::ScrollButton* strip, bool left, float from_nub) {
    // The nub lies between the strips, so the edge next to it is the left strip's right edge and
    // the right strip's left edge.
    const TSRect rect = strip->GetWindowRect();
    const float x = left ? rect.origin.x + rect.size.w - from_nub : rect.origin.x + from_nub;
    return TSPoint{x, rect.origin.y + rect.size.h / 2};
  }

  WallScroller* scroller_ = nullptr;
  // The scroll x that the cases start from.
  float middle_ = 0.0f;
};

TEST_F(WallScrollerTest, IsANubBetweenTwoStrips) {
  const std::vector<Layer*> children = {scroller_->left_strip(), scroller_->right_strip(),
                                        scroller_->nub()};
  EXPECT_EQ(scroller_->GetChildren(), children);
  EXPECT_EQ(scroller_->GetBounds(), (TSRect{{0, 0}, {192, 24}}));
  // Each strip takes half of the 192, so the right one starts at 96. The nub, 24 by 12, is centred
  // at (192 - 24) / 2 = 84 and (24 - 12) / 2 = 6, less the one pixel up.
  EXPECT_EQ(scroller_->right_strip()->GetPosition(), (TSPoint{96, 0}));
  // The nub rests centred, one pixel up.
  EXPECT_EQ(scroller_->rest_frame(), (TSRect{{84, 5}, {24, 12}}));
  EXPECT_EQ(scroller_->nub()->GetFrame(), scroller_->rest_frame());
  EXPECT_EQ(scroller_->wall(), wall_);
  EXPECT_EQ(scroller_->nub()->GetTooltip(), Localize("tooltip.scroll-nub"));
  EXPECT_EQ(scroller_->left_strip()->GetTooltip(), Localize("tooltip.scroll-left"));
  EXPECT_EQ(scroller_->right_strip()->GetTooltip(), Localize("tooltip.scroll-right"));
}

TEST_F(WallScrollerTest, DraggingTheNubStopsFiftySixFromRest) {
  const TSRect nub = scroller_->nub()->GetWindowRect();
  // The nub is gripped at its centre. Offsets count from the grip, so 30 to the left gives -30,
  // while 100 and -300 are cut to 56 and -56.
  const float x = nub.origin.x + 12;
  const float y = nub.origin.y + 6;
  Mouse(true, x, y);
  window_->DispatchMouseMove(Camera(x + 100, y), 0);
  EXPECT_EQ(scroller_->GetNubOffset(), 56.0f);
  window_->DispatchMouseMove(Camera(x - 30, y), 0);
  EXPECT_EQ(scroller_->GetNubOffset(), -30.0f);
  window_->DispatchMouseMove(Camera(x - 300, y), 0);
  EXPECT_EQ(scroller_->GetNubOffset(), -56.0f);
  // Cleared while the button is still down, so that the count covers only what the release logs.
  log_->Clear();
  Mouse(false, x - 300, y);
  EXPECT_EQ(
      CountLogged("LogBackgroundEvent",
                  UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundDragDotsScrollbar),
      1);
  // It springs back over 0.3 s.
  Step(0.15);
  EXPECT_LT(scroller_->GetNubOffset(), -1.0f);
  EXPECT_GT(scroller_->GetNubOffset(), -55.0f);
  // 0.35 s in all since the release, past the end of the spring.
  Step(0.2);
  EXPECT_EQ(scroller_->GetNubOffset(), 0.0f);
}

TEST_F(WallScrollerTest, AHeldNubScrollsEveryFrameBeyondThreeUnits) {
  struct Case {
    float offset;
    float perFrame;
  };
  // round(d / viscosity * 2.2)
  const Case cases[] = {{56, 123}, {-56, -123}, {10, 22}, {4, 9}, {3, 0}, {-3, 0}, {0, 0}};
  // With viscosity 1, 56 gives 123.2, rounded to 123, and 4 gives 8.8, rounded to 9. An offset of
  // exactly 3 still belongs to the dead zone; the formula alone would give 7.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    scroller_->SetNubOffset(false, c.offset);
    // Parked again for each case, or the steps of the earlier cases would add up.
    wall_->set_scroll_target(TSPoint{middle_, wall_->scroll_target().y});
    Step(0.05);
    EXPECT_EQ(Target(), middle_ + c.perFrame);
    Step(0.05);
    EXPECT_EQ(Target(), middle_ + 2 * c.perFrame);
  }
}

TEST_F(WallScrollerTest, AnUnusableViscosityScrollsAtTheDefaultPace) {
  // The usable "1" stands among the unusable values because it must give the same 123: the default
  // pace is that of viscosity 1.
  for (const char16* viscosity : {u"0", u"-1", u"nan", u"inf", u"1"}) {
    SCOPED_TRACE(Utf16ToUtf8(viscosity));
    SetPreference(WallLayer::kViscosityKey, viscosity);
    scroller_->SetNubOffset(false, 56);
    wall_->set_scroll_target(TSPoint{middle_, wall_->scroll_target().y});
    Step(0.05);
    EXPECT_EQ(Target(), middle_ + 123);
  }
  // A usable one slows it.
  SetPreference(WallLayer::kViscosityKey, u"2");
  wall_->set_scroll_target(TSPoint{middle_, wall_->scroll_target().y});
  Step(0.05);
  // The nub is still held at 56 from the loop: 56 / 2 * 2.2 = 61.6, rounded to 62.
  EXPECT_EQ(Target(), middle_ + 62);
}

TEST_F(WallScrollerTest, AFarStripPressPagesAndTheReleaseSpringsBack) {
  struct Case {
    bool left;
    float direction;
  };
  for (const Case& c : {Case{false, 1}, Case{true, -1}}) {
    SCOPED_TRACE(c.left);
    WallScroller::ScrollButton* strip = c.left ? scroller_->left_strip() : scroller_->right_strip();
    wall_->set_scroll_target(TSPoint{middle_, wall_->scroll_target().y});
    // 80 from the nub's side: 80 + 10 - 12 = 78, beyond 56.
    const TSPoint at = StripPoint(strip, c.left, 80);
    Mouse(true, at.x, at.y);
    EXPECT_TRUE(strip->pressed());
    // Both strips are expected to show the same bitmap, the right one included.
    EXPECT_EQ(strip->image().bitmap, UIPart(std::string("ln.scroll.left.dn")).bitmap);
    // Checked before any frame runs, so the 200 comes from the press alone.
    EXPECT_EQ(Target(), middle_ + c.direction * 200);
    Step(0.35);
    // A paging press moves the nub only 12 towards the pressed side, not to its full reach of 56.
    EXPECT_EQ(scroller_->GetNubOffset(), c.direction * 12);
    log_->Clear();
    Mouse(false, at.x, at.y);
    EXPECT_FALSE(strip->pressed());
    // A strip's release is logged as a click, a different event from the drag logged for the nub.
    EXPECT_EQ(
        CountLogged(
            "LogBackgroundEvent",
            UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundClickDotsScrollbar),
        1);
    EXPECT_EQ(strip->image().bitmap, UIPart(std::string("ln.scroll.left")).bitmap);
    Step(0.35);
    EXPECT_EQ(scroller_->GetNubOffset(), 0.0f);
  }
}

TEST_F(WallScrollerTest, ANearStripPressPullsTheNubWithoutPaging) {
  // 40 from the nub's side: 40 + 10 - 12 = 38.
  const TSPoint at = StripPoint(scroller_->left_strip(), true, 40);
  Mouse(true, at.x, at.y);
  // 38 is within the nub's reach of 56, so the press counts as a pull on the nub: the strip does
  // not become pressed and the target stays put.
  EXPECT_FALSE(scroller_->left_strip()->pressed());
  EXPECT_EQ(Target(), middle_);
  Step(0.35);
  EXPECT_EQ(scroller_->GetNubOffset(), -38.0f);
  Mouse(false, at.x, at.y);
  Step(0.35);
  EXPECT_EQ(scroller_->GetNubOffset(), 0.0f);
}

TEST_F(WallScrollerTest, ScrollingDropsTheSelection) {
  feeds_->SetSelectedItem(feeds_->GetFeed()->items()[5]);
  // Makes sure there is a selection to lose; otherwise the null check at the end would pass
  // without proving anything.
  ASSERT_NE(feeds_->GetSelectedItem(), nullptr);
  wall_->ScrollBy(200);
  EXPECT_EQ(feeds_->GetSelectedItem(), nullptr);
}

}  // namespace
}  // namespace tesselo
