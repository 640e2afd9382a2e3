// The HUD: its children, the toolbars' slide, lock, auto-hide and cursor,
// and the free area it reports to the wall.
#include "core/ui/screen/hud_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "screen/recording_screen_fixture.h"

namespace tesselo {
namespace {

using testing_support::RecordingScreenTest;
using testing_support::ShowDisplayAtOnce;
using testing_support::SystemProperty;

// Exercises the HUD in a 1200 by 600 window: where its children sit, how much room it leaves for
// the wall, and when its toolbars hide. Each test changes the HUD or sends window input, runs
// frames with Step, then reads back frames, the wall rectangle, the wall's refresh count, a system
// property or the logged cursor requests. Input is followed by a Step before its effect is
// checked, and the seconds given to Step also drive the slide and the auto-hide pause. Many
// expected values build on an upper bar 36 high and a lower bar 43 high.
class HudLayerTest : public RecordingScreenTest {
 protected:
  void SetUp() override {
    RecordingScreenTest::SetUp();
    hud_ = &main_->hud();
  }

  // The mouse moves to window pixel (x, y) (from the centre, where it starts);
  // one frame runs.
  void MoveTo(float x, float y) {
    window_->DispatchMouseMove(Camera(x, y), 0);
    // Zero seconds, so the move takes effect without using up any of the auto-hide pause a test
    // goes on to measure.
    Step(0.0);
  }
  // A running count: tests take it before an action and compare the difference.
  int WallRefreshes() { return main_->content().GetWallLayer()->refresh_count(); }

  HudLayer* hud_ = nullptr;
};

TEST_F(HudLayerTest, BuildsItsChildrenInDrawingOrder) {
  const std::vector<Layer*> children = {hud_->GetLowerNav(),    hud_->GetSidebarMenu(),
                                        hud_->GetUpperNav(),    hud_->GetLayoutButton(),
                                        hud_->GetStatusPanel(), hud_->GetPanelContainer(),
                                        hud_->GetAdPanel(),     hud_->GetTooltip()};
  // Comparing whole vectors pins the order and also fails on an extra or missing child.
  EXPECT_EQ(hud_->GetChildren(), children);
  EXPECT_TRUE(hud_->GetLayoutButton()->IsHidden());
  EXPECT_TRUE(hud_->GetPanelContainer()->initialized());
  // Anchored at its middle, the panel's position checked below is its centre, not a corner.
  EXPECT_EQ(hud_->GetStatusPanel()->GetAnchorPoint(), (TSPoint{0.5f, 0.5f}));
  EXPECT_EQ(hud_->GetFocusBehavior()->GetKind(), FocusBehavior::kKindContainer);
  EXPECT_EQ(SystemProperty(u"sys.toolbars-visible"), "true");
  // Laid out in window pixels: the status panel sits at the middle, 40% down;
  // the panels cover the window.
  EXPECT_EQ(hud_->GetStatusPanel()->GetPosition(), (TSPoint{600, 240}));
  EXPECT_EQ(hud_->GetAdPanel()->GetFrame(), (TSRect{{0, 0}, {1200, 600}}));
  EXPECT_EQ(hud_->GetPanelContainer()->GetFrame(), (TSRect{{0, 0}, {1200, 600}}));
}

TEST_F(HudLayerTest, TheWallMarginFollowsTheFreeHeight) {
  struct Case {
    float height;
    float margin;
  };
  // (H - 43 - 36) * 0.025 within 4 and 45.
  const Case cases[] = {{400, 8.025f}, {1000, 23.025f}, {3000, 45}, {100, 4}};
  // Height 400 leaves 321, giving 8.025; 3000 would give 73.025 and is cut to 45; 100 would give
  // 0.525 and is raised to 4.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    Resize(1200, c.height);
    const TSRect rect = hud_->GetWallRect(false);
    EXPECT_NEAR(rect.origin.x, c.margin, 1e-3f);
    EXPECT_NEAR(rect.origin.y, 36 + c.margin, 1e-3f);
    EXPECT_NEAR(rect.size.w, 1200 - 2 * c.margin, 1e-3f);
    EXPECT_NEAR(rect.size.h, std::max(c.height - 43 - 36 - 2 * c.margin, 1.0f), 1e-3f);
  }
  // Hidden toolbars free the whole window: 400 * 0.025 = 10 all round.
  Resize(1200, 400);
  hud_->SetToolbarsHidden(true);
  // The margin comes from the height alone but is taken off the width too: 1200 - 20 and 400 - 20.
  EXPECT_EQ(hud_->GetWallRect(false), (TSRect{{10, 10}, {1180, 380}}));
}

TEST_F(HudLayerTest, TheSidebarNarrowsTheAreaAndANarrowAreaIsReportedOnePixelWide) {
  // The sidebar lays itself out on the next frame; the area is read before.
  hud_->GetSidebarMenu()->SetBounds(TSRect{{0, 0}, {200, 300}});
  // Margin (600 - 79) * 0.025 = 13.025, from the sidebar's right edge.
  TSRect rect = hud_->GetWallRect(false);
  // The sidebar's width of 200 plus the margin; the right side gives up the margin only, leaving
  // 973.95.
  EXPECT_NEAR(rect.origin.x, 213.025f, 1e-3f);
  EXPECT_NEAR(rect.size.w, 1200 - 13.025f - 213.025f, 1e-3f);
  Resize(220, 600);
  // The sidebar overflows so narrow a window and hides the toolbars, which
  // frees the whole width; shown again they leave less than a pixel.
  EXPECT_TRUE(hud_->AreToolbarsLocked());
  hud_->SetToolbarsHiddenLocked(false);
  // Set again so that the sum below rests on a width of 200, whatever the resize did to the
  // sidebar.
  hud_->GetSidebarMenu()->SetBounds(TSRect{{0, 0}, {200, 300}});
  rect = hud_->GetWallRect(false);
  // 220 - 13.025 - 213.025 is -6.05, so the width is raised to 1 instead of going negative.
  EXPECT_EQ(rect.size.w, 1.0f);
  EXPECT_GT(rect.size.h, 1.0f);
}

TEST_F(HudLayerTest, TheLayoutWallRectIsUsedOnlyWhenTheOverlapExceeds300By300) {
  // About 1174 by 495 from (13, 49), so every row but "outside" lies wholly within it and its
  // overlap is the layout's own size.
  const TSRect plain = hud_->GetWallRect(false);
  struct Case {
    const char* name;
    TSRect layout;
    bool used;
  };
  const Case cases[] = {
      {"large overlap", {{300, 100}, {600, 400}}, true},
      {"300 wide", {{300, 100}, {300, 400}}, false},
      {"300 high", {{300, 100}, {600, 300}}, false},
      {"301 by 301", {{300, 100}, {301, 301}}, true},
      {"outside", {{2000, 100}, {600, 400}}, false},
      {"empty", {{300, 100}, {0, 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int refreshes = WallRefreshes();
    hud_->SetLayoutWallRect(c.layout);
    // A new rectangle refreshes the wall once; the same one again must not. Neighbouring rows
    // therefore need different rectangles.
    EXPECT_EQ(WallRefreshes(), refreshes + 1);
    hud_->SetLayoutWallRect(c.layout);
    EXPECT_EQ(WallRefreshes(), refreshes + 1);
    EXPECT_EQ(hud_->GetWallRect(true), c.used ? IntersectRects(plain, c.layout) : plain);
    // Passing false ignores the layout's rectangle even when it is large enough to be used.
    EXPECT_EQ(hud_->GetWallRect(false), plain);
  }
}

TEST_F(HudLayerTest, TheToolbarsSlideOutOverHalfASecond) {
  struct Frame {
    // Seconds since the previous row, not since the start: 0, 0.25 and 0.25 add up to the half
    // second.
    double at;
    float f;
  };
  const UpperNavLayer* upper = hud_->GetUpperNav();
  const LowerNavLayer* lower = hud_->GetLowerNav();
  const SidebarMenu* sidebar = hud_->GetSidebarMenu();
  const int refreshes = WallRefreshes();
  hud_->SetToolbarsHidden(true);
  // The refresh and the property come at once, before any frame of the slide has run.
  EXPECT_EQ(WallRefreshes(), refreshes + 1);
  EXPECT_EQ(SystemProperty(u"sys.toolbars-visible"), "false");
  // Eased: half-way in time is half-way along.
  for (const Frame& frame : {Frame{0.0, 1.0f}, Frame{0.25, 0.5f}, Frame{0.25, 0.0f}}) {
    SCOPED_TRACE(frame.at);
    Step(frame.at);
    const float f = frame.f;
    EXPECT_NEAR(hud_->shown_fraction(), f, 1e-3);
    const TSRect up = upper->GetFrame();
    // Half-way, the upper bar is at -18, the lower at 578.5 and the sidebar at -12.5.
    EXPECT_NEAR(up.origin.y, (f - 1) * 36, 1e-2f);
    EXPECT_EQ(up.size, (TSSize{1200, 36}));
    const TSRect down = lower->GetFrame();
    EXPECT_NEAR(down.origin.y, 600 - 43 * f, 1e-2f);
    EXPECT_EQ(down.size, (TSSize{1200, 43}));
    EXPECT_NEAR(sidebar->GetPosition().x, -25 * (1 - f), 1e-2f);
    // Embedded: no navigation buttons, the sidebar 8 from the top.
    EXPECT_EQ(sidebar->GetPosition().y, 8.0f);
    for (const Layer* layer : {static_cast<const Layer*>(upper), static_cast<const Layer*>(lower),
                               static_cast<const Layer*>(sidebar)}) {
      EXPECT_NEAR(layer->GetOpacity(), f, 1e-3f);
    }
    // Room up to 10 short of the centred 248-wide search box and 10 above
    // the lower bar.
    EXPECT_EQ(sidebar->max_width(), 466.0f);
    EXPECT_EQ(sidebar->max_height(), 600 - 43 - 8 - 10);
    // The layout button rides on the lower bar's top edge.
    EXPECT_NEAR(hud_->GetLayoutButton()->GetPosition().y, down.origin.y, 1e-3f);
  }
}

TEST_F(HudLayerTest, WithNavigationButtonsTheSidebarStartsBelowTheUpperBar) {
  controller_->ToggleFullScreen();
  // Layout is requested explicitly and done by the frame that follows.
  hud_->SetNeedsLayout();
  Step(0.0);
  EXPECT_EQ(hud_->GetSidebarMenu()->GetPosition().y, 36 + 8);
  // 44 is the sidebar's new top, 36 + 8, so 503 remains.
  EXPECT_EQ(hud_->GetSidebarMenu()->max_height(), 600 - 43 - 44 - 10);
}

TEST_F(HudLayerTest, TheDetailViewHidesTheToolbarsAfterAPause) {
  ShowDisplayAtOnce(controller_, false);
  MoveTo(500, 300);
  // 2.375 and 0.125 make the 2.5 second pause; both are exact in binary, so the sum lands on the
  // limit without rounding.
  Step(2.375);
  EXPECT_FALSE(hud_->AreToolbarsHidden());
  Step(0.125);
  EXPECT_TRUE(hud_->AreToolbarsHidden());

  // Movement, a press or a scroll bring them back.
  struct Activity {
    const char* name;
    std::function<void()> act;
  };
  // The pointer rests at (500, 300), so going to (610, 300) is a real move, and both points are
  // clear of the bars.
  const Activity activities[] = {
      {"move", [&] { window_->DispatchMouseMove(Camera(610, 300), 0); }},
      {"press", [&] { window_->DispatchMouseButton(0, true, 1, Camera(610, 300), 0); }},
      {"scroll",
       [&] {
         TSPoint delta{0, 1};
         window_->DispatchScroll(delta, 0);
       }},
  };
  for (const Activity& activity : activities) {
    SCOPED_TRACE(activity.name);
    Step(3.0);
    ASSERT_TRUE(hud_->AreToolbarsHidden());
    activity.act();
    Step(0.0);
    EXPECT_FALSE(hud_->AreToolbarsHidden());
    // Ends the "press" row's click, so no button is still down when the next row waits for the
    // toolbars to hide.
    window_->DispatchMouseButton(0, false, 1, Camera(610, 300), 0);
  }
}

TEST_F(HudLayerTest, ToolbarsStayWhileThePointerRestsOnOne) {
  ShowDisplayAtOnce(controller_, false);
  // 10 falls in the upper bar (0 to 36), 580 in the lower (557 to 600).
  for (float y : {10.0f, 580.0f}) {
    SCOPED_TRACE(y);
    MoveTo(600, y);
    // Twice the pause, which would hide the toolbars if the pointer were elsewhere.
    Step(5.0);
    EXPECT_FALSE(hud_->AreToolbarsHidden());
  }
  MoveTo(500, 300);
  Step(2.5);
  EXPECT_TRUE(hud_->AreToolbarsHidden());
}

TEST_F(HudLayerTest, TheWallNeverHidesItsToolbars) {
  ASSERT_TRUE(controller_->IsWallShown());
  MoveTo(500, 300);
  Step(10.0);
  EXPECT_FALSE(hud_->AreToolbarsHidden());
}

TEST_F(HudLayerTest, HiddenUnlockedHidesTheCursorLockedKeepsIt) {
  controller_->ToggleFullScreen();
  hud_->SetToolbarsHiddenLocked(true);
  EXPECT_EQ(window_->cursorRequests, std::vector<bool>{false});
  EXPECT_FALSE(window_->cursorHidden);
  // Locked: movement does not bring them back.
  MoveTo(500, 300);
  EXPECT_TRUE(hud_->AreToolbarsHidden());
  hud_->SetToolbarsHiddenLocked(false);
  hud_->SetToolbarsHidden(true);
  EXPECT_TRUE(window_->cursorHidden);
  hud_->ShowToolbars();
  EXPECT_FALSE(window_->cursorHidden);
  // The whole history in order: hiding while locked asks for a visible cursor, hiding unlocked
  // gives the one true, and ShowToolbars the last false.
  EXPECT_EQ(window_->cursorRequests, (std::vector<bool>{false, false, true, false}));
}

TEST_F(HudLayerTest, ADisplayChangeShowsUnlockedToolbars) {
  ContentLayer& content = main_->content();
  hud_->SetToolbarsHidden(true);
  // The two halves use different calls, ShowDisplay unlocked and SetDisplay locked; in the second
  // the lock wins and the toolbars stay hidden.
  content.ShowDisplay(content.GetDetailLayer());
  EXPECT_FALSE(hud_->AreToolbarsHidden());
  hud_->SetToolbarsHiddenLocked(true);
  content.SetDisplay(content.GetWallLayer());
  EXPECT_TRUE(hud_->AreToolbarsHidden());
}

TEST_F(HudLayerTest, ToolbarsShownByADisplayChangeStayForAFullPause) {
  MoveTo(500, 300);
  Step(10.0);  // a long rest on the wall
  ShowDisplayAtOnce(controller_, false);
  // Ten seconds of rest are already past the pause, so without a fresh start at the display change
  // this frame would hide the toolbars.
  Step(0.0);
  EXPECT_FALSE(hud_->AreToolbarsHidden());
  Step(2.375);
  EXPECT_FALSE(hud_->AreToolbarsHidden());
  Step(0.125);
  EXPECT_TRUE(hud_->AreToolbarsHidden());
}

}  // namespace
}  // namespace tesselo
