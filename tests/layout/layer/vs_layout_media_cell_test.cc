/*
 * Checks how a VsLayoutMediaCell replaces one cell by another over the layer's transition
 * duration, and what it draws once loading has failed. Tests hand cells to the element with
 * SetMediaCell, move time on with Advance and read back opacities, parents and draw calls. During
 * a change the element keeps both cells as children, the old one as its previous cell; when the
 * change ends, the old one is let go. A recording plug-in cell serves where nothing should load,
 * and an image cell with a failing address covers the failed cell that is kept.
 */
#include "core/layout/layer/vs_layout_media_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/render/stats_log.h"
#include "core/ui/media_cell.h"
#include "layout/layer/element_test_support.h"
#include "ui/fake_toolkit_owner.h"

namespace tesselo {
namespace {

using testing_support::ElementTest;
using testing_support::QuadRect;

// A cell of the plug-in kind (2) that loads nothing and records what the
// element does to it.
class PluginCell : public MediaCell {
 public:
  // The kind matters to SetLoadFailed: a cell of this kind is dropped from the element, while a
  // failed image cell stays.
  int GetMediaType() override { return kMediaFlash; }
  string16 GetUrl() override { return u"plugin:movie"; }
  LoadState GetLoadState() override { return kFailed; }
  // Differs from the frames the tests use, so a size of 320 x 240 on the element can only have
  // come from the cell.
  TSSize GetMediaSize() override { return TSSize{320, 240}; }
  BitmapPtr GetBitmap() override { return nullptr; }
  // Below 1, so that a fade step scaled by this level can be told from the bare progress: half way
  // it is 0.5 x 0.8 = 0.4.
  float GetFadeLevel() override { return 0.8f; }
  void OnFadeStep(float level, float, float) override { levels.push_back(level); }
  void Activate() override { ++activations; }

  std::vector<float> levels;
  int activations = 0;
};

class MediaElementTest : public ElementTest {
 protected:
  std::shared_ptr<ImageUrlMediaCell> ImageCell(const std::string& path) {
    // The cell gets the address of owner_, a fixture member, which outlives the cells a test holds
    // in local variables.
    return std::make_shared<ImageUrlMediaCell>(Url(path), u"", TSSize{2048, 2048}, false,
                                               kRoleContent, &owner_);
  }
  bool IsChild(const std::shared_ptr<MediaCell>& cell, const VsLayoutMediaCell& element) {
    return cell->GetParent() == &element;
  }

  testing_support::FakeToolkitOwner owner_;
};

TEST_F(MediaElementTest, ClassNameNamesTheCell) {
  auto element = Make<VsLayoutMediaCell>(TSRect{{0, 0}, {100, 80}});
  EXPECT_EQ(element->GetClassName(), "VsLayoutMediaCell: (no cell)");
  element->SetMediaCell(std::make_shared<PluginCell>());
  EXPECT_EQ(element->GetClassName(), "VsLayoutMediaCell: plugin:movie");
  // The element reports the media size of its cell, not the 100 x 80 of its frame.
  EXPECT_EQ(element->GetSize(), (TSSize{320, 240}));
}

TEST_F(MediaElementTest, SameCellAgainChangesNothing) {
  layer_.SetTransitionDuration(1.0);
  auto element = Make<VsLayoutMediaCell>(TSRect{{10, 20}, {100, 80}});
  auto cell = std::make_shared<PluginCell>();
  element->SetMediaCell(cell);
  // Advancing by zero runs a frame without moving time, which is enough for the element to place
  // its cell.
  Advance(0.0);
  EXPECT_EQ(cell->GetFrame(), (TSRect{{0, 0}, {100, 80}})) << "the cell takes the bounds";
  element->SetMediaCell(cell);
  EXPECT_EQ(element->cell(), cell);
  // Setting the cell it already shows must not begin a change, or the same cell would be both the
  // old and the new one.
  EXPECT_EQ(element->previous_cell(), nullptr);
  EXPECT_EQ(element->GetChildren().size(), 1u);
}

TEST_F(MediaElementTest, NewCellDuringAChangeDropsTheOldestAtOnce) {
  layer_.SetTransitionDuration(1.0);
  auto element = Make<VsLayoutMediaCell>(TSRect{{10, 20}, {100, 80}});
  auto first = std::make_shared<PluginCell>();
  auto second = std::make_shared<PluginCell>();
  auto third = std::make_shared<PluginCell>();
  element->SetMediaCell(first);
  element->SetMediaCell(second);
  // A quarter of the one-second change, so the first cell is still leaving when the third arrives.
  Advance(0.25);
  ASSERT_EQ(element->previous_cell(), first);
  element->SetMediaCell(third);
  EXPECT_EQ(first->GetParent(), nullptr);
  // The second cell moves down to the previous place, so there are never more than two cells here:
  // the first has to go at once, without finishing its fade.
  EXPECT_EQ(element->previous_cell(), second);
  EXPECT_EQ(element->cell(), third);
  EXPECT_TRUE(IsChild(second, *element));
  EXPECT_TRUE(IsChild(third, *element));
  // The one reference left is the test's own pointer.
  EXPECT_EQ(first.use_count(), 1) << "the element let it go";
}

TEST_F(MediaElementTest, ChangeFollowsTheEasedCurve) {
  struct Case {
    const char* name;
    bool crossfade;
    // With the change half done, a cut leaves the old cell at 1, and a cross-fade has it at 1 -
    // 0.5 = 0.5.
    float previousOpacityHalfWay;
  };
  const Case cases[] = {
      {"cut: the old cell stays opaque under the new", false, 1.0f},
      {"cross-fade: the old cell fades out", true, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layer_.SetTransitionDuration(1.0);
    auto element = Make<VsLayoutMediaCell>(TSRect{{10, 20}, {100, 80}});
    if (c.crossfade) element->SetCrossfade();
    auto old_cell = std::make_shared<PluginCell>();
    auto new_cell = std::make_shared<PluginCell>();
    element->SetMediaCell(old_cell);
    Advance(0.0);
    element->SetMediaCell(new_cell);
    Advance(0.5);
    EXPECT_NEAR(new_cell->GetOpacity(), 0.5f, 2e-3f);
    EXPECT_NEAR(old_cell->GetOpacity(), c.previousOpacityHalfWay, 2e-3f);
    ASSERT_FALSE(old_cell->levels.empty());
    // The fade level goes down in both cases, even in the cut, where the opacity stays at 1: (1 -
    // 0.5) x 0.8 = 0.4.
    EXPECT_NEAR(old_cell->levels.back(), 0.5f * 0.8f, 2e-3f) << "the old level steps down";
    // Together with the first half this makes the full second, so the change is over and the old
    // cell is released.
    Advance(0.5);
    EXPECT_EQ(element->previous_cell(), nullptr);
    EXPECT_EQ(old_cell->GetParent(), nullptr);
    // Compared exactly, not within a tolerance: the change must end on full opacity.
    EXPECT_EQ(new_cell->GetOpacity(), 1.0f);
  }
}

TEST_F(MediaElementTest, FinishAnimationEndsTheChange) {
  layer_.SetTransitionDuration(1.0);
  auto element = Make<VsLayoutMediaCell>(TSRect{{10, 20}, {100, 80}});
  auto old_cell = std::make_shared<PluginCell>();
  auto new_cell = std::make_shared<PluginCell>();
  element->SetMediaCell(old_cell);
  element->SetMediaCell(new_cell);
  Advance(0.25);
  // Three quarters of the change are left; the call must reach the same end state as letting the
  // time run out.
  element->FinishAnimation();
  EXPECT_EQ(element->previous_cell(), nullptr);
  EXPECT_EQ(old_cell->GetParent(), nullptr);
  EXPECT_EQ(new_cell->GetOpacity(), 1.0f);
}

TEST_F(MediaElementTest, ActivatedLayerStartsNewCells) {
  auto element = Make<VsLayoutMediaCell>(TSRect{{10, 20}, {100, 80}});
  auto before = std::make_shared<PluginCell>();
  element->SetMediaCell(before);
  // The layer is not activated yet, so setting the cell does not start it.
  EXPECT_EQ(before->activations, 0);
  layer_.SetMediaActivated(true);
  auto after = std::make_shared<PluginCell>();
  element->SetMediaCell(after);
  EXPECT_EQ(after->activations, 1);
}

// The not-found icon of a failed element: at most half the element's size,
// never enlarged, centred, at alpha 0.5.
TEST_F(MediaElementTest, FailedPluginCellIsDroppedUnderTheIcon) {
  atlas_.Add("icon.notfound", TSSize{32, 32});
  layer_.SetTransitionDuration(1.0);
  layer_.SetMediaActivated(false);
  auto element = Make<VsLayoutMediaCell>(TSRect{{10, 20}, {200, 100}});
  // With a cross-fade the dropped cell fades out even though no new cell takes its place, hence
  // the 0.5 half way through.
  element->SetCrossfade();
  auto plugin = std::make_shared<PluginCell>();
  element->SetMediaCell(plugin);
  Advance(0.0);
  element->SetLoadFailed(true);
  EXPECT_TRUE(element->load_failed());
  EXPECT_EQ(element->cell(), nullptr);
  EXPECT_EQ(element->previous_cell(), plugin) << "it leaves when the change ends";
  Advance(0.5);
  EXPECT_NEAR(plugin->GetOpacity(), 0.5f, 2e-3f);
  Advance(0.5);
  EXPECT_EQ(plugin->GetParent(), nullptr);

  auto calls = Draw();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().op, "bitmap");
  // Half the element is 100 x 50, so the 32 x 32 icon keeps its size. Centred it starts at (200 -
  // 32) / 2 = 84 and (100 - 32) / 2 = 34, in the element's own coordinates, without its origin of
  // 10, 20.
  EXPECT_EQ(QuadRect(calls.back().quad), (TSRect{{84, 34}, {32, 32}}));
  EXPECT_FLOAT_EQ(calls.back().color.a, 0.5f);
}

TEST_F(MediaElementTest, FailedImageCellStaysUnderTheIcon) {
  atlas_.Add("icon.notfound", TSSize{32, 32});
  struct Case {
    const char* name;
    TSSize size;
    TSRect icon;
  };
  // In the small case half the element is 20 x 15, so the square icon shrinks to 15 x 15 and
  // starts at (40 - 15) / 2 = 12.5 and (30 - 15) / 2 = 7.5.
  const Case cases[] = {
      {"large element: the icon at its own size", {200, 100}, {{84, 34}, {32, 32}}},
      {"small element: within half its size", {40, 30}, {{12.5f, 7.5f}, {15, 15}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto element = Make<VsLayoutMediaCell>(TSRect{{10, 20}, c.size});
    auto cell = ImageCell("/status/404");
    // The request has to be over before the cell is handed on, or the load state checked next
    // might not be final.
    ASSERT_TRUE(WaitDone(cell->GetBitmap()));
    ASSERT_EQ(cell->GetLoadState(), MediaCell::kFailed);
    element->SetMediaCell(cell);
    element->SetLoadFailed(true);
    EXPECT_EQ(element->cell(), cell);
    EXPECT_TRUE(IsChild(cell, *element));
    Advance(0.0);
    auto calls = Draw();
    ASSERT_FALSE(calls.empty());
    // The icon is the last call, so it is drawn over the cell that stays.
    EXPECT_EQ(calls.back().op, "bitmap");
    EXPECT_EQ(QuadRect(calls.back().quad), c.icon);
    EXPECT_FLOAT_EQ(calls.back().color.a, 0.5f);

    // A new cell clears the failed state.
    element->SetMediaCell(std::make_shared<PluginCell>());
    EXPECT_FALSE(element->load_failed());
  }
}

}  // namespace
}  // namespace tesselo
