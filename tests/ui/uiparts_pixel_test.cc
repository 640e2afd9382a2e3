// A sheet of atlas parts drawn offscreen and compared with a reviewed
// reference picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/render/draw_helpers.h"
#include "core/render/layer_2d.h"
#include "core/render/ui_part.h"
#include "core/render/window_gl.h"
#include "core/ui/uiparts/uiparts.h"
#include "platform/linux/egl_headless_context.h"
#include "platform/linux/window_offscreen.h"
#include "render/pixel_scene.h"
#include "support/reference_image.h"
#include "ui/atlas_fixture.h"

namespace tesselo {
namespace {

using testing_support::DrawingLayer;
using testing_support::MakePixelRoot;

class UIPartsPixelTest : public testing_support::AtlasTest {
 protected:
  static constexpr int kWidth = 256;
  static constexpr int kHeight = 112;

  static const uint8_t* Pixel(const std::vector<uint8_t>& frame, int x, int y) {
    return testing_support::FramePixel(frame, kWidth, x, y);
  }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AtlasTest::SetUp());
    if (!EglHeadlessContext::IsDeviceAvailable()) GTEST_SKIP() << "no EGL device";
    UseResourceFolder(VISTRAMA_RESOURCE_DIR);
    std::string error;
    window_ = WindowOffscreen::Create(nullptr, kWidth, kHeight, &error);
    ASSERT_NE(window_, nullptr) << error;
    // The list's path is fixed when the atlas is made: after the folder.
    parts_ = std::make_unique<UIParts>();
    ASSERT_TRUE(parts_->Load());
  }
  void TearDown() override {
    window_.reset();
    AtlasTest::TearDown();
  }

  std::unique_ptr<UIParts> parts_;
  std::unique_ptr<WindowOffscreen> window_;
};

// The right picture, on a dark grey ground (26, 26, 26):
// - top left, (8, 8): the play button, a grey rounded square with a white
//   triangle pointing right; beside it at (44, 8) its pressed state, darker
//   with a blue triangle;
// - (84, 10): the upper toolbar bar (stored transposed) whole, 48 by 24,
//   upright: a white line along its top, grey shading darker downwards and a
//   black line along its bottom;
// - (144, 4): the cell glow, a soft blue square ring 48 by 48 fading outwards
//   around a clear centre;
// - bottom left, (8, 60) to (80, 104): the same bar as a nine-part frame with
//   insets 4: still lit along the top and black along the bottom edge, its
//   shading stretched over the taller frame, no white line down a side;
// - right of it, from (96, 58): the twelve spinner frames in two rows of six,
//   spokes round a clear centre, the brightest spoke stepping clockwise from
//   the top one frame to the next.
TEST_F(UIPartsPixelTest, SheetMatchesReference) {
  ASSERT_TRUE(window_->MakeCurrent());
  const UIPart play = parts_->Lookup("ln.play");
  const UIPart play_down = parts_->Lookup("ln.play.dn");
  const UIPart bar = parts_->Lookup("un.bg");
  const UIPart glow = parts_->Lookup("cell.glow");
  ASSERT_TRUE(play.bitmap);
  ASSERT_TRUE(bar.transpose);
  const NinePartImage frame(bar, 4, 4, 4, 4);
  std::vector<UIPart> spinner;
  for (int i = 0; i < 12; ++i)
    spinner.push_back(parts_->Lookup(("spin" + std::to_string(i)).c_str()));

  DrawingLayer root([](Window* w) { w->Clear(0.1f, 0.1f, 0.1f, 1.0f); });
  MakePixelRoot(&root, *window_);
  DrawingLayer sheet([&](Window* w) {
    DrawUIPartAt(w, {8, 8}, play);
    DrawUIPartAt(w, {44, 8}, play_down);
    DrawUIPartAt(w, {84, 10}, bar);
    DrawUIPartAt(w, {144, 4}, glow);
    w->DrawNinePartImage(TSRect{{8, 60}, {72, 44}}, frame);
    for (int i = 0; i < 12; ++i) {
      DrawUIPartAt(w, {96.0f + 24 * (i % 6), 58.0f + 24 * (i / 6)}, spinner[i]);
    }
  });
  root.AddChild(&sheet);
  const std::vector<uint8_t> actual = testing_support::DrawSceneFrame(window_.get(), &root);
  ASSERT_EQ(actual.size(), static_cast<size_t>(kWidth) * kHeight * 4);

  // Spot checks that name the fault before the whole-picture comparison.
  EXPECT_EQ(Pixel(actual, 2, 2)[0], 26);
  // The bar is upright: lit along its top row, black along its bottom one.
  EXPECT_GT(Pixel(actual, 108, 10)[0], Pixel(actual, 108, 20)[0]);
  EXPECT_LT(Pixel(actual, 108, 33)[0], 20);
  EXPECT_LT(Pixel(actual, 84, 20)[0], Pixel(actual, 108, 10)[0]);  // no lit left side
  // The frame keeps the lit top and black bottom along the screen's x.
  EXPECT_GT(Pixel(actual, 44, 60)[0], Pixel(actual, 44, 80)[0]);
  EXPECT_LT(Pixel(actual, 44, 103)[0], 20);
  // The pressed triangle is blue, the plain one white.
  const uint8_t* pressed = Pixel(actual, 61, 22);
  EXPECT_GT(pressed[2], pressed[0] + 40);
  const uint8_t* plain = Pixel(actual, 25, 22);
  EXPECT_GT(plain[0], 200);

  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/uiparts_sheet.png", kWidth, kHeight, actual,
      {.channel = 4, .pixels = 0}));
}

}  // namespace
}  // namespace tesselo
