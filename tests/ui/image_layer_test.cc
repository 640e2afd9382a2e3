/*
 * Checks a layer that shows one part of a bitmap: its bounds come from the part's size, its
 * texture coordinates from the part's texels, and mouse presses go through it to what lies below.
 * Each test installs a layer as the root of a recording window, and Draw renders one frame and
 * returns the draw calls made. Other tests follow the layout and redraw flags when the image is
 * replaced, and the reference the layer holds on its bitmap.
 */
#include "core/ui/image_layer.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/render/bitmap.h"
#include "core/render/quad.h"
#include "platform/linux/main_loop_linux.h"
#include "render/fake_window.h"
#include "support/test_preferences.h"

namespace tesselo {
namespace {

// A layer that takes presses and counts them.
class PressLayer : public Layer2D {
 public:
  bool OnMouseDown(const WindowEvent&) override {
    ++presses;
    return true;
  }
  int presses = 0;
};

class ImageLayerTest : public ::testing::Test {
 protected:
  ImageLayerTest() { window_.UseFlatHitTest(); }
  // The window keeps the root the test installed last, so it is cleared here, before the fixture's
  // members are destroyed.
  ~ImageLayerTest() override { window_.SetRootLayer(nullptr); }

  // A part of 20 by 12 cut from texels (4, 2) to (24, 14) of a loaded bitmap.
  UIPart Part() {
    UIPart part;
    part.bitmap = bitmap_;
    part.tex.Set(4, 2, 24, 14);
    part.size = TSSize{20, 12};
    return part;
  }
  std::vector<RecordingWindow::DrawCall> Draw() {
    // Calls pile up in the window, so the old ones are dropped first; the result then holds a
    // single frame. It is returned by value and stays valid after the next Draw.
    window_.calls.clear();
    window_.Render();
    return window_.calls;
  }

  MainLoopLinux loop_;
  StoredPropertyGroup* const preferences_ = testing_support::TestPreferenceGroup();
  BitmapPtr bitmap_ = Bitmap::CreateBlank({32, 32}, 0);
  RecordingWindow window_;
};

TEST_F(ImageLayerTest, TakesThePartsSizeAndDrawsItsTexelsOntoItsBounds) {
  ImageLayer layer(Part());
  EXPECT_EQ(layer.GetBounds(), (TSRect{{0, 0}, {20, 12}}));
  EXPECT_EQ(layer.image(), Part());
  // The temporary parts made above took references too, but dropped them at the end of their
  // statements.
  EXPECT_EQ(bitmap_->ref_count(), 2);  // the fixture's and the layer's
  window_.SetRootLayer(&layer);
  const auto calls = Draw();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].op, "bitmap");
  const Quad expected = Quad::FromRect(TSRect{{0, 0}, {20, 12}});
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(calls[0].quad.v[i].x, expected.v[i].x);
    EXPECT_EQ(calls[0].quad.v[i].y, expected.v[i].y);
  }
  EXPECT_TRUE(TexQuad::Equals(calls[0].coords, Part().tex));
}

TEST_F(ImageLayerTest, SameImageAgainOnlyAsksForARedraw) {
  Layer2D root;
  root.SetBounds({{0, 0}, {100, 100}});
  ImageLayer layer(Part());
  root.AddChild(&layer);
  window_.SetRootLayer(&root);
  // Ticking and drawing once settles the first layout and redraw. Without this the flags could
  // still be set from construction, and the checks after SetImage would prove nothing.
  window_.Tick();
  Draw();
  ASSERT_FALSE(window_.NeedsRedraw());
  ASSERT_FALSE(layer.NeedsLayout());
  ASSERT_FALSE(root.NeedsLayout());

  layer.SetImage(Part());
  EXPECT_TRUE(window_.NeedsRedraw());
  EXPECT_EQ(layer.GetBounds(), (TSRect{{0, 0}, {20, 12}}));
  EXPECT_FALSE(layer.NeedsLayout());
  EXPECT_FALSE(root.NeedsLayout());

  // A part of another size lays out again.
  UIPart wider = Part();
  wider.size = TSSize{30, 12};
  layer.SetImage(wider);
  EXPECT_EQ(layer.GetBounds(), (TSRect{{0, 0}, {30, 12}}));
  // Either flag will do: the root may need layout itself or only know that a child does.
  EXPECT_TRUE(root.NeedsLayout() || root.ChildNeedsLayout());
}

TEST_F(ImageLayerTest, ClickOverItReachesTheLayerBeneath) {
  Layer2D root;
  root.SetFrame({{0, 0}, {100, 100}});
  PressLayer beneath;
  beneath.SetFrame({{10, 10}, {40, 40}});
  ImageLayer image(Part());
  // The image covers x 15 to 35 and y 15 to 27, and the layer beneath covers 10 to 50 both ways,
  // so a click at (20, 20) lies inside both.
  image.SetPosition(TSPoint{15, 15});
  root.AddChild(&beneath);
  root.AddChild(&image);
  window_.SetRootLayer(&root);
  EXPECT_TRUE(image.IgnoresMouse());
  window_.DispatchMouseButton(0, true, 1, {20, 20}, 0);
  window_.DispatchMouseButton(0, false, 1, {20, 20}, 0);
  EXPECT_EQ(beneath.presses, 1);
  EXPECT_EQ(window_.GetState().hit, &beneath);
}

TEST_F(ImageLayerTest, DrawsAtTheLayersOpacity) {
  Layer2D root;
  ImageLayer layer(Part());
  layer.SetOpacity(0.5f);
  root.AddChild(&layer);
  window_.SetRootLayer(&root);
  auto calls = Draw();
  ASSERT_EQ(calls.size(), 1u);
  // Only the product is checked, so the opacity may reach the draw call in the colour's alpha or
  // in the separate opacity value.
  EXPECT_FLOAT_EQ(calls[0].color.a * calls[0].opacity, 0.5f);

  // An ancestor's opacity multiplies in.
  root.SetOpacity(0.5f);
  calls = Draw();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FLOAT_EQ(calls[0].color.a * calls[0].opacity, 0.25f);
}

TEST_F(ImageLayerTest, EmptyPartOrMissingBitmapDrawsNothing) {
  ImageLayer empty{UIPart()};
  EXPECT_EQ(empty.GetBounds(), (TSRect{{0, 0}, {0, 0}}));
  window_.SetRootLayer(&empty);
  EXPECT_TRUE(Draw().empty());

  UIPart no_bitmap = Part();
  // The part keeps its size, so the bounds stay 20 by 12; only the missing bitmap stops the
  // drawing.
  no_bitmap.bitmap.reset();
  ImageLayer sized(no_bitmap);
  EXPECT_EQ(sized.GetBounds(), (TSRect{{0, 0}, {20, 12}}));
  window_.SetRootLayer(&sized);
  EXPECT_TRUE(Draw().empty());

  // Swapping the image releases the old bitmap.
  ImageLayer swapped(Part());
  // Comparing with the count just before the swap makes the check independent of who else holds
  // the bitmap.
  const int held = bitmap_->ref_count();
  swapped.SetImage(UIPart());
  EXPECT_EQ(bitmap_->ref_count(), held - 1);
}

}  // namespace
}  // namespace tesselo
