// What the selected wall cell draws under itself while its layout loads: the
// small bar filled to the load's fraction, or the busy bar with its sweeping
// glow when the amount is not known.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/layout/layer/vs_layout_layer.h"
#include "core/ui/screen/wall_cell.h"
#include "screen/wall_test_support.h"
#include "ui/toolkit_fixture.h"

namespace tesselo {
namespace {

using testing_support::FakeAtlas;
using testing_support::QuadRect;
using testing_support::WallTest;

class WallCellIndicatorTest : public WallTest {
 protected:
  void SetUp() override {
    WallTest::SetUp();
    Resize(1280.0f, 800.0f);
    cell_ = GiveCells(1)[0];
    cell_->CreateLayoutLayer();
    cell_->layout_layer()->SetAutoCreate(false);
    cell_->set_frame_style(0);
    wall_->SetSelectedCell(cell_);
    cell_->SetState(WallCell::kStateSelected);
    Step(0.0);
    scale_ = wall_->GetCellLayoutScale(true);
  }
  void TearDown() override {
    if (wall_ != nullptr) wall_->SetSelectedCell(nullptr);
    WallTest::TearDown();
  }

  // The load reaches `progress` and the indicators finish their fades.
  void Progress(float progress) {
    cell_->layout_layer()->SetProgressForTesting(progress);
    Step(0.5);
  }
  std::vector<RecordingWindow::DrawCall> DrawCell() {
    cell_->SetBounds(TSRect{{0, 0}, {224, 168}});
    window_->calls.clear();
    cell_->Draw(window_);
    cell_->DrawAfterChildren(window_);
    return window_->calls;
  }
  // A bar piece from x, `width` wide, 2 units under the cell; the parts'
  // height of 10 is scaled by a selected cell's layout scale.
  TSRect Piece(float x, float width) const { return TSRect{{x, 170}, {width, 10 * scale_}}; }
  static std::vector<TSRect> Rects(const std::vector<RecordingWindow::DrawCall>& calls) {
    std::vector<TSRect> rects;
    for (const auto& call : calls) rects.push_back(QuadRect(call.quad));
    return rects;
  }

  // Made before the cell first draws its bars.
  FakeAtlas atlas_;
  UIPart parts_[9] = {
      atlas_.Add("pb.mini.l", {6, 10}),      atlas_.Add("pb.mini.m", {4, 10}),
      atlas_.Add("pb.mini.r", {6, 10}),      atlas_.Add("pb.mini.l.on", {6, 10}),
      atlas_.Add("pb.mini.m.on", {4, 10}),   atlas_.Add("pb.mini.r.on", {6, 10}),
      atlas_.Add("progress.left", {8, 10}),  atlas_.Add("progress.mid", {4, 10}),
      atlas_.Add("progress.glow", {30, 10}),
  };
  WallCell* cell_ = nullptr;
  float scale_ = 0.0f;
};

TEST_F(WallCellIndicatorTest, TheSmallBarShowsTheLoadedShare) {
  ASSERT_GT(scale_, 0.0f);
  const float cap = 6 * scale_;
  struct Case {
    const char* name;
    float progress;
    std::vector<TSRect> rects;
  };
  const Case cases[] = {
      // The empty bar over the cell's width 2 units below it, then the lit
      // part over half of it.
      {"half",
       0.5f,
       {Piece(0, cap), Piece(cap, 224 - 2 * cap), Piece(224 - cap, cap), Piece(0, cap),
        Piece(cap, 112 - 2 * cap), Piece(112 - cap, cap)}},
      // A lit part no wider than the two caps is not drawn.
      {"nothing yet", 0.0f, {Piece(0, cap), Piece(cap, 224 - 2 * cap), Piece(224 - cap, cap)}},
      {"done", 1.0f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Progress(c.progress);
    const auto calls = DrawCell();
    const std::vector<TSRect> rects = Rects(calls);
    ASSERT_EQ(rects.size(), c.rects.size());
    for (size_t i = 0; i < rects.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(rects[i].origin.x, c.rects[i].origin.x, 1e-3f);
      EXPECT_NEAR(rects[i].origin.y, c.rects[i].origin.y, 1e-3f);
      EXPECT_NEAR(rects[i].size.w, c.rects[i].size.w, 1e-3f);
      EXPECT_NEAR(rects[i].size.h, c.rects[i].size.h, 1e-3f);
      EXPECT_EQ(calls[i].op, "bitmap");
      EXPECT_FLOAT_EQ(calls[i].color.a, 1.0f);
    }
  }
  // Not the selected cell: no bar, whatever the load.
  Progress(0.5f);
  wall_->SetSelectedCell(nullptr);
  cell_->SetState(WallCell::kStateThumbnail);
  Step(0.5);
  EXPECT_TRUE(DrawCell().empty());
}

// The bars are drawn from the parts of the atlas installed at the time.
TEST_F(WallCellIndicatorTest, TheBarsFollowTheInstalledAtlas) {
  ASSERT_GT(scale_, 0.0f);
  Progress(0.5f);
  std::vector<TSRect> rects = Rects(DrawCell());
  ASSERT_FALSE(rects.empty());
  EXPECT_NEAR(rects[0].size.h, 10 * scale_, 1e-3f);
  {
    testing_support::ScopedAtlasLookup taller([](const std::string&, UIPart* part) {
      *part = FakeAtlas::MakePart({6, 12});
      return true;
    });
    rects = Rects(DrawCell());
    ASSERT_FALSE(rects.empty());
    EXPECT_NEAR(rects[0].size.h, 12 * scale_, 1e-3f);
  }
  rects = Rects(DrawCell());
  ASSERT_FALSE(rects.empty());
  EXPECT_NEAR(rects[0].size.h, 10 * scale_, 1e-3f);
}

TEST_F(WallCellIndicatorTest, AnUnknownAmountSweepsTheBusyGlowAlongTheBar) {
  ASSERT_GT(scale_, 0.0f);
  Progress(-1.0f);
  const float cap = 8 * scale_;
  // The first draw starts a sweep: the glow, still invisible, sits 20 units
  // before the bar.
  auto calls = DrawCell();
  ASSERT_EQ(calls.size(), 4u);
  const std::vector<TSRect> bar = {Piece(0, cap), Piece(cap, 224 - 2 * cap), Piece(224 - cap, cap)};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(QuadRect(calls[i].quad).origin.x, bar[i].origin.x, 1e-3f);
    EXPECT_NEAR(QuadRect(calls[i].quad).size.w, bar[i].size.w, 1e-3f);
    EXPECT_FLOAT_EQ(calls[i].color.a, 1.0f);
  }
  // 1.5 times the bar's height, centred on it.
  const float glow_height = 15 * scale_;
  const TSRect start = QuadRect(calls[3].quad);
  EXPECT_EQ(start.origin.x, -20.0f);
  EXPECT_NEAR(start.origin.y, 170 - 2.5f * scale_, 1e-3f);
  EXPECT_NEAR(start.size.h, glow_height, 1e-3f);
  EXPECT_EQ(start.size.w, 60.0f);
  EXPECT_EQ(calls[3].color.a, 0.0f);
  // Half a two-second sweep later it is half way, fully lit.
  Step(1.0);
  calls = DrawCell();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(QuadRect(calls[3].quad).origin.x, 82.0f);
  EXPECT_FLOAT_EQ(calls[3].color.a, 1.0f);
}

}  // namespace
}  // namespace tesselo
