/*
 * Drives a panel through fades, keys, mouse drags and drawing in a test window, and checks both
 * the resulting state and the order of the hooks it calls. The panel subclass writes hook names to
 * a list, and the fixture places that panel at (20, 10) with a size of 300 by 200. Time moves only
 * when a test advances it, so a fade can be stopped halfway. Tests that need a panel at rest first
 * let the fade-in finish and clear the list, so that later hooks stand alone. Mouse positions are
 * in window units, while drawn quads are compared in the panel's own.
 */
#include "core/ui/panel_layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/render/window.h"
#include "core/ui/button.h"
#include "core/ui/working_indicator.h"
#include "ui/toolkit_fixture.h"

namespace tesselo {
namespace {

using testing_support::QuadRect;

// Records the hooks in order.
class HookPanel : public PanelLayer {
 public:
  // These overrides only record and do not call the base versions.
  void OnDismiss() override { hooks.push_back("dismiss"); }
  void OnWillShow() override { hooks.push_back("will-show"); }
  void OnDidShow(float opacity) override { hooks.push_back("did-show"); }
  void OnWillHide() override { hooks.push_back("will-hide"); }
  void OnDidHide(float opacity) override { hooks.push_back("did-hide"); }
  using PanelLayer::set_movable;

  // Grows until a test clears it, so an expected list covers everything since the last clear.
  std::vector<std::string> hooks;
};

class PanelLayerTest : public testing_support::ToolkitTest {
 protected:
  // The art is registered before the panel is made and shown. Its sizes feed the expected numbers:
  // the 12 by 12 grip, for example, puts the grip at (288, 188) in a 300 by 200 panel.
  PanelLayerTest() {
    atlas_.Add("panel.bg.window", {96, 160});
    atlas_.Add("panel.bg.popup", {112, 128});
    atlas_.Add("panel.divider", {16, 2});
    atlas_.Add("panel.resize", {12, 12});
    atlas_.Add("spin0", {24, 24});
    panel_ = std::make_unique<HookPanel>();
    panel_->SetFrame(TSRect{{20, 10}, {300, 200}});
    root_.AddChild(panel_.get());
  }

  // Shown and at rest.
  void ShowFully() {
    // One step of the whole fade time brings the opacity to 1; the clear then drops the will-show
    // and did-show it caused.
    panel_->Show();
    Advance(PanelLayer::kFadeSeconds);
    panel_->hooks.clear();
  }
  static WindowEvent Key(uint16_t character) {
    WindowEvent event;
    event.type = WindowEvent::kKey;
    event.down = true;
    event.character = character;
    return event;
  }

  std::unique_ptr<HookPanel> panel_;
};

TEST_F(PanelLayerTest, NewPanelIsHiddenAndTogglesIntoView) {
  EXPECT_TRUE(panel_->IsHidden());
  EXPECT_EQ(panel_->GetOpacity(), 0.0f);
  EXPECT_FALSE(panel_->IsShown());
  panel_->ToggleShown();
  EXPECT_FALSE(panel_->IsHidden());
  EXPECT_TRUE(panel_->IsShown());
  EXPECT_EQ(panel_->GetOpacity(), 0.0f);  // the fade starts now
  EXPECT_EQ(panel_->hooks, (std::vector<std::string>{"will-show"}));
  Advance(0.125);
  // Half of the 0.25 s fade gives about half the opacity; the tolerance covers clock rounding.
  EXPECT_NEAR(panel_->GetOpacity(), 0.5f, 2e-3);
  Advance(0.125);
  EXPECT_EQ(panel_->GetOpacity(), 1.0f);
  EXPECT_EQ(panel_->hooks, (std::vector<std::string>{"will-show", "did-show"}));

  // And out again: drawn (not hidden) until the fade ends.
  panel_->ToggleShown();
  // At 0.2 of 0.25 s the panel is still fading, so it must not be hidden yet; the next 0.05 ends
  // the fade.
  Advance(0.2);
  EXPECT_FALSE(panel_->IsHidden());
  Advance(0.05);
  EXPECT_TRUE(panel_->IsHidden());
  EXPECT_EQ(panel_->GetOpacity(), 0.0f);
  EXPECT_EQ(panel_->hooks,
            (std::vector<std::string>{"will-show", "did-show", "will-hide", "did-hide"}));
}

TEST_F(PanelLayerTest, ShowDuringAFadeOutTurnsBackFromWhereItIs) {
  ShowFully();
  panel_->Hide();
  Advance(0.125);
  const float halfway = panel_->GetOpacity();
  EXPECT_NEAR(halfway, 0.5f, 2e-3);
  panel_->Show();
  // Turning back starts from the opacity reached, so there is no jump to 0 or 1.
  EXPECT_EQ(panel_->GetOpacity(), halfway);
  Advance(0.125);
  EXPECT_GT(panel_->GetOpacity(), halfway);
  Advance(0.125);
  EXPECT_EQ(panel_->GetOpacity(), 1.0f);
  EXPECT_FALSE(panel_->IsHidden());
  // No did-hide appears: the fade-out was cut short, so its end is never reported.
  EXPECT_EQ(panel_->hooks, (std::vector<std::string>{"will-hide", "will-show", "did-show"}));
}

TEST_F(PanelLayerTest, HideWhenHiddenAndShowWhenShownAreQuiet) {
  panel_->Hide();
  EXPECT_TRUE(panel_->hooks.empty());
  ShowFully();
  panel_->Show();
  // Show on a shown panel is not silent: both hooks run again at once, without a frame passing.
  // The opacity stays at 1, and the later 0.1 s adds no further did-show.
  EXPECT_EQ(panel_->hooks, (std::vector<std::string>{"will-show", "did-show"}));
  EXPECT_EQ(panel_->GetOpacity(), 1.0f);
  Advance(0.1);
  EXPECT_EQ(panel_->hooks.size(), 2u);
}

TEST_F(PanelLayerTest, EscDismissesOnceAndIsInertWhileFadingOut) {
  ShowFully();
  // Other keys are reported as not handled and leave the hooks untouched.
  EXPECT_FALSE(panel_->OnKeyDown(Key(kKeyReturn)));
  EXPECT_FALSE(panel_->OnKeyDown(Key('a')));
  EXPECT_TRUE(panel_->hooks.empty());
  EXPECT_TRUE(panel_->OnKeyDown(Key(kKeyEscape)));
  // The dismiss hook comes before the hide begins.
  EXPECT_EQ(panel_->hooks, (std::vector<std::string>{"dismiss", "will-hide"}));
  EXPECT_FALSE(panel_->IsShown());
  Advance(0.1);
  EXPECT_TRUE(panel_->OnKeyDown(Key(kKeyEscape)));  // fading out: handled, nothing else
  EXPECT_EQ(panel_->hooks.size(), 2u);
}

TEST_F(PanelLayerTest, GripResizesDownToTheMinimumAndBodyMoves) {
  // With the panel at the window's origin, window and panel coordinates are the same in this test.
  panel_->SetFrame(TSRect{{0, 0}, {400, 300}});
  panel_->SetResizable(true);
  ShowFully();
  // The grip's top-left corner is 12 inside the bottom-right corner.
  EXPECT_EQ(panel_->grip()->GetFrame(), (TSRect{{388, 288}, {12, 12}}));
  EXPECT_EQ(panel_->GetChildren().back(), panel_->grip());
  // The middle of the grip, 6 in from its corner at (388, 288).
  Press(394, 294);
  EXPECT_EQ(panel_->drag_mode(), PanelLayer::kDragResize);
  MoveTo(394 - 300, 294 - 200);
  Release(394 - 300, 294 - 200);
  // The drag asks for 400 - 300 = 100 by 300 - 200 = 100, and the minimum of 200 by 120 holds on
  // both axes.
  EXPECT_EQ(panel_->GetFrame(), (TSRect{{0, 0}, {200, 120}}));
  EXPECT_EQ(panel_->drag_mode(), PanelLayer::kDragNone);

  // The body moves the panel without changing its size.
  Press(100, 100);
  EXPECT_EQ(panel_->drag_mode(), PanelLayer::kDragMove);
  MoveTo(130, 80);
  Release(130, 80);
  // Moved by (30, -20); the negative y shows that the panel may leave the window's top edge.
  EXPECT_EQ(panel_->GetFrame(), (TSRect{{30, -20}, {200, 120}}));
}

TEST_F(PanelLayerTest, GripOfAPanelThatIsNotResizableDoesNothing) {
  ShowFully();
  // The events below go straight to the panel rather than through the window, so layout is brought
  // up to date first.
  panel_->LayoutIfNeeded();
  WindowEvent press;
  press.location = Camera(20 + 294, 10 + 194);  // on the grip's area
  // The press is still handled, but starts neither a resize nor a move.
  EXPECT_TRUE(panel_->OnMouseDown(press));
  EXPECT_EQ(panel_->drag_mode(), PanelLayer::kDragNone);
  WindowEvent drag;
  drag.dragDelta = TSPoint{-0.5f, -0.5f};
  panel_->OnMouseDrag(drag);
  EXPECT_EQ(panel_->GetFrame(), (TSRect{{20, 10}, {300, 200}}));

  // A panel that may not move stays put when dragged by its body.
  panel_->set_movable(false);
  Press(100, 100);
  MoveTo(150, 150);
  Release(150, 150);
  EXPECT_EQ(panel_->GetFrame(), (TSRect{{20, 10}, {300, 200}}));
}

TEST_F(PanelLayerTest, TitleButtonsLineUpFromTheRight) {
  int clicks = 0;
  UIPart up = testing_support::FakeAtlas::MakePart({16, 16});
  // The art is 16 by 16, yet the buttons below are expected to be 24 by 24, so the frame does not
  // follow the art.
  for (int i = 0; i < 3; ++i) panel_->AddButton(up, up, u"tip", [&clicks] { ++clicks; });
  ShowFully();
  ASSERT_EQ(panel_->buttons().size(), 3u);
  // The first button added is the rightmost: 300 - 2 - 24 = 274, and each later one is 24 + 2 = 26
  // further left.
  const float expected_x[] = {274, 248, 222};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(panel_->buttons()[i]->GetFrame(), (TSRect{{expected_x[i], 0}, {24, 24}}));
    EXPECT_EQ(panel_->buttons()[i]->GetTooltip(), u"tip");
  }
  // The grip stays the topmost child.
  EXPECT_EQ(panel_->GetChildren().back(), panel_->grip());
  // The centre of the second button: panel origin, button origin, then half its 24 units. Only
  // that button's callback may run.
  Press(20 + 248 + 12, 10 + 12);
  Release(20 + 248 + 12, 10 + 12);
  EXPECT_EQ(clicks, 1);
}

TEST_F(PanelLayerTest, StylesDrawTheirFramesAndStyleNoneNothing) {
  panel_->ShowWorkingIndicator(TSPoint{10, 30});
  panel_->SetResizable(true);
  ShowFully();
  // Style 2: nothing at all, spinner and grip included.
  EXPECT_TRUE(Draw().empty());

  panel_->SetStyle(PanelLayer::kPanelStyleWindow);
  auto calls = Draw();
  // Nine frame pieces, the divider, the spinner, the grip.
  ASSERT_EQ(calls.size(), 12u);
  TSRect frame = QuadRect(calls[0].quad);  // the top-left corner first
  // The frame art reaches beyond the panel's bounds, 20 to the left and 18 above.
  EXPECT_EQ(frame.origin, (TSPoint{-20, -18}));
  EXPECT_EQ(QuadRect(calls[9].quad), (TSRect{{0, 24}, {300, 1}}));
  EXPECT_EQ(QuadRect(calls[10].quad), (TSRect{{10, 30}, {24, 24}}));
  EXPECT_EQ(QuadRect(calls[11].quad), (TSRect{{288, 188}, {12, 12}}));
  // The fade is over, so this 0.4 does not come from the panel's opacity.
  EXPECT_FLOAT_EQ(calls[11].color.a, 0.4f);

  panel_->SetStyle(PanelLayer::kPanelStylePopup);
  panel_->HideWorkingIndicator();
  EXPECT_TRUE(window_.NeedsRedraw());
  calls = Draw();
  ASSERT_EQ(calls.size(), 10u);  // no divider, no spinner
  EXPECT_EQ(QuadRect(calls[0].quad).origin, (TSPoint{-27, -23}));
  // The bottom-right corner ends 31 below and 27 right of the bounds.
  const TSRect corner = QuadRect(calls[2].quad);
  // The third piece drawn is the bottom-right corner: 300 + 27 = 327 and 200 + 31 = 231.
  EXPECT_EQ(corner.origin.x + corner.size.w, 327.0f);
  EXPECT_EQ(corner.origin.y + corner.size.h, 231.0f);

  // Another value keeps the art but draws nothing.
  panel_->SetStyle(7);
  EXPECT_EQ(panel_->style(), 7);
  EXPECT_TRUE(Draw().empty());
}

}  // namespace
}  // namespace tesselo
