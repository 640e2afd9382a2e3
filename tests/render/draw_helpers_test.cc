/*
 * Checks the arithmetic of the rounding and centre-fit helpers, then what the bitmap and part
 * helpers send to a window. The drawing tests share a fixture whose RecordingWindow puts nothing
 * on a screen: each drawing becomes a record holding its quad, texture coordinates, colour and
 * clip. A test therefore sets state, draws, and reads the records back, so state must be set
 * before the call that is meant to carry it.
 */
#include "core/render/draw_helpers.h"

#include <gtest/gtest.h>

#include "core/render/bitmap.h"
#include "core/render/ui_part.h"
#include "render/fake_window.h"
#include "support/fake_window_owner.h"

namespace tesselo {
namespace {

// Each number is rounded by itself: -0.5 gives -1 and 2.5 gives 3, where rounding halves to even
// would give 0 and 2.
TEST(DrawHelpersTest, RoundingGoesHalvesAwayFromZero) {
  EXPECT_EQ(RoundRect(TSRect{{-0.5f, -1.5f}, {2.5f, -2.5f}}), (TSRect{{-1, -2}, {3, -3}}));
  EXPECT_EQ(RoundRect(TSRect{{0.49f, -0.49f}, {1.51f, 7}}), (TSRect{{0, -0.0f}, {2, 7}}));
  EXPECT_EQ(RoundPoint(TSPoint{10.5f, -10.5f}), (TSPoint{11, -11}));
}

// The smaller of the two box-to-size ratios scales both sides: a 4x4 size in a 40x80 box has
// ratios 10 and 20, so it becomes 40x40, and the 40 left over in height puts y at 20 + 20 = 40. A
// size with one zero side collapses to 0x0 at the box's centre.
TEST(DrawHelpersTest, CenterFitRectScalesWithoutLimitAndCentres) {
  struct Case {
    const char* what;
    TSRect box;
    TSSize size;
    TSRect expected;
  } cases[] = {
      {"wide art in a square, scaled down", {{0, 0}, {100, 100}}, {200, 100}, {{0, 25}, {100, 50}}},
      {"small art scaled up", {{10, 20}, {40, 80}}, {4, 4}, {{10, 40}, {40, 40}}},
      {"tall art", {{0, 0}, {100, 50}}, {10, 20}, {{37.5f, 0}, {25, 50}}},
      {"an empty size stays empty, centred", {{0, 0}, {10, 10}}, {0, 5}, {{5, 5}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CenterFitRect(c.box, c.size), c.expected);
  }
}

class DrawAtTest : public ::testing::Test {
 protected:
  testing_support::FakeWindowOwner owner_;
  RecordingWindow window_{&owner_};
};

TEST_F(DrawAtTest, BitmapsAndPartsAtTheirOwnSize) {
  BitmapPtr bitmap = Bitmap::CreateBlank(TSSize{8, 6}, 0);
  ASSERT_NE(bitmap, nullptr);
  // A null bitmap, a null window and a part without a bitmap must each draw nothing.
  DrawBitmapAt(&window_, TSPoint{3, 4}, nullptr);
  DrawBitmapAt(nullptr, TSPoint{3, 4}, bitmap.get());
  DrawUIPartAt(&window_, TSPoint{3, 4}, UIPart());
  EXPECT_TRUE(window_.calls.empty());

  window_.SetColor(TSColor{0.5f, 0.25f, 1, 0.75f});
  DrawBitmapAt(&window_, TSPoint{3, 4}, bitmap.get());
  ASSERT_EQ(window_.calls.size(), 1u);
  const Quad at = Quad::FromRect(TSRect{{3, 4}, {8, 6}});
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(window_.calls[0].quad.v[i].x, at.v[i].x);
    EXPECT_EQ(window_.calls[0].quad.v[i].y, at.v[i].y);
  }
  EXPECT_TRUE(TexQuad::Equals(window_.calls[0].coords, bitmap->tex_coords()));
  EXPECT_EQ(window_.calls[0].color, (TSColor{0.5f, 0.25f, 1, 0.75f}));

  // The part's 4x3 differs from the bitmap's 8x6, so a helper that took its size from the bitmap
  // would fail here.
  UIPart part;
  part.bitmap = bitmap;
  part.tex.Set(1, 1, 5, 4);
  part.size = TSSize{4, 3};
  DrawUIPartAt(&window_, TSPoint{-2, 7}, part);
  ASSERT_EQ(window_.calls.size(), 2u);
  const Quad part_at = Quad::FromRect(TSRect{{-2, 7}, {4, 3}});
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(window_.calls[1].quad.v[i].x, part_at.v[i].x);
    EXPECT_EQ(window_.calls[1].quad.v[i].y, part_at.v[i].y);
  }
  EXPECT_TRUE(TexQuad::Equals(window_.calls[1].coords, part.tex));
}

// The recording window keeps the drawing state with each call and the state
// changes in order.
TEST_F(DrawAtTest, RecordingWindowKeepsTheDrawingState) {
  window_.SetBlendMode(Window::kBlendAlpha);
  window_.SetAlpha(0.5f);
  window_.PushClipRect(TSRect{{0, 0}, {100, 100}});
  // Nested clips intersect: this one reaches to 150, but the outer ends at 100, leaving 50x50.
  window_.PushClipRect(TSRect{{50, 50}, {100, 100}});
  window_.FillQuad(Quad::FromRect(TSRect{{0, 0}, {1, 1}}));
  window_.PopClipRect();
  window_.PopClipRect();
  window_.SetCursor(2);
  window_.FillQuad(Quad::FromRect(TSRect{{0, 0}, {1, 1}}));

  EXPECT_EQ(window_.blend_modes, std::vector<int>{Window::kBlendAlpha});
  EXPECT_EQ(window_.alphas, std::vector<float>{0.5f});
  ASSERT_EQ(window_.colors.size(), 1u);
  EXPECT_EQ(window_.colors[0], (TSColor{1, 1, 1, 0.5f}));
  EXPECT_EQ(window_.cursors, std::vector<int>{2});
  ASSERT_EQ(window_.clip_events.size(), 4u);
  const char* ops[] = {"push", "push", "pop", "pop"};
  // Depths are those after each change, so the first pop reports 1.
  const size_t depths[] = {1, 2, 1, 0};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(window_.clip_events[i].op, ops[i]);
    EXPECT_EQ(window_.clip_events[i].depth, depths[i]);
  }
  EXPECT_EQ(window_.clip_events[1].rect, (TSRect{{50, 50}, {50, 50}}));
  ASSERT_EQ(window_.calls.size(), 2u);
  EXPECT_TRUE(window_.calls[0].clipped);
  EXPECT_EQ(window_.calls[0].clip, (TSRect{{50, 50}, {50, 50}}));
  EXPECT_EQ(window_.calls[0].blendMode, Window::kBlendAlpha);
  EXPECT_EQ(window_.calls[0].color.a, 0.5f);
  EXPECT_FALSE(window_.calls[1].clipped);
}

}  // namespace
}  // namespace tesselo
