#include "core/ui/scroll_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/render/window.h"
#include "render/pixel_scene.h"
#include "ui/toolkit_fixture.h"

namespace tesselo {
namespace {

using testing_support::DrawingLayer;
using testing_support::FakeAtlas;

// A scroll layer 200 by 100 at (50, 40) over content 400 high.
class ScrollLayerTest : public testing_support::ToolkitTest {
 protected:
  ScrollLayerTest() {
    atlas_.Add("panel.scroll.bar", {8, 24});
    scroll_ = std::make_unique<ScrollLayer>();
    scroll_->SetFrame(TSRect{{50, 40}, {200, 100}});
    content_.SetBounds(TSRect{{0, 0}, {200, 400}});
    scroll_->SetContent(&content_);
    root_.AddChild(scroll_.get());
    SetTime(1000.0);
  }

  float Offset() const { return content_.GetBounds().origin.y; }
  ScrollBar* Bar() { return scroll_->scroll_bar(); }
  // Frames of 1/60 s until the offset stops moving; how many it took.
  int Glide() {
    for (int i = 1; i < 1000; ++i) {
      const float before = Offset();
      Advance(1.0 / 60);
      if (Offset() == before) return i;
    }
    return -1;
  }
  // The bar's top in window pixels.
  float BarY(float y) { return 40 + y; }

  std::unique_ptr<ScrollLayer> scroll_;
  DrawingLayer content_{[](Window* w) { w->FillQuad(Quad::FromRect({{0, 0}, {10, 10}})); }};
};

TEST_F(ScrollLayerTest, ThumbAndTrackFollowTheVisibleShare) {
  EXPECT_FALSE(Bar()->IsHidden());
  EXPECT_EQ(Bar()->GetFrame(), (TSRect{{187, 0}, {13, 100}}));
  EXPECT_FLOAT_EQ(Bar()->visible_fraction(), 0.25f);
  EXPECT_FLOAT_EQ(Bar()->GetThumbLength(), 23.0f);  // (100 - 8) x 0.25 of a track of 92
  EXPECT_FLOAT_EQ(Bar()->GetThumbTop(), 4.0f);
  EXPECT_EQ(content_.GetBounds().size.w, 187.0f);  // room for the bar
  // The bar is the last child, over the content.
  EXPECT_EQ(scroll_->GetChildren().back(), Bar());

  // Room left at the bottom on request.
  scroll_->set_reserve_bottom(true);
  scroll_->SetNeedsLayout();
  scroll_->LayoutIfNeeded();
  EXPECT_EQ(Bar()->GetFrame(), (TSRect{{187, 0}, {13, 80}}));

  // A very tall content still gets a thumb of 15.
  content_.SetBounds(TSRect{{0, 0}, {187, 100000}});
  scroll_->LayoutIfNeeded();
  EXPECT_FLOAT_EQ(Bar()->GetThumbLength(), ScrollBar::kMinThumbLength);
  Bar()->set_position_quietly(1.0f);
  EXPECT_FLOAT_EQ(Bar()->GetThumbTop(), 80 - 4 - 15);
}

TEST_F(ScrollLayerTest, ClickOnTheTrackJumpsAndTheContentGlides) {
  // At the pixel's centre: the mapping through the camera is not exact, and
  // the offset is rounded down to whole units.
  Press(50 + 190, BarY(50.2f));
  Release(50 + 190, BarY(50.2f));
  EXPECT_NEAR(Bar()->position(), 0.5f, 0.01f);       // (50 - 4) / 92
  EXPECT_FLOAT_EQ(Bar()->position(), 150.0f / 300);  // back from the whole offset
  EXPECT_FALSE(Bar()->thumb_dragging());
  EXPECT_FLOAT_EQ(scroll_->target_offset(), 150.0f);
  EXPECT_EQ(Offset(), 0.0f);  // animated: it glides there
  Advance(1.0 / 60);
  const float first = Offset();
  EXPECT_NEAR(first, 150.0f / 6, 1e-3);  // min(10 dt, 1) of the distance
  EXPECT_GT(Glide(), 0);
  EXPECT_EQ(Offset(), 150.0f);
  EXPECT_FLOAT_EQ(Bar()->position(), 0.5f);
}

TEST_F(ScrollLayerTest, DraggingTheThumbAcrossTheFreeTrackMovesByExactlyOne) {
  scroll_->set_smooth(false);
  const float free_track = 92 * (1 - 0.25f);  // 69 pixels
  Press(50 + 190, BarY(10));                  // on the thumb (4 to 27)
  EXPECT_TRUE(Bar()->thumb_dragging());
  MoveTo(50 + 190, BarY(10) + free_track / 2);
  EXPECT_NEAR(Bar()->position(), 0.5f, 1e-4);
  MoveTo(50 + 190, BarY(10) + free_track);
  EXPECT_FLOAT_EQ(Bar()->position(), 1.0f);
  MoveTo(50 + 190, BarY(10) + free_track + 40);  // past the end: clamped
  EXPECT_FLOAT_EQ(Bar()->position(), 1.0f);
  Release(50 + 190, BarY(10) + free_track);
  Advance(1.0 / 60);
  EXPECT_EQ(Offset(), 300.0f);

  // A drag after a jump starts from the jumped-to position.
  Press(50 + 190, BarY(4));
  EXPECT_FLOAT_EQ(Bar()->position(), 0.0f);
  MoveTo(50 + 190, BarY(4) + free_track / 4);
  EXPECT_NEAR(Bar()->position(), 0.25f, 1e-4);
  Release(50 + 190, BarY(4) + free_track / 4);
}

TEST_F(ScrollLayerTest, ContentThatFitsHasNoBarAndStaysAtTheTop) {
  content_.SetBounds(TSRect{{0, 0}, {187, 60}});
  scroll_->LayoutIfNeeded();
  EXPECT_TRUE(Bar()->IsHidden());
  EXPECT_EQ(content_.GetBounds().size.w, 200.0f);
  MoveTo(100, 80);
  TSPoint wheel{0, -3};
  window_.DispatchScroll(wheel, 0);
  WindowEvent event;
  event.delta = TSPoint{0, -3};
  EXPECT_TRUE(scroll_->OnScrollWheel(event));
  scroll_->ScrollTo(false, 50);
  Advance(1.0 / 60);
  EXPECT_EQ(Offset(), 0.0f);
  EXPECT_EQ(scroll_->target_offset(), 0.0f);

  // Without content the wheel is still handled.
  ScrollLayer empty;
  EXPECT_TRUE(empty.OnScrollWheel(event));
}

TEST_F(ScrollLayerTest, WheelScrollsTenUnitsScaledByTheHiddenShare) {
  scroll_->set_smooth(false);
  MoveTo(100, 80);
  TSPoint wheel{0, -4};  // downwards
  window_.DispatchScroll(wheel, 0);
  Advance(1.0 / 60);
  EXPECT_FLOAT_EQ(Bar()->position(), 30.0f / 300);  // floor(300 x 40 / 400) / 300
  EXPECT_EQ(Offset(), 30.0f);
}

TEST_F(ScrollLayerTest, ScrollToClampsToBothEnds) {
  const struct {
    float offset;
    float expected;
  } rows[] = {{1000, 300}, {-50, 0}, {149.7f, 149}, {300, 300}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.offset);
    scroll_->ScrollTo(false, row.offset);
    EXPECT_EQ(Offset(), row.expected);
    EXPECT_EQ(scroll_->target_offset(), row.expected);
    EXPECT_FLOAT_EQ(Bar()->position(), row.expected / 300);
  }
  scroll_->ScrollTo(false, NAN);
  EXPECT_EQ(Offset(), 300.0f);
}

TEST_F(ScrollLayerTest, ShrinkingContentClampsOffsetAndTargetWithoutGlidingBack) {
  scroll_->ScrollTo(false, 300);
  content_.SetBounds(TSRect{{0, 300}, {187, 250}});
  Advance(1.0 / 60);  // lays out
  EXPECT_EQ(Offset(), 150.0f);
  EXPECT_EQ(scroll_->target_offset(), 150.0f);
  Advance(1.0 / 60);
  EXPECT_EQ(Offset(), 150.0f);
}

TEST_F(ScrollLayerTest, SyncFromContentMovesTheTargetAndTheBar) {
  TSRect bounds = content_.GetBounds();
  bounds.origin.y = 75;
  content_.SetBounds(bounds);
  scroll_->SyncFromContent();
  EXPECT_EQ(scroll_->target_offset(), 75.0f);
  EXPECT_FLOAT_EQ(Bar()->position(), 0.25f);
  EXPECT_FLOAT_EQ(scroll_->OffsetToFraction(75.9f), 0.25f);
  Advance(1.0 / 60);
  EXPECT_EQ(Offset(), 75.0f);  // nothing to glide
}

// A track of no length, or a thumb with no room to travel, has no position
// to move to: the divisors are zero and the position stays where it was.
TEST_F(ScrollLayerTest, BarWithoutTrackOrRoomKeepsItsPosition) {
  for (float height : {8.0f, 5.0f, 0.0f}) {
    SCOPED_TRACE(height);
    ScrollBar bar;
    bar.SetFrame(TSRect{{0, 0}, {13, height}});
    bar.set_visible_fraction(0.5f);
    bar.set_position_quietly(0.25f);
    root_.AddChild(&bar);
    WindowEvent press;
    press.location = Camera(6, height + 20);  // below the thumb: a jump
    EXPECT_TRUE(bar.OnMouseDown(press));
    EXPECT_FLOAT_EQ(bar.position(), 0.25f);
    WindowEvent drag;
    drag.dragDelta = TSPoint{0, 0.3f};
    bar.OnMouseDrag(drag);
    EXPECT_FLOAT_EQ(bar.position(), 0.25f);
  }

  // Content that exactly fits: dragging the (hidden) bar moves nothing.
  content_.SetBounds(TSRect{{0, 0}, {187, 100}});
  scroll_->LayoutIfNeeded();
  ASSERT_FLOAT_EQ(Bar()->visible_fraction(), 1.0f);
  WindowEvent drag;
  drag.dragDelta = TSPoint{0, 0.2f};
  Bar()->OnMouseDrag(drag);
  Advance(1.0 / 60);
  EXPECT_TRUE(std::isfinite(Offset()));
  EXPECT_EQ(Offset(), 0.0f);
}

TEST_F(ScrollLayerTest, ClipCoversTheViewAndEndsAfterTheChildren) {
  const auto calls = Draw();
  // The faint track, the content, the thumb (three pieces).
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].op, "fill");
  EXPECT_FALSE(calls[0].clipped);
  EXPECT_FLOAT_EQ(calls[0].color.a, 0.02f);
  for (size_t i = 1; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(calls[i].clipped);
    EXPECT_NEAR(calls[i].clip.origin.x, 50, 0.05);  // through the camera: near
    EXPECT_NEAR(calls[i].clip.origin.y, 40, 0.05);
    EXPECT_EQ(calls[i].clip.size, (TSSize{200, 100}));
  }
  ASSERT_EQ(window_.clip_events.size(), 2u);
  EXPECT_EQ(window_.clip_events[0].op, "push");
  EXPECT_EQ(window_.clip_events[1].op, "pop");
  EXPECT_EQ(window_.GetClipDepth(), 0u);

  // Clicks outside the view do not reach the content.
  EXPECT_TRUE(scroll_->ClipsChildHits());
}

}  // namespace
}  // namespace tesselo
