// A tooltip bubble beside its layer and the interactive-mode dimming over a
// test pattern, drawn offscreen from the shipped atlas and compared with a
// reviewed reference picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/clock.h"
#include "core/render/ft_font.h"
#include "core/render/quad.h"
#include "core/ui/fade_layer.h"
#include "core/ui/interactive_mode_mgr.h"
#include "core/ui/tooltip_mgr.h"
#include "render/frame_clock.h"
#include "render/pixel_scene.h"
#include "render/test_fonts.h"
#include "support/reference_image.h"
#include "ui/atlas_pixel_fixture.h"
#include "ui/fake_toolkit_owner.h"

namespace tesselo {
namespace {

using testing_support::DrawingLayer;
using testing_support::MakePixelRoot;

// The shipped atlas in an offscreen window, with the widget fonts.
class TooltipFadePixelTest : public testing_support::AtlasPixelTest {
 protected:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 200;

  static const uint8_t* Pixel(const std::vector<uint8_t>& frame, int x, int y) {
    return testing_support::FramePixel(frame, kWidth, x, y);
  }

  TooltipFadePixelTest() : AtlasPixelTest(kWidth, kHeight) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AtlasPixelTest::SetUp());
    if (IsSkipped()) return;
    ASSERT_FALSE(test_fonts::InstallWidgetFonts().empty());
    FtFont::DeleteAll();
  }
  void TearDown() override {
    FtFont::DeleteAll();
    AtlasPixelTest::TearDown();
  }

  testing_support::FakeToolkitOwner owner_;
};

// Four full-height bars of 80 pixels: red, green, blue, light grey.
const TSColor kBars[4] = {
    {0.8f, 0.2f, 0.2f, 1}, {0.2f, 0.7f, 0.2f, 1}, {0.2f, 0.3f, 0.9f, 1}, {0.9f, 0.9f, 0.9f, 1}};

// The right picture: four upright bars, red, green, blue and light grey from
// the left, each 80 wide and full height;
// - a mid-grey box at (40, 40), 60 by 30, over the red and green bars, and
//   just below it, its left edge at x 50 (the mouse) and its top at y 72,
//   the tooltip bubble: the near-black rounded "tt.back" art with a light
//   grey edge, unstretched round caps, reaching 12 left of the text and 12
//   right of it, with "Open the wall" in small white serif letters, plainly
//   readable;
// - the lower 80 rows (y 120 to 200) dimmed by the interactive-mode layer
//   at its full level 0.7: each bar there keeps 30% of its colour, with a
//   sharp edge at y 120.
TEST_F(TooltipFadePixelTest, BubbleAndDimmingMatchReference) {
  ASSERT_TRUE(window_->MakeCurrent());
  DrawingLayer root([](Window* w) { w->Clear(0.1f, 0.1f, 0.1f, 1.0f); });
  MakePixelRoot(&root, *window_);
  DrawingLayer pattern([](Window* w) {
    for (int i = 0; i < 4; ++i) {
      w->SetColor(kBars[i]);
      w->FillQuad(Quad::FromRect(TSRect{{80.0f * i, 0}, {80, kHeight}}));
    }
  });
  pattern.SetBounds(TSRect{{0, 0}, {kWidth, kHeight}});
  root.AddChild(&pattern);

  DrawingLayer box([](Window* w) {
    w->SetColor(0.5f, 0.5f, 0.5f, 1.0f);
    w->FillQuad(Quad::FromRect(TSRect{{0, 0}, {60, 30}}));
  });
  box.SetFrame(TSRect{{40, 40}, {60, 30}});
  box.SetTooltip(u"Open the wall");
  root.AddChild(&box);

  // Switched on long ago, so the dimming has reached its level by the frame.
  FadeLayer fade(&owner_);
  fade.set_color(TSColor{0, 0, 0, 1});
  // It draws its bounds where its parent's units put them.
  fade.SetBounds(TSRect{{0, 120}, {kWidth, 80}});
  root.AddChild(&fade);
  testing_support::SetFrameTime(GetCurrentTimeSeconds() - 10);
  owner_.mode->SetInteractive(true);

  Tooltip bubble;
  root.AddChild(&bubble);
  std::unique_ptr<TooltipMgr> tooltips(TooltipMgr::Create(&owner_));
  tooltips->SetBubble(&bubble);
  window_->SetRootLayer(&root);
  window_->GetState().mouseLoc = window_->PixelToCamera(TSPoint{50, 55});
  tooltips->Show(&box, false);
  ASSERT_TRUE(tooltips->showing());
  const TSRect art = bubble.GetArtRect();
  EXPECT_EQ(bubble.GetPosition().x + art.origin.x, 50.0f);
  EXPECT_EQ(bubble.GetPosition().y + art.origin.y, 72.0f);

  const std::vector<uint8_t> actual = testing_support::DrawSceneFrame(window_.get(), &root);
  ASSERT_EQ(actual.size(), static_cast<size_t>(kWidth) * kHeight * 4);
  EXPECT_FLOAT_EQ(fade.GetOpacity(), FadeLayer::kDarkLevel);
  EXPECT_FALSE(fade.IsHidden());

  // Spot checks that name the fault before the whole-picture comparison:
  // each bar whole above the dimmed rows and at 30% in them.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const int x = 80 * i + 70;
    const uint8_t* lit = Pixel(actual, x, 110);
    const uint8_t* dim = Pixel(actual, x, 130);
    const float channels[3] = {kBars[i].r, kBars[i].g, kBars[i].b};
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(lit[c], channels[c] * 255, 2);
      EXPECT_NEAR(dim[c], channels[c] * 255 * 0.3f, 2);
    }
  }
  // The bubble's dark art covers the red bar left of its text, and the text
  // on it is white.
  const uint8_t* ground = Pixel(actual, 55, 84);
  for (int c = 0; c < 3; ++c) EXPECT_LT(ground[c], 50);
  int brightest = 0;
  for (int x = 62; x < 62 + 60; ++x) {
    for (int y = 76; y < 92; ++y) brightest = std::max<int>(brightest, Pixel(actual, x, y)[2]);
  }
  EXPECT_GT(brightest, 200) << "white letters";

  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/tooltip_fade.png", kWidth, kHeight, actual,
      {.channel = 4, .pixels = 40}));
  tooltips->SetBubble(nullptr);
}

}  // namespace
}  // namespace tesselo
