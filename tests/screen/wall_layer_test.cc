/*
 * Checks how the wall turns a window size, preferences and a set of cells into rows, cell
 * positions and a camera view. The geometry tests resize the window first, because the row count
 * and the base zoom follow its height, then hand over cells and read the result. Expected numbers
 * rest on a cell of 224 x 168 with 32 between neighbours, so columns start 256 apart and rows 200
 * apart. The camera tests run frames or call the update by hand, then read scroll, zoom, tilt and
 * the window's redraw request.
 */
#include "core/ui/screen/wall_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/ui/fade_layer.h"
#include "core/ui/screen/fargrove_feed_config.h"
#include "core/ui/screen/feed_controller.h"
#include "screen/wall_test_support.h"

namespace tesselo {
namespace {

using testing_support::RemovePreference;
using testing_support::SetPreference;
using testing_support::SystemProperty;
using testing_support::WallTest;

class WallLayerTest : public WallTest {
 protected:
  // A window 1280 pixels wide and `height` high, laid out.
  void ResizeTo(float height) { Resize(1280.0f, height); }

  // Replaces the whole ad placement in the controller's feed configuration. Call it before
  // GiveCells, so that the new cells are laid out with this margin.
  void SetAdMargin(int margin) {
    ClientConfig_FeedConfig_AdPlacement placement;
    placement.set_ad_column_margin_pixels(margin);
    controller_->GetFeedConfig()->set_ad_placement(placement);
  }

  // Runs frames of `dt` seconds until the camera rests (at most `frames`).
  void Settle(float dt = 0.05f, int frames = 2000) {
    // The redraw request is read after the step, so the camera counts as resting once a step asks
    // for no further frame. The defaults cover 2000 x 0.05 = 100 seconds of stepped time. Running
    // out of frames raises no failure here, so an unfinished move shows up in the caller's next
    // expectation.
    for (int i = 0; i < frames; ++i) {
      window_->Render();
      Step(dt);
      if (!window_->NeedsRedraw()) return;
    }
  }
};

TEST_F(WallLayerTest, MadeWithItsFadeLayerAndPreferences) {
  FadeLayer* fade = wall_->fade_layer();
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->GetParent(), wall_);
  EXPECT_GE(wall_->raised_layers().capacity(), 2048u);
  EXPECT_FLOAT_EQ(wall_->max_tilt(), 45.0f);
  EXPECT_FLOAT_EQ(wall_->viscosity(), 1.0f);
  EXPECT_TRUE(wall_->zoom_enabled());
  // Zero means the layout imposes no row count, which leaves the choice to the preference or the
  // window height.
  EXPECT_EQ(wall_->layout_rows(), 0);
}

// The layout's count wins over the preference, and the preference over the window height. A count
// of zero or less is passed over, and so is text such as "1e9" or "nan". Preference 4 with layout
// rows 5 gives 5, while preference -3 in a window 799 high gives the automatic 2. Whatever the
// source, a huge count is cut to kMaxRows.
TEST_F(WallLayerTest, RowsFollowTheWindowHeightUnlessAPreferenceOrTheLayoutSetsThem) {
  struct Case {
    const char* name;
    float height;
    const char16* preference;  // null: unset
    int layoutRows;
    int rows;
  };
  const Case cases[] = {
      {"799 high", 799, nullptr, 0, 2},
      {"800 high", 800, nullptr, 0, 3},
      {"preference 4", 799, u"4", 0, 4},
      {"preference 0 is automatic", 800, u"0", 0, 3},
      {"negative preference is automatic", 799, u"-3", 0, 2},
      {"text", 800, u"abc", 0, 3},
      {"exponent", 800, u"1e9", 0, 3},
      {"nan", 800, u"nan", 0, 3},
      {"huge preference", 800, u"2000000000", 0, WallLayer::kMaxRows},
      {"layout rows", 800, u"4", 5, 5},
      {"negative layout rows", 799, nullptr, -7, 2},
      {"huge layout rows", 800, nullptr, 1 << 30, WallLayer::kMaxRows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.preference != nullptr) {
      SetPreference(WallLayer::kRowsKey, c.preference);
    } else {
      // The preference outlives a case, so a case without one has to remove what the case before
      // it stored.
      RemovePreference(WallLayer::kRowsKey);
    }
    wall_->SetRows(c.layoutRows);
    GiveCells(10);
    // Neighbouring cases can share a height, so a layout is asked for outright and not left to the
    // change of size.
    wall_->SetNeedsLayout();
    ResizeTo(c.height);
    EXPECT_EQ(wall_->rows(), c.rows);
    EXPECT_FLOAT_EQ(wall_->wall_height_units(), c.rows * 200.0f);
    // The row count enters both the wall's width and its base zoom, so the huge counts must not
    // push either to infinity.
    EXPECT_TRUE(std::isfinite(wall_->wall_width()));
    EXPECT_TRUE(std::isfinite(wall_->camera().base_zoom()));
    wall_->ResetSettings();
  }
}

TEST_F(WallLayerTest, RowsPreferenceChangeAppliesUnlessLayoutRowsAreImposed) {
  ResizeTo(800);
  ASSERT_EQ(wall_->rows(), 3);
  // Keys are compared ignoring case.
  SetPreference(u"COM.vistrama.wall.ROWS", u"4");
  wall_->OnPreferenceChanged(u"COM.vistrama.wall.ROWS");
  EXPECT_EQ(wall_->rows(), 3);
  SetPreference(WallLayer::kRowsKey, u"5");
  EXPECT_EQ(wall_->rows(), 5);
  // No layout runs after this call, so rows() still answers 5 and not 2. The imposed count already
  // blocks the preference, though: the 6 stored next is ignored.
  wall_->SetRows(2);
  SetPreference(WallLayer::kRowsKey, u"6");
  EXPECT_EQ(wall_->rows(), 5);
}

TEST_F(WallLayerTest, TypedPreferencesFallBackOnBadText) {
  struct Case {
    const char16* key;
    const char16* text;
    float tilt;
    float viscosity;
    bool zoom;
  };
  // A case changes one key, and the other two settings must keep their defaults of 45, 1 and true.
  // "nan" is listed beside "abc" because number parsers can accept it, and a NaN tilt limit would
  // spread into the camera's values.
  const Case cases[] = {
      {WallLayer::kTiltKey, u"30", 30.0f, 1.0f, true},
      {WallLayer::kTiltKey, u"abc", 45.0f, 1.0f, true},
      {WallLayer::kTiltKey, u"nan", 45.0f, 1.0f, true},
      {WallLayer::kViscosityKey, u"0.5", 45.0f, 0.5f, true},
      {WallLayer::kViscosityKey, u"x1", 45.0f, 1.0f, true},
      {WallLayer::kZoomKey, u"0", 45.0f, 1.0f, false},
      {WallLayer::kZoomKey, u"maybe", 45.0f, 1.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing_support::Narrow(c.key) + " = " + testing_support::Narrow(c.text));
    SetPreference(c.key, c.text);
    EXPECT_FLOAT_EQ(wall_->max_tilt(), c.tilt);
    EXPECT_FLOAT_EQ(wall_->viscosity(), c.viscosity);
    EXPECT_EQ(wall_->zoom_enabled(), c.zoom);
    // Without this, a tilt of 30 would still hold in the cases that expect the default of 45.
    RemovePreference(c.key);
  }
}

// Cells fill a column from top to bottom before the next one starts, and a position is the centre
// of its cell. Index 9 lies in zero-based column 9 / 3 = 3, row 0, so its centre is 3 x 256 + 112
// = 880 across and 84 down. Ten cells need four columns, and 4 x 256 - 32 = 992 leaves out the gap
// after the last one.
TEST_F(WallLayerTest, GridOfTenCellsInThreeRows) {
  ResizeTo(800);
  std::vector<WallCell*> cells = GiveCells(10);
  EXPECT_FLOAT_EQ(wall_->wall_height_units(), 600.0f);
  EXPECT_EQ(wall_->cell_size(), (TSSize{224.0f, 168.0f}));
  EXPECT_FLOAT_EQ(wall_->wall_origin(), 0.0f);
  EXPECT_FLOAT_EQ(wall_->wall_width(), 992.0f);
  // wall_height() drops the gap under the last row and gives 568, while wall_height_units() keeps
  // it and gives 600.
  EXPECT_FLOAT_EQ(wall_->wall_height(), 3 * 200.0f - 32.0f);
  struct Expected {
    int index;
    TSPoint position;
    // Rows and columns are counted from one.
    int row;
    int column;
    bool lastRow;
  };
  const Expected expected[] = {
      {0, {112, 84}, 1, 1, false}, {1, {112, 284}, 2, 1, false}, {2, {112, 484}, 3, 1, true},
      {3, {368, 84}, 1, 2, false}, {9, {880, 84}, 1, 4, false},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.index);
    WallCell* cell = cells[e.index];
    EXPECT_EQ(cell->GetPosition(), e.position);
    EXPECT_EQ(cell->row(), e.row);
    EXPECT_EQ(cell->column(), e.column);
    EXPECT_EQ(cell->last_row(), e.lastRow);
  }
}

// The four cells have feed indices 5 to 8. Index 5 is in zero-based column 5 / 3 = 1 and row 5 % 3
// = 2, so the wall starts at 256 and its first cell sits at the bottom of that column. Positions
// keep the feed's coordinates, but column() counts from the first cell's column.
TEST_F(WallLayerTest, GridFromAFirstIndexInsideAColumn) {
  ResizeTo(800);
  std::vector<WallCell*> cells = GiveCells(4, 5);
  EXPECT_FLOAT_EQ(wall_->wall_origin(), 256.0f);
  EXPECT_EQ(cells[0]->GetPosition(), (TSPoint{256 + 112, 400 + 84}));
  EXPECT_EQ(cells[0]->row(), 3);
  EXPECT_EQ(cells[0]->column(), 1);
  EXPECT_TRUE(cells[0]->last_row());
  EXPECT_EQ(cells[1]->GetPosition(), (TSPoint{512 + 112, 84}));
  EXPECT_EQ(cells[1]->row(), 1);
  EXPECT_EQ(cells[1]->column(), 2);
  // Two columns counted from the first cell's.
  EXPECT_FLOAT_EQ(wall_->wall_width(), 2 * 256.0f - 32.0f);
}

// The three cells marked 1 fill the middle column. A margin of 40 moves that column from 368 to
// 408 and the next from 624 to 704, since the later one has both margins before it. The width
// grows by the same 80, to 816. Negative margins count as zero, and huge ones are cut to
// kMaxAdMargin.
TEST_F(WallLayerTest, AnAdColumnHasAMarginOnEachSide) {
  ResizeTo(800);
  struct Case {
    const char* name;
    int margin;
    float applied;
  };
  const Case cases[] = {
      {"40", 40, 40.0f},
      {"negative", -50, 0.0f},
      {"huge", 2000000000, static_cast<float>(WallLayer::kMaxAdMargin)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetAdMargin(c.margin);
    std::vector<WallCell*> cells = GiveCells({0, 0, 0, 1, 1, 1, 0, 0, 0});
    EXPECT_FLOAT_EQ(cells[0]->GetPosition().x, 112.0f);
    // Before the ad column, then before the column after it.
    EXPECT_FLOAT_EQ(cells[3]->GetPosition().x, 368.0f + c.applied);
    EXPECT_FLOAT_EQ(cells[5]->GetPosition().x, 368.0f + c.applied);
    EXPECT_FLOAT_EQ(cells[6]->GetPosition().x, 624.0f + 2 * c.applied);
    EXPECT_FLOAT_EQ(wall_->wall_width(), 3 * 256.0f + 2 * c.applied - 32.0f);
    EXPECT_TRUE(std::isfinite(wall_->scroll_target().x));
  }
}

TEST_F(WallLayerTest, BaseZoomFitsTheRowsInTheFreeAreaAndBoundsTheZoom) {
  ResizeTo(800);
  const float free_height = main_->hud().GetWallRect(false).size.h;
  // Three rows give a lower limit of 3 x 0.19 + 0.1 = 0.67. The second term grows as the free area
  // gets lower: at a free height of 600 it is 600 / 600 x 1.1 = 1.1 and wins.
  const float expected = std::max(3 * 0.19f + 0.1f, 600.0f / free_height * 1.1f);
  EXPECT_FLOAT_EQ(wall_->camera().base_zoom(), expected);
  EXPECT_FLOAT_EQ(wall_->camera().max_zoom(), 6 * expected);
  // A reset view aims at the base zoom and the middle of the rows.
  EXPECT_FLOAT_EQ(wall_->camera().zoom_target(), expected);
  EXPECT_FLOAT_EQ(wall_->scroll_target().y, 300.0f);
  EXPECT_FLOAT_EQ(wall_->camera().scroll().y, 300.0f);
}

TEST_F(WallLayerTest, SystemPropertiesGiveTheCellSizesAtTheirLayoutScales) {
  ResizeTo(800);
  GiveCells(3);
  wall_->SetNeedsLayout();
  // A frame of zero length runs the pending layout without moving the clock.
  Step(0.0);
  const float scale = wall_->layout_scale();
  // 168 / base zoom is below 200 here, so the scale is 168 x 0.005.
  ASSERT_LT(168.0f / wall_->camera().base_zoom(), 200.0f);
  EXPECT_FLOAT_EQ(scale, 0.84f);
  // The published sizes are the cell size divided by the layout scale, with the fraction cut off:
  // 224 / 0.84 = 266.67 becomes 266, and 168 / 0.84 is 200. A selected cell uses scale 0.2, hence
  // 224 / 0.2 = 1120 and 168 / 0.2 = 840.
  EXPECT_EQ(SystemProperty(u"sys.wall-thumbnail-width"), "266");
  EXPECT_EQ(SystemProperty(u"sys.wall-thumbnail-height"), "200");
  EXPECT_EQ(SystemProperty(u"sys.wall-selected-width"), "1120");
  EXPECT_EQ(SystemProperty(u"sys.wall-selected-height"), "840");
  EXPECT_FLOAT_EQ(wall_->GetCellLayoutScale(true), 0.2f);
  EXPECT_FLOAT_EQ(wall_->GetCellLayoutScale(false), 0.84f);
}

TEST_F(WallLayerTest, RubberBandOvershootsByTheThreeQuarterPower) {
  ResizeTo(800);
  GiveCells(30);
  // The view is as wide as the window: the band runs from the origin over
  // the wall's width.
  const float left = wall_->wall_origin();
  const float right = left + wall_->wall_width();
  struct Case {
    const char* name;
    float x;
    bool overshoot;
    float result;
  };
  // With overshoot, the distance past an edge is raised to the power 0.75: 16 becomes 8 and 81
  // becomes 27. Without it, the result stops at the edge. Positions inside the band come back
  // unchanged.
  const Case cases[] = {
      {"inside", left + 10, true, left + 10},
      {"left, overshoot", left - 16, true, left - 8},
      {"right, overshoot", right + 81, true, right + 27},
      {"left, clamped", left - 16, false, left},
      {"right, clamped", right + 81, false, right},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(wall_->RubberBand(c.overshoot, c.x), c.result, 1e-3);
  }
  // A selected cell lets the camera go anywhere.
  wall_->SetSelectedCell(wall_->cells()[0].get());
  EXPECT_FLOAT_EQ(wall_->RubberBand(false, left - 500), left - 500);
}

TEST_F(WallLayerTest, ZoomStaysWithinItsRangeAndFitsTheSelectedCell) {
  ResizeTo(800);
  std::vector<WallCell*> cells = GiveCells(6);
  const float max_zoom = wall_->camera().max_zoom();
  // The lower limit is 0.2. NaN fails every comparison, so plain limits would not catch it; the
  // base zoom is the answer instead.
  const float cases[][2] = {
      {0.01f, 0.2f}, {0.5f, 0.5f}, {1000.0f, max_zoom}, {NAN, wall_->camera().base_zoom()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    EXPECT_FLOAT_EQ(wall_->ClampZoom(c[0]), c[1]);
  }
  // A selected cell of 224 x 168 (shown 1.4 times larger) raises the zoom to
  // the distance at which it fits the free area.
  cells[1]->SetBounds(TSRect{{0, 0}, {224, 168}});
  wall_->SetSelectedCell(cells[1]);
  wall_->RefreshView();
  const TSRect free = wall_->camera().free_area();
  ASSERT_GT(free.size.w, 0.0f);
  // The side that needs more distance decides. In a free area of 1000 x 600 the height asks for
  // 235.2 / 600 = 0.392 and the width for 313.6 / 1000 = 0.314, so the fit is 0.392 + 0.05 = 0.442
  // and a request for 0.2 is raised to that.
  const float fit = std::max(168 * 1.4f / free.size.h, 224 * 1.4f / free.size.w) + 0.05f;
  EXPECT_FLOAT_EQ(wall_->ClampZoom(0.2f), std::max(0.2f, fit));
  EXPECT_FLOAT_EQ(wall_->ClampZoom(100.0f), max_zoom);
  // The camera heads for the cell.
  EXPECT_FLOAT_EQ(wall_->scroll_target().x, cells[1]->GetPosition().x);
}

// Both sides must be at least 100 for the wall to show. The last case also checks that it comes
// back after being hidden, and that showing it leaves the selection alone.
TEST_F(WallLayerTest, ASmallWindowHidesTheWallAndClearsTheSelection) {
  const ContentItemPtr item = ShowFeedOfOneItem();
  struct Case {
    TSSize size;
    bool hidden;
  };
  const Case cases[] = {{{99, 600}, true}, {{600, 99}, true}, {{100, 100}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.w) + " x " + std::to_string(c.size.h));
    // Selected anew for each case, because a hidden wall has cleared the selection.
    feeds_->SetSelectedItem(item);
    ASSERT_EQ(feeds_->GetSelectedItem(), item);
    wall_->SetNeedsLayout();
    Resize(c.size.w, c.size.h);
    EXPECT_EQ(wall_->IsHidden(), c.hidden);
    EXPECT_EQ(feeds_->GetSelectedItem() == nullptr, c.hidden);
  }
}

TEST_F(WallLayerTest, TheCameraEasesAndRedrawsOnlyWhileItMoves) {
  ResizeTo(800);
  GiveCells(60);
  Settle();
  // At rest: no redraw is asked for.
  window_->Render();
  wall_->Update(window_);
  EXPECT_FALSE(window_->NeedsRedraw());

  // A far target tilts the wall towards it, within the preference.
  const TSPoint rest = wall_->camera().scroll();
  wall_->set_scroll_target(TSPoint{rest.x + 4000.0f, rest.y});
  // Update is called directly, without Step, so the frame time it works with is set by hand.
  window_->GetState().dt = 0.05f;
  wall_->Update(window_);
  EXPECT_TRUE(window_->NeedsRedraw());
  EXPECT_GT(wall_->camera().scroll().x, rest.x);
  EXPECT_GT(wall_->camera().tilt(), 0.0f);
  // The preference is in degrees and the camera's tilt in radians: 45 degrees is about 0.785.
  EXPECT_LE(wall_->camera().tilt(), 45.0f * 3.14159265f / 180.0f);
  Settle();
  EXPECT_NEAR(wall_->camera().scroll().x, rest.x + 4000.0f, 0.01f);
  EXPECT_NEAR(wall_->camera().tilt(), 0.0f, 0.001f);

  // What is left of a tiny move is below the threshold after one frame.
  wall_->set_scroll_target(TSPoint{wall_->camera().scroll().x + 0.0009f, rest.y});
  window_->Render();
  wall_->Update(window_);
  EXPECT_FALSE(window_->NeedsRedraw());

  // The zoom eases in log space towards its target.
  wall_->camera().set_zoom_target(wall_->camera().zoom() * 2.0f);
  const float before = wall_->camera().zoom();
  // One frame must land strictly between the old zoom and its target, so a jump straight to the
  // doubled value fails here.
  wall_->Update(window_);
  EXPECT_GT(wall_->camera().zoom(), before);
  EXPECT_LT(wall_->camera().zoom(), before * 2.0f);
}

TEST_F(WallLayerTest, BadTiltPreferencesKeepTheCameraFinite) {
  ResizeTo(800);
  GiveCells(30);
  // These cover a negative limit, a huge one, two texts that are no usable number, and zero, which
  // allows no tilt. The target moves on by 5000 in every case, so the camera is travelling while
  // the limit applies.
  for (const char16* text : {u"-3", u"1e9", u"nan", u"abc", u"0"}) {
    SCOPED_TRACE(testing_support::Narrow(text));
    SetPreference(WallLayer::kTiltKey, text);
    wall_->set_scroll_target(TSPoint{wall_->camera().scroll().x + 5000.0f, 300.0f});
    for (int i = 0; i < 5; ++i) Step(0.05);
    EXPECT_TRUE(std::isfinite(wall_->camera().tilt()));
    // The bound is half a turn in radians, looser than the default limit of 45 degrees, because -3
    // and 1e9 need not fall back to that default.
    EXPECT_LE(std::fabs(wall_->camera().tilt()), 3.14159265f);
    EXPECT_TRUE(std::isfinite(wall_->camera().scroll().x));
    EXPECT_TRUE(std::isfinite(wall_->camera().zoom()));
  }
}

TEST_F(WallLayerTest, CameraTransformTiltsScalesAndMoves) {
  ResizeTo(800);
  GiveCells(6);
  Transform3D m = Transform3D::Identity;
  wall_->ApplyTransform(m);
  // The point under the camera maps to the centre of the view at the zoom's
  // depth.
  const float p[3] = {wall_->camera().scroll().x - wall_->camera().nudge(), wall_->camera().scroll().y, 0.0f};
  float out[4];
  for (int col = 0; col < 4; ++col) {
    // The point is a row vector multiplied from the left, so elements 12 to 14 hold the
    // translation. Reading the matrix the other way round would transpose the rotation and lose
    // the move.
    out[col] = p[0] * m.m[col] + p[1] * m.m[4 + col] + p[2] * m.m[8 + col] + m.m[12 + col];
  }
  EXPECT_NEAR(out[0], 0.0f, 1e-3);
  EXPECT_NEAR(out[1], 0.0f, 1e-3);
  EXPECT_NEAR(out[2], -wall_->camera().zoom(), 1e-3);
}

}  // namespace
}  // namespace tesselo
