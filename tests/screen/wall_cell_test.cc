/*
 * Checks wall cells by driving them directly: states and fallbacks, layout layer ownership, fades,
 * thumbnails, interactive mode, dragging and what gets drawn. Tests usually ask the wall for
 * cells, give one a layout layer that waits for handed layouts, hand it a small parsed box and
 * pump the main queue until the layer is idle. Time advances through Step, or through a frame time
 * written into the window's state before calling Update. Drawing tests read the calls recorded by
 * the window, so bounds, frame style and selection must be set before the cell draws. Asking the
 * wall for cells again replaces the earlier ones, so an old cell pointer must not be used
 * afterwards.
 */
#include "core/ui/screen/wall_cell.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/dom_document.h"
#include "core/layout/layout_parser.h"
#include "core/layout/vs_layout.h"
#include "core/ui/interactive_mode_mgr.h"
#include "core/ui/screen/fargrove_feed_config.h"
#include "screen/wall_test_support.h"
#include "ui/toolkit_fixture.h"

namespace tesselo {
namespace {

using testing_support::FakeAtlas;
using testing_support::Narrow;
using testing_support::WallTest;

// A layout of one fixed-size box, parsed the way a creation parses one.
struct ParsedLayout {
  // Declared before the layout, so it is destroyed after it: members go in reverse order.
  DomDocumentPtr document;
  std::shared_ptr<vistrama_layout::VsLayout> layout;
};

// Either parse may fail; the result then carries a null layout, which Show turns into false so
// that the calling test stops at its assertion.
ParsedLayout ParseBox(bool interactive = false) {
  ParsedLayout parsed;
  const std::string xml =
      "<xul:window xmlns:xul='http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul'>"
      "<xul:box id='root' style='width:224px;height:168px'/></xul:window>";
  parsed.document = DomDocument::ParseXml(xml, u"http://base.test/page.xml", 0);
  if (!parsed.document) return parsed;
  parsed.layout = vistrama_layout::ParseLayout(parsed.document->GetDocumentElement(),
                                               u"http://base.test/page.xml", u"file:///res/");
  // The flag is set on the finished layout because the markup above says nothing about
  // interactivity.
  if (parsed.layout) parsed.layout->interactive = interactive;
  return parsed;
}

// Extends the wall fixture with cells that load under the test's control. Show must follow
// LoadedCell, because it needs the cell to have a layout layer already.
class WallCellTest : public WallTest {
 protected:
  void SetUp() override {
    WallTest::SetUp();
    Resize(1280.0f, 800.0f);
  }

  // A laid-out cell of the wall with a layout layer that shows handed
  // layouts.
  WallCell* LoadedCell(int kind = 0) {
    WallCell* cell = GiveCells(std::vector<int>{kind})[0];
    cell->CreateLayoutLayer();
    cell->layout_layer()->SetAutoCreate(false);
    return cell;
  }

  // Hands the layer a layout and runs the main queue until it is shown.
  bool Show(WallCell* cell, const ParsedLayout& parsed) {
    // A null layout must not reach the layer here: handing it null is how the tests below make a
    // layer fail.
    if (!parsed.layout) return false;
    VsLayoutLayer* layer = cell->layout_layer();
    layer->SetLayout(parsed.layout);
    return pump_.RunUntil([layer] { return layer->phase() == VsLayoutLayer::kPhaseIdle; });
  }

  std::string ItemState(WallCell* cell) {
    string16 value;
    if (!cell->item()->Get(WallCell::kStateProperty, &value)) return "<none>";
    return Narrow(value);
  }

  InteractiveModeMgr* Mode() { return controller_->GetInteractiveModeMgr(); }

  // Parts exist before the wall asks for "icon.notfound" at its creation.
  FakeAtlas atlas_;
  // These initialisers call into atlas_, so they must stay declared after it. The 40 by 40 size is
  // what the corner positions in the drawing tests are worked out from.
  UIPart notFound_ = atlas_.Add("icon.notfound", {40, 40});
  UIPart glow_ = atlas_.Add("cell.glow", {40, 40});
  UIPart shadow_ = atlas_.Add("cell.shadow", {40, 40});
};

TEST(WallCellStatesTest, NamesAndFallbacks) {
  struct Case {
    int state;
    const char* name;
    int fallback;
  };
  // The fallbacks form chains that end at 0, for example 6 to 4 to 2 to 1 to 0. State 5 shares its
  // name with state 2 but falls back to it, and the numbers on either side of the range, -1 and 7,
  // give an empty name and 0.
  const Case cases[] = {
      {0, "", 0},         {1, "placeholder", 0}, {2, "thumbnail", 1},   {3, "thumbnail-hover", 2},
      {4, "selected", 2}, {5, "thumbnail", 2},   {6, "full-screen", 4}, {7, "", 0},
      {-1, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(Narrow(WallCell::GetStateName(c.state)), c.name);
    EXPECT_EQ(WallCell::GetFallbackState(c.state), c.fallback);
  }
}

// A negative amount means unknown and asks for the busy indicator, an amount from 0 up to but not
// including 1 asks for the bar, and 1 asks for neither. An unselected cell gets neither in both
// cases tried.
TEST(WallCellStatesTest, IndicatorsAndArming) {
  struct Case {
    const char* name;
    bool selected;
    float p;
    float busy;
    float bar;
  };
  const Case cases[] = {
      {"unknown amount", true, -1.0f, 1.0f, 0.0f}, {"loading", true, 0.4f, 0.0f, 1.0f},
      {"nothing yet", true, 0.0f, 0.0f, 1.0f},     {"done", true, 1.0f, 0.0f, 0.0f},
      {"not selected", false, 0.4f, 0.0f, 0.0f},   {"not selected, unknown", false, -1.0f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both start at a value that is no valid target, so an output left unwritten fails the
    // comparison.
    float busy = -1.0f;
    float bar = -1.0f;
    WallCell::GetIndicatorTargets(c.selected, c.p, &busy, &bar);
    EXPECT_EQ(busy, c.busy);
    EXPECT_EQ(bar, c.bar);
  }
  // Arming needs both states to be 4 and the amount to be exactly 1. A value a few float steps
  // below 1 is still refused, so the comparison has no tolerance.
  EXPECT_TRUE(WallCell::ShouldArm(4, 4, 1.0f));
  EXPECT_FALSE(WallCell::ShouldArm(4, 4, 0.9999998f));
  EXPECT_FALSE(WallCell::ShouldArm(4, 2, 1.0f));
  EXPECT_FALSE(WallCell::ShouldArm(2, 4, 1.0f));
}

TEST_F(WallCellTest, ManyCellsHoldNoLayoutLayerUntilLoaded) {
  std::vector<WallCell*> cells = GiveCells(10000);
  // The fade layer is the wall's only child.
  EXPECT_EQ(wall_->GetChildren().size(), 1u);
  // The first, a middle and the last cell stand in for all 10000.
  for (WallCell* cell : {cells[0], cells[5000], cells[9999]}) {
    EXPECT_EQ(cell->layout_layer(), nullptr);
    EXPECT_EQ(cell->GetParent(), nullptr);
    EXPECT_TRUE(cell->IsHidden());
    EXPECT_FLOAT_EQ(cell->GetOpacity(), 0.03f);
    // Without a layer the frame is a point at the cell's position.
    const TSRect frame = wall_->GetCellFrame(cell);
    EXPECT_EQ(frame.size, TSSize{});
    EXPECT_EQ(frame.origin, cell->GetPosition());
  }
  // Three cells fill a column, so 9999 / 3 = 3333 full columns come before the last cell; its
  // number is one more because columns count from 1.
  EXPECT_EQ(cells[9999]->column(), 3334);

  WallCell* cell = cells[5000];
  // Creating the layer also puts the cell itself under the wall, which is why the wall's child
  // count rises from 1 to 2 below. Dropping the layer undoes both.
  cell->CreateLayoutLayer();
  VsLayoutLayer* layer = cell->layout_layer();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(cell->GetParent(), wall_);
  EXPECT_EQ(layer->GetParent(), cell);
  EXPECT_EQ(layer->listener(), cell);
  EXPECT_EQ(layer->item(), cell->item());
  EXPECT_TRUE(layer->media_activated());
  EXPECT_EQ(layer->display_state(), 0);
  // A second call keeps the layer.
  cell->CreateLayoutLayer();
  EXPECT_EQ(cell->layout_layer(), layer);
  EXPECT_EQ(wall_->GetChildren().size(), 2u);

  // Thumbnail, state and bounds are all given values first, so that the checks after the drop see
  // a real reset and not the defaults.
  cell->SetThumbnail(Bitmap::CreateBlank({64, 48}, 0));
  cell->SetState(WallCell::kStateThumbnail);
  cell->SetBounds(TSRect{{0, 0}, {224, 168}});
  cell->DropLayoutLayer();
  EXPECT_EQ(cell->layout_layer(), nullptr);
  EXPECT_EQ(cell->thumbnail(), nullptr);
  EXPECT_EQ(cell->state(), 0);
  EXPECT_EQ(cell->GetBounds(), TSRect{});
  EXPECT_EQ(cell->GetParent(), nullptr);
  EXPECT_EQ(wall_->GetChildren().size(), 1u);
  // Frames and layouts run over the wall without the dropped layer.
  Step(0.1);
  wall_->LayoutCells();
}

TEST_F(WallCellTest, ADetachedLayerAdoptedBackWorksAsAMadeOne) {
  WallCell* cell = LoadedCell();
  // Detaching passes the layer to the caller with its parent and listener cleared. Until it is
  // adopted again, no cell will delete it.
  VsLayoutLayer* layer = cell->DetachLayoutLayer();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(cell->layout_layer(), nullptr);
  EXPECT_EQ(layer->GetParent(), nullptr);
  EXPECT_EQ(layer->listener(), nullptr);

  // Moved off the origin so that the reset to (0, 0) on adoption can be seen.
  layer->SetPosition(TSPoint{30, 40});
  cell->AdoptLayoutLayer(layer);
  EXPECT_EQ(cell->layout_layer(), layer);
  EXPECT_EQ(layer->GetParent(), cell);
  EXPECT_EQ(layer->listener(), cell);
  EXPECT_EQ(layer->GetPosition(), (TSPoint{0, 0}));
  EXPECT_EQ(cell->GetParent(), wall_);
  // It is configured and shown as before.
  cell->SetState(WallCell::kStatePlaceholder);
  EXPECT_EQ(layer->display_state(), 1);
  ASSERT_TRUE(Show(cell, ParseBox()));
  EXPECT_EQ(layer->shown_display_state(), 1);
  Step(0.0);
  EXPECT_EQ(cell->GetBounds().size, layer->GetBounds().size);

  // Adopting another layer deletes the one held.
  cell->AdoptLayoutLayer(new VsLayoutLayer());
  EXPECT_NE(cell->layout_layer(), nullptr);
  // Adopting null is allowed and leaves the cell without a layer.
  cell->AdoptLayoutLayer(nullptr);
  EXPECT_EQ(cell->layout_layer(), nullptr);
}

TEST_F(WallCellTest, AFailedLayoutFallsBackByTheTable) {
  struct Case {
    int requested;
    int fallback;
    const char* property;
  };
  // Only the fall from 6 to 4 leaves a value on the item, the name of the state fallen back to.
  // The other two rows leave the property unset.
  const Case cases[] = {{2, 1, "<none>"}, {4, 2, "<none>"}, {6, 4, "selected"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    WallCell* cell = LoadedCell();
    cell->SetState(c.requested);
    ASSERT_TRUE(Show(cell, ParseBox()));
    VsLayoutLayer* layer = cell->layout_layer();
    // A null layout counts as a failed load. The phase and the fallback state change within this
    // call, so the queue is not pumped before the checks.
    layer->SetLayout(nullptr);
    EXPECT_EQ(layer->phase(), VsLayoutLayer::kPhaseFailed);
    EXPECT_EQ(layer->display_state(), c.fallback);
    EXPECT_EQ(ItemState(cell), c.property);
  }
}

// The fade is held back while the layer has no size, and the waiting update neither changes the
// opacity nor uses up the first-update flag.
TEST_F(WallCellTest, FadesInOnceTheLayoutHasASize) {
  WallCell* cell = LoadedCell();
  window_->GetState().dt = 0.1f;
  // No size yet: the first update waits.
  cell->Update(window_);
  EXPECT_TRUE(cell->first_update());
  EXPECT_FLOAT_EQ(cell->GetOpacity(), 0.03f);

  cell->layout_layer()->SetBounds(TSRect{{0, 0}, {224, 168}});
  // Each update of 0.1 seconds adds 0.2 to the starting 0.03. The fifth would reach 0.83 + 0.2 =
  // 1.03 and gives 1 instead, and the sixth stays there.
  const float expected[] = {0.23f, 0.43f, 0.63f, 0.83f, 1.0f, 1.0f};
  for (float opacity : expected) {
    SCOPED_TRACE(opacity);
    cell->Update(window_);
    EXPECT_FALSE(cell->first_update());
    EXPECT_FLOAT_EQ(cell->GetOpacity(), opacity);
  }
  // Exactly 1 once past 0.99, not 1.03.
  EXPECT_EQ(cell->GetOpacity(), 1.0f);
}

TEST_F(WallCellTest, HighlightRaisesAndScalesTheCell) {
  WallCell* cell = GiveCells(1)[0];
  const TSPoint position = cell->GetPosition();
  struct Case {
    float h;
    float z;
    float scale;  // 0: no transform
  };
  // Height and scale both follow the square of the highlight: at 0.5 the square is 0.25, so z is
  // 0.05 x 0.25 = 0.0125 and the scale is 1 + 0.4 x 0.25 = 1.1.
  const Case cases[] = {{0.0f, 0.0f, 0.0f}, {0.5f, 0.0125f, 1.1f}, {1.0f, 0.05f, 1.4f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h);
    cell->set_highlight(c.h);
    cell->ApplyHighlight();
    EXPECT_EQ(cell->GetPosition(), position);
    EXPECT_FLOAT_EQ(cell->GetPositionZ(), c.z);
    const Transform3D& m = cell->GetTransform();
    if (c.scale == 0.0f) {
      // At no highlight, an identity transform and no transform at all are equally acceptable.
      EXPECT_TRUE(m == Transform3D::Identity || !cell->HasTransform());
    } else {
      EXPECT_FLOAT_EQ(m.m11, c.scale);
      EXPECT_FLOAT_EQ(m.m22, c.scale);
      EXPECT_FLOAT_EQ(m.m33, 1.0f);
    }
  }
  // The selected cell's highlight heads for 1 at four times the step.
  cell->set_highlight(0.0f);
  wall_->SetSelectedCell(cell);
  window_->GetState().dt = 0.1f;
  cell->Update(window_);
  // From 0, one frame of 0.1 seconds moves it 4 x 0.1 = 0.4 of the way to 1.
  EXPECT_NEAR(cell->highlight(), 0.4f, 1e-4);
  wall_->SetSelectedCell(nullptr);
}

// Marking a cell that is already marked is not ignored: the overlay jumps back to 0 and runs again
// to 0.4 over 0.7 seconds. Unmarking fades to 0 in 0.3 seconds.
TEST_F(WallCellTest, SetHighlightedRestartsTheOverlayFromNothing) {
  WallCell* cell = GiveCells(1)[0];
  cell->SetHighlighted(true);
  Step(1.0);
  // This is a copy of the animation, so it has to be read again after each call that restarts it.
  AnimatedValue<float> overlay = cell->overlay();
  EXPECT_FLOAT_EQ(overlay.GetCurrent(), 0.4f);
  cell->SetHighlighted(true);
  overlay = cell->overlay();
  EXPECT_FLOAT_EQ(overlay.GetCurrent(), 0.0f);
  EXPECT_FLOAT_EQ(overlay.to, 0.4f);
  EXPECT_FLOAT_EQ(overlay.duration, 0.7f);
  Step(1.0);
  cell->SetHighlighted(false);
  overlay = cell->overlay();
  EXPECT_FLOAT_EQ(overlay.to, 0.0f);
  EXPECT_FLOAT_EQ(overlay.duration, 0.3f);
}

// A cell far from view keeps no thumbnail, indicators or overlay: their part
// goes when the cell unloads, unless something of it is still in use.
TEST_F(WallCellTest, AnUnloadedCellGivesUpItsPartUnlessInUse) {
  std::vector<WallCell*> cells = GiveCells(2);
  WallCell* plain = cells[0];
  EXPECT_FALSE(plain->has_extras());
  // Unmarking a cell that was never marked must not create the part; the overlay then reads as a
  // finished animation at 0.
  plain->SetHighlighted(false);
  EXPECT_FALSE(plain->has_extras());
  EXPECT_EQ(plain->overlay().to, 0.0f);
  EXPECT_FALSE(plain->overlay().IsRunning());
  plain->CreateLayoutLayer();
  plain->SetThumbnail(Bitmap::CreateBlank({64, 48}, 0));
  EXPECT_TRUE(plain->has_extras());
  plain->DropLayoutLayer();
  EXPECT_FALSE(plain->has_extras());
  EXPECT_EQ(plain->thumbnail(), nullptr);

  // A marked cell keeps its overlay through unloading and loading again.
  WallCell* marked = cells[1];
  marked->CreateLayoutLayer();
  marked->SetHighlighted(true);
  // Past the 0.7 second fade, so the overlay is at rest at 0.4. That the part survives the unload
  // shows that a visible overlay counts as in use even when nothing is running.
  Step(1.0);
  marked->DropLayoutLayer();
  EXPECT_TRUE(marked->has_extras());
  marked->CreateLayoutLayer();
  AnimatedValue<float> overlay = marked->overlay();
  EXPECT_FLOAT_EQ(overlay.GetCurrent(), 0.4f);
  // Unmarked, it lets the part go at the next unload once the fade is over.
  marked->SetHighlighted(false);
  // Unloaded at once, while the 0.3 second fade out is still running, so the part has to stay.
  marked->DropLayoutLayer();
  EXPECT_TRUE(marked->has_extras());
  // The part is let go during an unload and not when the fade ends, so the cell is loaded once
  // more to be unloaded after the fade.
  marked->CreateLayoutLayer();
  Step(1.0);
  marked->DropLayoutLayer();
  EXPECT_FALSE(marked->has_extras());
}

// Setting a thumbnail can also change the state: a bitmap lifts a shown placeholder to the
// thumbnail state, and null brings even the hover state back to the placeholder.
TEST_F(WallCellTest, AThumbnailMovesOnlyFromTheShownPlaceholder) {
  WallCell* cell = LoadedCell();
  const BitmapPtr bitmap = Bitmap::CreateBlank({64, 48}, 0);
  cell->SetState(WallCell::kStatePlaceholder);
  ASSERT_TRUE(Show(cell, ParseBox()));
  cell->SetThumbnail(bitmap);
  EXPECT_EQ(cell->state(), WallCell::kStateThumbnail);
  EXPECT_EQ(cell->thumbnail(), bitmap);
  // The layout now asks for more than the placeholder: a new thumbnail is
  // kept without a change of state.
  cell->SetState(WallCell::kStateThumbnailHover);
  const BitmapPtr other = Bitmap::CreateBlank({32, 24}, 0);
  cell->SetThumbnail(other);
  EXPECT_EQ(cell->state(), WallCell::kStateThumbnailHover);
  EXPECT_EQ(cell->thumbnail(), other);
  // Losing the thumbnail always returns to the placeholder.
  cell->SetThumbnail(nullptr);
  EXPECT_EQ(cell->state(), WallCell::kStatePlaceholder);
}

TEST_F(WallCellTest, ArmsInteractiveModeOnlyWhenSelectedAndLoaded) {
  WallCell* cell = LoadedCell();
  wall_->SetSelectedCell(cell);
  // Being the wall's selected cell with an interactive layout is not enough; the layout must also
  // be shown for the selected state.
  cell->SetState(WallCell::kStateThumbnail);
  ASSERT_TRUE(Show(cell, ParseBox(true)));
  EXPECT_FALSE(cell->interactive_armed());

  cell->SetState(WallCell::kStateSelected);
  // A new layout has to be shown after the state change, because arming looks at the state on
  // screen and not just the requested one.
  ASSERT_TRUE(Show(cell, ParseBox(true)));
  EXPECT_EQ(cell->layout_layer()->shown_display_state(), 4);
  EXPECT_TRUE(cell->interactive_armed());
  // The idle time is set while a cell is armed and goes back to 0 once it is disarmed, as checked
  // at the end.
  EXPECT_GT(Mode()->idle_since(), 0.0);

  // A press switches the mode on; a double click then opens nothing.
  WindowEvent press;
  press.down = true;
  cell->OnMouseDown(press);
  EXPECT_TRUE(Mode()->IsInteractive());
  WindowEvent release;
  release.clickCount = 2;
  cell->OnMouseUp(release);
  EXPECT_EQ(main_->content().GetCurrentDisplay(), wall_);
  // Checked as well as the current display, to catch an opening that has started but not finished.
  EXPECT_FALSE(main_->content().IsInTransition());
  EXPECT_TRUE(cell->OnKeyUp(release));

  // Leaving the selected state disarms and ends the mode.
  cell->SetState(WallCell::kStateThumbnail);
  EXPECT_FALSE(cell->interactive_armed());
  EXPECT_FALSE(Mode()->IsInteractive());
  EXPECT_EQ(Mode()->idle_since(), 0.0);
  EXPECT_FALSE(cell->OnKeyUp(release));
  wall_->SetSelectedCell(nullptr);
}

// The mode's changes reach the armed cell through the wall: on, it takes
// the focus; off, it gives it back; a cell deleted while armed hears nothing.
TEST_F(WallCellTest, TheArmedCellTakesTheFocusWhileTheModeIsOn) {
  WallCell* cell = LoadedCell();
  wall_->SetSelectedCell(cell);
  cell->SetState(WallCell::kStateSelected);
  ASSERT_TRUE(Show(cell, ParseBox(true)));
  ASSERT_TRUE(cell->interactive_armed());
  // The qualified call skips the cell's own override and gives the ordinary behaviour, to compare
  // with what the cell returns while the mode is on and after it is off.
  FocusBehavior* plain = cell->Layer2D::GetFocusBehavior();
  EXPECT_EQ(cell->GetFocusBehavior(), plain);

  Mode()->SetInteractive(true);
  EXPECT_TRUE(cell->has_focus());
  ASSERT_NE(cell->GetFocusBehavior(), plain);
  EXPECT_EQ(cell->GetFocusBehavior()->GetLayer(), cell);
  Mode()->SetInteractive(false);
  EXPECT_FALSE(cell->has_focus());
  EXPECT_EQ(cell->GetFocusBehavior(), plain);

  // Deleted while armed (a new feed), the cell is not called.
  GiveCells(1);
  // Switched both ways so that each kind of notification goes out once the armed cell is gone.
  Mode()->SetInteractive(true);
  Mode()->SetInteractive(false);
  Step(0.1);
}

TEST_F(WallCellTest, DraggingTenPixelsStartsAnItemDrag) {
  WallCell* cell = GiveCells(1)[0];
  const float ppu = window_->GetState().devicePixelRatio;
  ASSERT_GT(ppu, 0.0f);
  WindowEvent drag;
  // The delta is in window units while the threshold is in pixels, hence the division: at a ratio
  // of 2, 9 pixels are 4.5 units. The second drag goes left, so it is the distance that counts and
  // not the sign.
  drag.dragDelta = TSPoint{9.0f / ppu, 0.0f};
  cell->OnMouseDrag(drag);
  EXPECT_FALSE(main_->drag_pane().IsDragging());
  drag.dragDelta = TSPoint{-10.0f / ppu, 0.0f};
  cell->OnMouseDrag(drag);
  EXPECT_TRUE(main_->drag_pane().IsDragging());
}

TEST_F(WallCellTest, ADoubleClickOutsideInteractiveModeOpensTheSelection) {
  const ContentItemPtr item = ShowFeedOfOneItem();
  // Selecting through the feeds must reach the wall by itself; the assertion below makes sure of
  // that before the clicks are tried.
  feeds_->SetSelectedItem(item);
  WallCell* cell = wall_->GetCellForItem(item);
  ASSERT_NE(cell, nullptr);
  ASSERT_EQ(wall_->selected_cell(), cell);
  WindowEvent release;
  release.clickCount = 1;
  cell->OnMouseUp(release);
  EXPECT_EQ(main_->content().GetCurrentDisplay(), wall_);
  release.clickCount = 2;
  cell->OnMouseUp(release);
  EXPECT_EQ(main_->content().GetCurrentDisplay(), main_->content().GetDetailLayer());
}

// Calls the cell's two drawing steps directly, without drawing its children, so every recorded
// call comes from the cell itself.
class WallCellDrawTest : public WallCellTest {
 protected:
  // The cell's drawing calls before and after its children.
  std::vector<RecordingWindow::DrawCall> DrawCell(WallCell* cell) {
    window_->calls.clear();
    cell->Draw(window_);
    cell->DrawAfterChildren(window_);
    return window_->calls;
  }
  static size_t Count(const std::vector<RecordingWindow::DrawCall>& calls, const char* op) {
    size_t n = 0;
    for (const auto& call : calls) n += call.op == op;
    return n;
  }
};

TEST_F(WallCellDrawTest, TheShadowShowsOnlyBelowZoomTwo) {
  WallCell* cell = GiveCells(1)[0];
  cell->SetBounds(TSRect{{0, 0}, {224, 168}});
  // Nothing at all without a size.
  WallCell* empty = GiveCells(1)[0];
  EXPECT_TRUE(DrawCell(empty).empty());
  // The call for the empty cell replaced the first one, so the pointer is fetched again and the
  // bounds set anew.
  cell = GiveCells(1)[0];
  cell->SetBounds(TSRect{{0, 0}, {224, 168}});
  for (int style : {WallCell::kFrameShadowOrGlow, WallCell::kFrameShadow}) {
    SCOPED_TRACE(style);
    cell->set_frame_style(style);
    // The limit is exclusive: 1.99 still draws the frame and exactly 2 does not.
    wall_->camera().set_zoom(1.99f);
    EXPECT_GT(Count(DrawCell(cell), "bitmap"), 0u);
    wall_->camera().set_zoom(2.0f);
    EXPECT_EQ(Count(DrawCell(cell), "bitmap"), 0u);
  }
  // Any other style draws no frame.
  cell->set_frame_style(0);
  wall_->camera().set_zoom(1.0f);
  EXPECT_TRUE(DrawCell(cell).empty());
}

TEST_F(WallCellDrawTest, GlowsWhiteWhenSelectedAndInTheAdBorderColour) {
  struct Case {
    const char* name;
    int kind;
    bool border;
    uint32_t rgba;
    bool selected;
    TSColor color;
  };
  // The border colour has red in its top byte and alpha in its lowest: 0xFF804000 gives 1,
  // 128/255, 64/255 and 0. An alpha of 0 still draws. In the alpha-only row the cell is selected
  // too, and the border colour wins over the selection's white; an ad without a border falls back
  // to that white.
  const Case cases[] = {
      {"selected", 0, false, 0, true, {1, 1, 1, 1}},
      {"ad border", 1, true, 0xFF804000u, false, {1.0f, 128 / 255.0f, 64 / 255.0f, 0.0f}},
      {"ad border, every bit", 1, true, 0xFFFFFFFFu, false, {1, 1, 1, 1}},
      {"ad border, alpha only", 1, true, 0x000000FFu, true, {0, 0, 0, 1}},
      {"ad without a border", 1, false, 0, true, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientConfig_FeedConfig_AdPlacement placement;
    // The field is a signed 32-bit integer, so colours with the top bit set are stored as negative
    // numbers; 0xFFFFFFFF becomes -1 and must still read back as full white.
    if (c.border) placement.set_ad_border_color_rgba(static_cast<int32_t>(c.rgba));
    controller_->GetFeedConfig()->set_ad_placement(placement);
    WallCell* cell = GiveCells(std::vector<int>{c.kind})[0];
    cell->SetBounds(TSRect{{0, 0}, {224, 168}});
    cell->set_frame_style(WallCell::kFrameShadowOrGlow);
    wall_->SetSelectedCell(c.selected ? cell : nullptr);
    window_->colors.clear();
    const auto calls = DrawCell(cell);
    ASSERT_FALSE(calls.empty());
    ASSERT_FALSE(window_->colors.empty());
    EXPECT_EQ(window_->colors.front(), c.color);
    wall_->SetSelectedCell(nullptr);
  }
}

TEST_F(WallCellDrawTest, TheBottomRowReflectsItsThumbnail) {
  std::vector<WallCell*> cells = GiveCells(3);
  WallCell* bottom = cells[2];
  ASSERT_TRUE(bottom->last_row());
  bottom->SetBounds(TSRect{{0, 0}, {224, 168}});
  WallCell::Reflection reflection;
  EXPECT_FALSE(bottom->GetReflection(&reflection));
  bottom->SetThumbnail(Bitmap::CreateBlank({64, 48}, 0));
  // Not in the last row: none.
  cells[1]->SetThumbnail(Bitmap::CreateBlank({64, 48}, 0));
  EXPECT_FALSE(cells[1]->GetReflection(&reflection));

  wall_->camera().set_zoom(1.5f);
  ASSERT_TRUE(bottom->GetReflection(&reflection));
  // Wall height 568, cell centre at 484: 2 x (568 - 484) + 20 = 188, just
  // below the cell's own 168 rows at the mirror line 10 below the wall.
  EXPECT_EQ(reflection.rect.origin, (TSPoint{0, 188}));
  EXPECT_FLOAT_EQ(reflection.rect.size.w, 224.0f);
  // At zoom 1.5 this is (0.18 + 0.5) x 168 = 114.24, so the height depends on the zoom while the
  // width stays the cell's own.
  EXPECT_FLOAT_EQ(reflection.rect.size.h, (0.12f * 1.5f + 0.5f) * 168.0f);
  // Flipped: the bottom corners read the bitmap's top row.
  EXPECT_FLOAT_EQ(reflection.tex.c[0].v, 0.0f);
  // The top edge reads the bitmap's last row, so the whole picture is squeezed into the shorter
  // rectangle.
  EXPECT_FLOAT_EQ(reflection.tex.c[3].v, 48.0f);
  EXPECT_EQ(reflection.top, (TSColor{0.3f, 0.3f, 0.3f, 0.3f}));
  EXPECT_EQ(reflection.bottom, (TSColor{0, 0, 0, 0}));

  // Drawn as strips fading from the top edge's colour to the bottom's.
  bottom->set_frame_style(0);
  const auto calls = DrawCell(bottom);
  ASSERT_GE(calls.size(), 2u);
  const TSRect& r = reflection.rect;
  EXPECT_FLOAT_EQ(calls.front().quad.v[3].y, r.origin.y);
  EXPECT_FLOAT_EQ(calls.back().quad.v[0].y, r.origin.y + r.size.h);
  EXPECT_GT(calls.front().color.a, calls.back().color.a);
  // The first strip is already dimmer than the top edge's 0.3 and the last is not yet at 0, so
  // neither strip takes the exact edge colour.
  EXPECT_LT(calls.front().color.a, 0.3f);
  EXPECT_GT(calls.back().color.a, 0.0f);
}

TEST_F(WallCellDrawTest, AFailedSelectedCellShowsTheMissingImageAtHalfSize) {
  WallCell* cell = LoadedCell();
  cell->SetState(WallCell::kStateSelected);
  ASSERT_TRUE(Show(cell, ParseBox()));
  cell->layout_layer()->SetLayout(nullptr);
  ASSERT_EQ(cell->layout_layer()->phase(), VsLayoutLayer::kPhaseFailed);
  cell->SetBounds(TSRect{{0, 0}, {224, 168}});
  cell->set_frame_style(0);
  // Not selected: nothing.
  EXPECT_TRUE(DrawCell(cell).empty());
  wall_->SetSelectedCell(cell);
  const auto calls = DrawCell(cell);
  ASSERT_EQ(calls.size(), 1u);
  // Centred on the bottom-right corner.
  EXPECT_EQ(calls[0].quad.v[3].x, 224 - 10.0f);
  EXPECT_EQ(calls[0].quad.v[3].y, 168 - 10.0f);
  EXPECT_EQ(calls[0].quad.v[1].x, 224 + 10.0f);
  EXPECT_EQ(calls[0].quad.v[1].y, 168 + 10.0f);
  wall_->SetSelectedCell(nullptr);
}

// A cell whose own thumbnail failed, under a layout that shows no picture of
// its own, is marked as the layouts' pictures are: the not-found part at its
// size, centred, at half opacity. A loaded thumbnail is not marked.
TEST_F(WallCellDrawTest, AFailedThumbnailIsMarkedInTheCellsMiddle) {
  WallCell* cell = LoadedCell();
  ASSERT_TRUE(Show(cell, ParseBox()));
  cell->SetBounds(TSRect{{0, 0}, {224, 168}});
  cell->set_frame_style(0);
  cell->SetThumbnail(Bitmap::Load(string16(), 0));
  // The load has already failed at this point, so no pumping is needed before drawing.
  ASSERT_EQ(cell->thumbnail()->state(), Bitmap::kStateFailed);
  const auto calls = DrawCell(cell);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].op, "bitmap");
  EXPECT_FLOAT_EQ(calls[0].color.a, 0.5f);
  // The middle of 224 by 168 is (112, 84), and the part at its full 40 reaches 20 to each side,
  // twice the size of the mark for a failed layout.
  EXPECT_EQ(calls[0].quad.v[3].x, 112 - 20.0f);
  EXPECT_EQ(calls[0].quad.v[3].y, 84 - 20.0f);
  EXPECT_EQ(calls[0].quad.v[1].x, 112 + 20.0f);
  EXPECT_EQ(calls[0].quad.v[1].y, 84 + 20.0f);

  cell->SetThumbnail(Bitmap::CreateBlank(TSSize{16, 16}, 0));
  EXPECT_TRUE(DrawCell(cell).empty());
}

TEST_F(WallCellDrawTest, TheOverlayDarkensTheCell) {
  WallCell* cell = GiveCells(1)[0];
  cell->SetBounds(TSRect{{0, 0}, {224, 168}});
  cell->set_frame_style(0);
  cell->SetHighlighted(true);
  // Longer than the 0.7 second fade, so the fill is recorded at its final 0.4. With frame style 0
  // and no thumbnail, it is the cell's one call.
  Step(1.0);
  const auto calls = DrawCell(cell);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].op, "fill");
  EXPECT_EQ(calls[0].color, (TSColor{0, 0, 0, 0.4f}));
}

}  // namespace
}  // namespace tesselo
