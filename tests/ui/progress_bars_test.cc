#include "core/ui/progress_bars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/render/window.h"
#include "core/ui/cell_frames.h"
#include "core/ui/working_indicator.h"
#include "render/pixel_scene.h"
#include "ui/toolkit_fixture.h"

namespace tesselo {
namespace {

using testing_support::DrawingLayer;
using testing_support::FakeAtlas;
using testing_support::QuadRect;

// Drawing straight into the window through a layer's draw callback.
class BarsTest : public testing_support::ToolkitTest {
 protected:
  BarsTest() { root_.AddChild(&canvas_); }

  std::vector<RecordingWindow::DrawCall> DrawWith(std::function<void(Window*)> draw) {
    draw_ = std::move(draw);
    return Draw();
  }

  std::function<void(Window*)> draw_;
  DrawingLayer canvas_{[this](Window* w) {
    if (draw_) draw_(w);
  }};
};

TEST_F(BarsTest, MiniBarLightsOnlyPastBothCaps) {
  MiniProgressBarParts bar;
  // Caps 5 by 4 drawn 8 high: scaled by 2, so 10 wide.
  bar.left = bar.leftOn = FakeAtlas::MakePart({5, 4});
  bar.right = bar.rightOn = FakeAtlas::MakePart({5, 4});
  bar.mid = bar.midOn = FakeAtlas::MakePart({2, 4});
  const TSRect rect{{30, 50}, {100, 8}};

  bar.progress = 0.15f;  // 15 wide: not past 20
  auto calls = DrawWith([&](Window* w) { bar.Draw(w, rect, 0.7f); });
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(QuadRect(calls[0].quad), (TSRect{{30, 50}, {10, 8}}));
  EXPECT_EQ(QuadRect(calls[1].quad), (TSRect{{40, 50}, {80, 8}}));
  EXPECT_EQ(QuadRect(calls[2].quad), (TSRect{{120, 50}, {10, 8}}));
  EXPECT_FLOAT_EQ(calls[0].color.a, 0.7f);

  bar.progress = 0.5f;
  calls = DrawWith([&](Window* w) { bar.Draw(w, rect, 1.0f); });
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(QuadRect(calls[3].quad), (TSRect{{30, 50}, {10, 8}}));
  EXPECT_EQ(QuadRect(calls[4].quad), (TSRect{{40, 50}, {30, 8}}));
  EXPECT_EQ(QuadRect(calls[5].quad), (TSRect{{70, 50}, {10, 8}}));  // x + 40
}

TEST_F(BarsTest, BusyGlowFadesInSweepsAndRestarts) {
  ProgressBarParts bar;
  bar.left = FakeAtlas::MakePart({4, 6});
  bar.right = bar.left;
  bar.right.tex.FlipHorizontal();
  bar.mid = FakeAtlas::MakePart({2, 6});
  bar.glow = FakeAtlas::MakePart({8, 8});
  const TSRect rect{{30, 50}, {200, 12}};  // 12 over a 6-high cap: scaled by 2

  double sweep_start = 0.0;  // the first call starts a sweep at once
  const struct {
    double at;
    float alpha;
  } rows[] = {
      {0.0, 0.0f}, {0.3, 0.5f}, {0.6, 1.0f}, {1.0, 1.0f},
      {1.4, 1.0f}, {1.7, 0.5f}, {2.0, 0.0f},  // a new sweep from the left
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.at);
    SetTime(1000.0 + row.at);
    const auto calls = DrawWith([&](Window* w) { bar.DrawBusy(w, rect, &sweep_start, 0.8f); });
    ASSERT_EQ(calls.size(), 4u);
    // The bar at the opacity given, every part scaled by 2.
    EXPECT_FLOAT_EQ(calls[0].color.a, 0.8f);
    EXPECT_EQ(QuadRect(calls[0].quad), (TSRect{{30, 50}, {8, 12}}));
    EXPECT_EQ(QuadRect(calls[2].quad), (TSRect{{222, 50}, {8, 12}}));
    // The glow: 8 x 2 x 1.5 = 24 high, centred, 60 wide.
    const TSRect glow = QuadRect(calls[3].quad);
    EXPECT_NEAR(calls[3].color.a, 0.8f * row.alpha, 1e-4);
    // From 20 before the left end to 20 past the right one: t x (200 + 40 - 60)
    // + (30 - 20), in whole units.
    const double t = row.at < 2.0 ? row.at / 2 : 0.0;
    EXPECT_NEAR(glow.origin.x, std::trunc(t * 180 + 10), 1.0);
    EXPECT_EQ(glow.origin.x, std::trunc(glow.origin.x));
    EXPECT_EQ(glow.origin.y, 44.0f);
    EXPECT_EQ(glow.size, (TSSize{60, 24}));
    // The window's alpha is left at the glow's.
    EXPECT_NEAR(window_.color.a, 0.8f * row.alpha, 1e-4);
  }
  EXPECT_EQ(sweep_start, 1002.0);
}

TEST_F(BarsTest, CellGlowAndShadowGrowTheCell) {
  atlas_.Add("cell.glow", {48, 48});
  atlas_.Add("cell.shadow", {48, 48});
  const NinePartImage& glow = GetCellGlowImage();
  EXPECT_EQ(&glow, &GetCellGlowImage());
  EXPECT_EQ(glow.leftInset, 15.0f);
  const NinePartImage& shadow = GetCellShadowImage();
  EXPECT_EQ(shadow.topInset, 11.0f);
  EXPECT_EQ(shadow.bottomInset, 13.0f);

  auto calls = DrawWith([&](Window* w) { DrawCellGlow(glow, w, TSRect{{0, 0}, {100, 50}}); });
  ASSERT_EQ(calls.size(), 9u);
  EXPECT_EQ(QuadRect(calls[0].quad).origin, (TSPoint{-5, -5}));  // top-left corner
  const TSRect glow_corner = QuadRect(calls[2].quad);            // bottom-right corner
  EXPECT_EQ(glow_corner.origin.x + glow_corner.size.w, 105.0f);
  EXPECT_EQ(glow_corner.origin.y + glow_corner.size.h, 55.0f);

  TSRect cell{{0, 0}, {100, 50}};
  calls = DrawWith([&](Window* w) { DrawCellShadow(shadow, w, &cell); });
  ASSERT_EQ(calls.size(), 9u);
  EXPECT_EQ(cell, (TSRect{{-5, -4}, {110, 60}}));
  EXPECT_EQ(QuadRect(calls[0].quad).origin, (TSPoint{-5, -4}));
  const TSRect shadow_corner = QuadRect(calls[2].quad);
  EXPECT_EQ(shadow_corner.origin.x + shadow_corner.size.w, 105.0f);
  EXPECT_EQ(shadow_corner.origin.y + shadow_corner.size.h, 56.0f);
}

TEST_F(BarsTest, SpinnerShowsFrameZeroFirstAndSkipsAMissingFrame) {
  for (int i = 0; i < WorkingIndicator::kFrameCount; ++i) {
    if (i != 2) atlas_.Add("spin" + std::to_string(i), {20, 20});  // "spin2" is missing
  }
  WorkingIndicator spinner(TSPoint{5, 6});
  EXPECT_EQ(spinner.size(), (TSSize{20, 20}));
  std::vector<int> shown;  // the frame drawn by each draw, -1 for none
  for (int step = 0; step < 8; ++step) {
    const auto calls = DrawWith([&](Window* w) { spinner.Draw(w); });
    shown.push_back(calls.empty() ? -1 : spinner.frame());
    if (!calls.empty()) {
      EXPECT_EQ(QuadRect(calls[0].quad), (TSRect{{5, 6}, {20, 20}}));
    }
    Advance(0.08);
  }
  // Each step ends at the first draw 0.075 s or more after it began; the next
  // draw starts the next step. Frame 2 draws nothing, the others turn on.
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 1, -1, -1, 3, 3, 4}));
}

}  // namespace
}  // namespace tesselo
