/*
 * Checks how a push button draws its up and down parts, fades the up part back in after a release
 * and turns mouse events into clicks. Most cases drive one button in a recording window under a
 * stepped clock: Press, MoveTo and Release feed it, SetTime picks the moment, and DrawOne returns
 * the single quad drawn. The fade level follows that clock, so the time must be set before the
 * event that starts a fade and again before the draw. The last test loads real bitmaps from a
 * loopback server to see when parts and bounds change.
 */
#include "core/ui/button.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/render/window.h"
#include "render/image_server_fixture.h"
#include "ui/toolkit_fixture.h"

namespace tesselo {
namespace {

using testing_support::FakeAtlas;
using testing_support::QuadRect;

// With its 20 by 20 parts the button covers (100, 100) to (120, 120), so the tests press at (110,
// 110) inside and drag to points such as (200, 200) outside.
class ButtonTest : public testing_support::ToolkitTest {
 protected:
  ButtonTest() {
    up_ = FakeAtlas::MakePart({20, 20});
    // The extra argument sets the down part apart from the up part. With equal parts no fade would
    // start and the draws could not be told apart.
    down_ = FakeAtlas::MakePart({20, 20}, 20);
    button_.SetImages(up_, down_);
    button_.SetPosition(TSPoint{100, 100});
    button_.set_on_click([this] { ++clicks_; });
    root_.AddChild(&button_);
    SetTime(1000.0);
  }

  // The one drawing of the button, which must exist.
  RecordingWindow::DrawCall DrawOne() {
    // EXPECT lets the function go on to return a value, which ASSERT cannot do here; with nothing
    // drawn a default call comes back rather than a read from an empty list.
    const auto calls = Draw();
    EXPECT_EQ(calls.size(), 1u);
    return calls.empty() ? RecordingWindow::DrawCall() : calls[0];
  }

  UIPart up_;
  UIPart down_;
  Button button_;
  int clicks_ = 0;
};

TEST_F(ButtonTest, ReleasedImageFadesBackInOverTheReleaseTime) {
  Press(110, 110);
  ASSERT_TRUE(button_.pressed());
  EXPECT_FLOAT_EQ(button_.GetFadeLevel(), 0.0f);
  // The pressed state draws the down part at the layer's full alpha.
  RecordingWindow::DrawCall pressed = DrawOne();
  EXPECT_TRUE(TexQuad::Equals(pressed.coords, down_.tex));
  EXPECT_FLOAT_EQ(pressed.color.a, 1.0f);

  Release(110, 110);
  EXPECT_EQ(clicks_, 1);
  // Seconds after the release and the alpha due then. The fade lasts 0.21 s, so 0.105 is halfway
  // at 0.5, and later times stay at 1.
  const struct {
    double after;
    float alpha;
  } rows[] = {{0.0, 0.0f}, {0.105, 0.5f}, {0.21, 1.0f}, {0.5, 1.0f}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.after);
    SetTime(1000.0 + row.after);
    const RecordingWindow::DrawCall call = DrawOne();
    EXPECT_TRUE(TexQuad::Equals(call.coords, up_.tex));
    EXPECT_NEAR(call.color.a, row.alpha, 2e-3);
    // Frames keep coming while the fade runs, and stop after it.
    EXPECT_EQ(window_.NeedsRedraw(), row.after < 0.21);
  }
}

TEST_F(ButtonTest, EqualPartsStartNoFadeButPressedStillDrawsTheDownPart) {
  UIPart same = up_;
  button_.SetImages(up_, same);
  EXPECT_TRUE(button_.parts_equal());
  button_.SetPressed(true);
  EXPECT_FLOAT_EQ(button_.GetFadeLevel(), 1.0f);
  EXPECT_TRUE(TexQuad::Equals(DrawOne().coords, same.tex));
  button_.SetPressed(false);
  EXPECT_FALSE(button_.IsFading());
  EXPECT_FLOAT_EQ(DrawOne().color.a, 1.0f);
  EXPECT_FALSE(window_.NeedsRedraw());
}

TEST_F(ButtonTest, DraggingOffReleasesWithTheFadeAndAReleaseOutsideDoesNotClick) {
  Press(110, 110);
  // Moves the clock on from the press at 1000, so a fade counted from the press would be over by
  // 1001.105 and the 0.5 below would fail.
  SetTime(1001.0);
  MoveTo(115, 112);  // still over it
  EXPECT_TRUE(button_.pressed());
  MoveTo(200, 200);
  EXPECT_FALSE(button_.pressed());
  // The fade runs from the moment the mouse left.
  SetTime(1001.105);
  EXPECT_NEAR(button_.GetFadeLevel(), 0.5f, 2e-3);
  MoveTo(105, 105);  // back on: pressed again
  EXPECT_TRUE(button_.pressed());
  EXPECT_FLOAT_EQ(button_.GetFadeLevel(), 0.0f);
  MoveTo(300, 10);
  Release(300, 10);
  EXPECT_EQ(clicks_, 0);
  EXPECT_FALSE(button_.pressed());

  // Pressed, dragged off and back, released over it: one click.
  Press(110, 110);
  MoveTo(200, 200);
  MoveTo(110, 110);
  Release(110, 110);
  EXPECT_EQ(clicks_, 1);
}

TEST_F(ButtonTest, ClickFlashesAndNotifiesOnlyWhenAsked) {
  button_.Click(false);
  EXPECT_EQ(clicks_, 0);
  EXPECT_FALSE(button_.pressed());
  EXPECT_TRUE(button_.IsFading());
  EXPECT_FLOAT_EQ(button_.GetFadeLevel(), 0.0f);
  button_.Click(true);
  EXPECT_EQ(clicks_, 1);
  button_.set_on_click(nullptr);
  button_.Click(true);  // no function: nothing to call
  EXPECT_EQ(clicks_, 1);
}

TEST_F(ButtonTest, DisabledButtonIgnoresPressesAndDrawsFaded) {
  button_.set_enabled(false);
  WindowEvent press;
  EXPECT_FALSE(button_.OnMouseDown(press));
  Press(110, 110);
  Release(110, 110);
  EXPECT_FALSE(button_.pressed());
  EXPECT_EQ(clicks_, 0);
  const RecordingWindow::DrawCall call = DrawOne();
  EXPECT_TRUE(TexQuad::Equals(call.coords, up_.tex));
  EXPECT_FLOAT_EQ(call.color.a, Button::kDisabledAlpha);

  button_.ClearImages();
  EXPECT_EQ(button_.GetBounds(), TSRect{});
  EXPECT_FALSE(button_.enabled());
  EXPECT_TRUE(Draw().empty());
}

TEST_F(ButtonTest, PartIsCentredOnWholeUnitsOrStretched) {
  const struct {
    TSSize bounds;
    TSSize part;
    TSRect drawn;
  } rows[] = {
      {{40, 30}, {20, 20}, {{10, 5}, {20, 20}}},
      {{21, 21}, {10, 10}, {{6, 6}, {10, 10}}},    // 5.5 rounds away from zero
      {{20, 20}, {30, 26}, {{-5, -3}, {30, 26}}},  // larger: overflows equally
      {{20, 20}, {31, 31}, {{-6, -6}, {31, 31}}},  // -5.5 rounds away from zero
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.part.w << "x" << row.part.h);
    UIPart part = FakeAtlas::MakePart(row.part);
    button_.SetImages(part, part);
    // Has to follow SetImages, which sizes the button to a loaded part and would overwrite these
    // bounds.
    button_.SetBounds(TSRect{{0, 0}, row.bounds});
    EXPECT_EQ(QuadRect(DrawOne().quad), row.drawn);
  }
  button_.set_stretch(true);
  EXPECT_EQ(QuadRect(DrawOne().quad), (TSRect{{0, 0}, {20, 20}}));
}

// Parts whose bitmaps come from the loopback image server.
class ButtonLoadingTest : public ImageServerTest {};

TEST_F(ButtonLoadingTest, LoadingUpPartKeepsTheBoundsUntilItsBitmapArrives) {
  Layer2D parent;
  Button button;
  parent.AddChild(&button);
  button.SetBounds(TSRect{{0, 0}, {5, 7}});
  // Settles both layers first, so that the layout request seen at the end comes from the new
  // image.
  parent.LayoutIfNeeded();
  button.LayoutIfNeeded();
  ASSERT_FALSE(parent.NeedsLayout());

  const UIPart up = UIPart::Load(Url("/jpeg/32"), TSSize{32, 32});
  const UIPart failing = UIPart::Load(Url("/status/404"), TSSize{16, 16});
  ASSERT_EQ(up.bitmap->state(), Bitmap::kStateLoading);
  button.SetImages(up, failing);
  EXPECT_EQ(button.GetBounds(), (TSRect{{0, 0}, {5, 7}}));
  EXPECT_FALSE(button.up_part().bitmap);

  ASSERT_TRUE(WaitDone(up.bitmap));
  ASSERT_TRUE(WaitDone(failing.bitmap));
  // The whole bitmap becomes the part, at the bitmap's size.
  EXPECT_EQ(button.up_part().bitmap, up.bitmap);
  EXPECT_EQ(button.GetBounds(), (TSRect{{0, 0}, {32, 32}}));
  EXPECT_TRUE(parent.NeedsLayout());
  // The failed one is installed too.
  EXPECT_EQ(button.down_part().bitmap, failing.bitmap);
  // The failed load keeps its bitmap but not the 16 by 16 asked for: the part's size drops to
  // zero.
  EXPECT_EQ(button.down_part().size, TSSize{});
}

}  // namespace
}  // namespace tesselo
