// The wall's mouse, wheel and keys, its selection, hover and cursor, and the
// selected layout layer handed to the detail view and back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/ui/interactive_mode_mgr.h"
#include "core/ui/screen/feed_controller.h"
#include "platform/linux/x11_input.h"
#include "screen/wall_test_support.h"

namespace tesselo {
namespace {

using testing_support::RemovePreference;
using testing_support::SetPreference;
using testing_support::WallTest;
using testing_support::WallTestFeed;

class WallInputTest : public WallTest {
 protected:
  std::shared_ptr<WallTestFeed> Show(const std::vector<int>& kinds) {
    auto feed = MakeTestFeed(kinds);
    feed->SetCompleteRange();
    feeds_->SetFeed(feed);
    // Tests set scroll targets right after this, so the feed's slide must have ended first.
    Settle();
    return feed;
  }
  std::shared_ptr<WallTestFeed> Show(int count) { return Show(std::vector<int>(count, 0)); }
  // Steps up to 400 times, or twenty seconds, and stops at the first step after which no redraw is
  // wanted. Reaching the limit is no failure: the caller then goes on with a wall that may still
  // move.
  void Settle() {
    for (int i = 0; i < 400; ++i) {
      Step(0.05);
      if (!window_->NeedsRedraw()) return;
      window_->Render();
    }
  }
  // The delta is in camera units, so callers convert window pixels with Pixels first.
  static WindowEvent Drag(float camera_dx) {
    WindowEvent event;
    event.dragDelta = TSPoint{camera_dx, 0.0f};
    return event;
  }
  static WindowEvent Key(uint16_t character, unsigned mods = 0) {
    WindowEvent event;
    event.type = WindowEvent::kKey;
    event.down = true;
    event.character = character;
    event.modFlags = mods;
    return event;
  }
  static WindowEvent Wheel(float dx, float dy) {
    WindowEvent event;
    event.type = WindowEvent::kScrollWheel;
    event.delta = TSPoint{dx, dy};
    return event;
  }
  // Counts since the log was last cleared, which is why the tests clear it just before the action
  // they measure.
  int CountBackground(int type) const {
    int n = 0;
    for (const auto& e : log_->entries()) n += e.op == "LogBackgroundEvent" && e.value == type;
    return n;
  }
  // Camera units of `pixels` window pixels.
  float Pixels(float pixels) const { return pixels / wall_->camera().pixels_per_unit(); }
};

TEST_F(WallInputTest, FourPixelsAreAClickFiveADrag) {
  auto feed = Show(40);
  for (float pixels : {4.0f, 5.0f, -4.0f, -5.0f}) {
    SCOPED_TRACE(pixels);
    // Selected anew in each pass, because a click in the pass before ends the selection.
    feeds_->SetSelectedItem(feed->items()[1]);
    ASSERT_NE(wall_->selected_cell(), nullptr);
    log_->Clear();
    EXPECT_TRUE(wall_->OnMouseDown(WindowEvent{}));
    EXPECT_TRUE(wall_->input().dragging());
    // No drag event comes between down and up: the distance carried by the release alone decides
    // between click and drag.
    wall_->OnMouseUp(Drag(Pixels(pixels)));
    EXPECT_FALSE(wall_->input().dragging());
    // The limit itself still counts as a click, in both directions, and is measured in window
    // pixels whatever the zoom.
    const bool drag = std::fabs(pixels) > 4.0f;
    EXPECT_EQ(
        CountBackground(UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundDragWallBg),
        drag ? 1 : 0);
    // A click on the background ends the selection; a drag leaves it.
    EXPECT_EQ(feeds_->GetSelectedItem() == nullptr, !drag);
    feeds_->ClearSelection();
  }
}

TEST_F(WallInputTest, ViscositySlowsTheDragAndZeroStopsIt) {
  Show(400);
  // Starting 5000 units below the value RubberBand gives for a far position leaves room for moves
  // of a few hundred units, so the ends do not change the measured distance.
  const float start = wall_->RubberBand(false, 20000.0f) - 5000.0f;
  float moved_at_one = 0.0f;
  // The order matters: the pass with 1 stores the distance that the pass with 2 is compared with.
  for (const char16* viscosity : {u"1", u"2", u"0"}) {
    SCOPED_TRACE(Utf16ToUtf8(viscosity));
    SetPreference(WallLayer::kViscosityKey, viscosity);
    wall_->set_scroll_target(TSPoint{start, wall_->scroll_target().y});
    wall_->OnMouseDown(WindowEvent{});
    wall_->OnMouseDrag(Drag(Pixels(-100.0f)));
    // Read before the release, because OnMouseUp gets the same delta and could move the target
    // again.
    const float moved = wall_->scroll_target().x - start;
    wall_->OnMouseUp(Drag(Pixels(-100.0f)));
    if (viscosity[0] == u'1') {
      moved_at_one = moved;
      // A drag of 100 pixels to the left moves the target 550 units to the right. Viscosity 2
      // halves that to 275, and 0 holds the wall still.
      EXPECT_FLOAT_EQ(moved, 550.0f);
    } else if (viscosity[0] == u'2') {
      EXPECT_FLOAT_EQ(moved, moved_at_one / 2);
    } else {
      EXPECT_EQ(moved, 0.0f);
    }
  }
}

TEST_F(WallInputTest, TheWheelMovesAtTheDefaultPaceWhenTheViscosityIsUnusable) {
  Show(400);
  const float start = wall_->RubberBand(false, 20000.0f) - 5000.0f;
  // Zero is in this list although it is a valid way to stop a drag: the wheel treats it as
  // unusable and keeps its default pace.
  for (const char16* viscosity : {u"0", u"-3", u"nan", u"inf"}) {
    SCOPED_TRACE(Utf16ToUtf8(viscosity));
    SetPreference(WallLayer::kViscosityKey, viscosity);
    wall_->set_scroll_target(TSPoint{start, wall_->scroll_target().y});
    EXPECT_TRUE(wall_->OnScrollWheel(Wheel(2.0f, 0.0f)));
    // At the default pace one unit of wheel delta is 20 units of scroll, so a delta of 2 gives 40.
    EXPECT_FLOAT_EQ(wall_->scroll_target().x, start + 40.0f);
  }
}

// X11's wheel buttons as the window hands them on, and where the wall goes:
// up and down zoom in and out; right moves on to later items and left back
// to earlier ones, as a tilt wheel or a sideways trackpad stroke does.
TEST_F(WallInputTest, XWheelButtonsScrollTheWayTheyPoint) {
  Show(400);
  const float start = wall_->RubberBand(false, 20000.0f) - 5000.0f;
  const struct {
    unsigned button;
    TSPoint delta;
    int items;  // -1 earlier items come into view, +1 later ones, 0 none
    int zoom;   // -1 closer (a smaller zoom target), +1 farther, 0 unchanged
  } kCases[] = {
      {4, {0, 1}, 0, -1},
      {5, {0, -1}, 0, 1},
      {6, {-1, 0}, -1, 0},
      {7, {1, 0}, 1, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.button);
    EXPECT_TRUE(IsWheelButton(c.button));
    const TSPoint delta = ScrollDeltaForXButton(c.button);
    // The delta is checked against the table and then fed to the wall, so a wrong sign at either
    // end fails the test.
    EXPECT_EQ(delta, c.delta);
    wall_->camera().set_zoom_target(wall_->camera().base_zoom());
    wall_->set_scroll_target(TSPoint{start, wall_->scroll_target().y});
    // The targets are reset and the motion left to finish, so the first visible cell noted next
    // does not carry movement from the case before.
    Settle();
    const int first = wall_->first_visible();
    const float zoom = wall_->camera().zoom_target();
    // Forty notches move the wall far enough for the first visible cell to change, not just the
    // scroll target.
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(wall_->OnScrollWheel(Wheel(delta.x, delta.y)));
    const float moved = wall_->scroll_target().x - start;
    EXPECT_EQ(moved > 0 ? 1 : moved < 0 ? -1 : 0, c.items);
    const float zoomed = wall_->camera().zoom_target() - zoom;
    EXPECT_EQ(zoomed > 0 ? 1 : zoomed < 0 ? -1 : 0, c.zoom);
    // Zooming can change which cells are visible too, so only the sideways cases compare the
    // visible band.
    if (c.items != 0) {
      Settle();
      const int shifted = wall_->first_visible() - first;
      EXPECT_EQ(shifted > 0 ? 1 : shifted < 0 ? -1 : 0, c.items) << "the visible band follows";
    }
  }
  EXPECT_FALSE(IsWheelButton(3));
  // Button 8 is not one of the four wheel buttons in the table and gives no movement.
  EXPECT_EQ(ScrollDeltaForXButton(8), (TSPoint{0, 0}));
}

TEST_F(WallInputTest, ControlUpZoomsInWithinTheLimits) {
  Show(40);
  const float base = wall_->camera().base_zoom();
  wall_->camera().set_zoom_target(base);
  EXPECT_TRUE(wall_->OnKeyDown(Key(0xF700, 4)));
  // One press multiplies the target by 1.05 to the power of -5, about 0.78; a smaller target is
  // closer.
  EXPECT_FLOAT_EQ(wall_->camera().zoom_target(), base * std::pow(1.05f, -5.0f));
  EXPECT_TRUE(wall_->OnKeyDown(Key(0xF701, 4)));
  // The opposite press undoes the first, but two float multiplications need not land exactly on
  // the start, hence the tolerance.
  EXPECT_NEAR(wall_->camera().zoom_target(), base, 1e-5);
  for (int i = 0; i < 100; ++i) wall_->OnKeyDown(Key(0xF700, 4));
  EXPECT_FLOAT_EQ(wall_->camera().zoom_target(), WallCamera::kMinZoom);
  // More presses than on the way in, because the target now climbs from the lowest limit past the
  // base to the highest.
  for (int i = 0; i < 200; ++i) wall_->OnKeyDown(Key(0xF701, 4));
  EXPECT_FLOAT_EQ(wall_->camera().zoom_target(), wall_->camera().max_zoom());
  EXPECT_GT(CountBackground(UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundZoomIn),
            0);
}

TEST_F(WallInputTest, ASidewaysSumOfFifteenEndsTheSelectionOutsideInteractiveMode) {
  auto feed = Show(40);
  InteractiveModeMgr* mgr = controller_->GetInteractiveModeMgr();
  for (bool interactive : {false, true}) {
    SCOPED_TRACE(interactive);
    feeds_->SetSelectedItem(feed->items()[4]);
    ASSERT_NE(wall_->selected_cell(), nullptr);
    mgr->SetInteractive(interactive);
    wall_->OnScrollWheel(Wheel(7.0f, 0.0f));
    // The sum is 14.9 here, just under the limit, so the selection must still stand. The next 0.1
    // brings it to 15.
    wall_->OnScrollWheel(Wheel(7.9f, 0.0f));
    EXPECT_NE(feeds_->GetSelectedItem(), nullptr);
    wall_->OnScrollWheel(Wheel(0.1f, 0.0f));
    EXPECT_EQ(feeds_->GetSelectedItem() == nullptr, !interactive);
    // Interactive mode goes off before the selection is cleared, so each pass starts from the same
    // state.
    mgr->SetInteractive(false);
    feeds_->ClearSelection();
    // With the selection gone the sum is back at zero, and the next pass counts from nothing.
    EXPECT_EQ(wall_->input().wheel_sum(), 0.0f);
  }
}

TEST_F(WallInputTest, MovingTheSelectionStopsAtTheEnds) {
  auto feed = Show(10);
  const int rows = wall_->rows();
  feeds_->SetSelectedItem(feed->items()[9]);
  // The key is handled even though the last item has no next one to move to: the result is true
  // and the selection stays.
  EXPECT_TRUE(wall_->OnKeyDown(Key(0xF701)));
  EXPECT_EQ(feeds_->GetSelectedItem(), feed->items()[9]);
  feeds_->SetSelectedItem(feed->items()[1]);
  // This key goes back a whole column. From item 1 that would lead before the first item, so
  // nothing moves.
  EXPECT_TRUE(wall_->OnKeyDown(Key(0xF702)));
  EXPECT_EQ(feeds_->GetSelectedItem(), feed->items()[1]);
  // One column on adds the number of rows: with two rows, item 1 leads to item 3, and the next key
  // steps back one to item 2.
  EXPECT_TRUE(wall_->OnKeyDown(Key(0xF703)));
  EXPECT_EQ(feeds_->GetSelectedItem(), feed->items()[1 + rows]);
  EXPECT_TRUE(wall_->OnKeyDown(Key(0xF700)));
  EXPECT_EQ(feeds_->GetSelectedItem(), feed->items()[rows]);
  EXPECT_TRUE(wall_->OnKeyDown(Key(27)));
  EXPECT_EQ(feeds_->GetSelectedItem(), nullptr);
  // With nothing selected there is nothing to end, so the same key now goes unhandled.
  EXPECT_FALSE(wall_->OnKeyDown(Key(27)));
  EXPECT_FALSE(wall_->OnKeyDown(Key(u'x')));
}

TEST_F(WallInputTest, ReturnSelectsTheCentreCellAndOpensIt) {
  // The preference is set before the resize and the feed, so the wall is laid out with three rows
  // from the start.
  SetPreference(WallLayer::kRowsKey, u"3");
  Resize(1200, 600);
  auto feed = Show(300);
  // Away from the first column, so that the centre rule applies.
  wall_->set_scroll_target(TSPoint{wall_->RubberBand(false, 9000.0f), wall_->scroll_target().y});
  Settle();
  const int first = wall_->first_visible();
  const int end = wall_->end_visible();
  ASSERT_GT(first, 0);
  ASSERT_LT(first, end);
  const int m = (end + first - 1) / 2;
  // Takes the middle row of the column holding the central cell. With cells 9 to 32 visible, m is
  // 20 and 20 % 3 is 2, which gives 19, the middle of the column 18 to 20.
  const int expected = m + 1 - m % 3;
  EXPECT_EQ(wall_->GetCenterItem(), feed->items()[expected]);
  // One press does both steps: nothing is selected before it, and afterwards the centre item is
  // selected and on its way to the detail view.
  EXPECT_TRUE(wall_->OnKeyDown(Key(13)));
  EXPECT_EQ(feeds_->GetSelectedItem(), feed->items()[expected]);
  // The wall starts leaving for the detail view; it waits for the selected
  // layout, which this window's layouts never give.
  EXPECT_TRUE(controller_->IsDetailShown() || wall_->interactive());
}

TEST_F(WallInputTest, CursorKindsFollowWhatIsUnderTheMouse) {
  Show(6);
  WallCell* cell = wall_->cells()[0].get();
  ASSERT_NE(cell->layout_layer(), nullptr);
  // Drops the cursors set while the feed settled, so the list compared at the end holds only this
  // test's changes.
  window_->cursors.clear();
  // Over a cell that is not selected: the pointing hand.
  window_->GetState().hit = cell->layout_layer();
  wall_->input().UpdateCursor();
  EXPECT_EQ(wall_->input().cursor(), 2);
  // Entering the wall: the open hand, set once.
  wall_->OnMouseEnter();
  wall_->OnMouseEnter();
  EXPECT_EQ(wall_->input().cursor(), 3);
  // Over the selected cell: the arrow.
  wall_->SelectCell(cell);
  wall_->input().UpdateCursor();
  EXPECT_EQ(wall_->input().cursor(), 0);
  // The background: open hand, closed while a button is down.
  window_->GetState().hit = wall_;
  wall_->input().UpdateCursor();
  EXPECT_EQ(wall_->input().cursor(), 3);
  window_->GetState().mouseButton[0] = true;
  wall_->input().UpdateCursor();
  EXPECT_EQ(wall_->input().cursor(), 4);
  window_->GetState().mouseButton[0] = false;
  window_->GetState().hit = nullptr;
  // Six calls leave five entries, because the second OnMouseEnter finds the open hand already set
  // and does not send it to the window again.
  EXPECT_EQ(window_->cursors, (std::vector<int>{2, 3, 0, 3, 4}));
}

TEST_F(WallInputTest, HoverMovesCellsBetweenThumbnailStatesOnlyWhenTheMouseMoves) {
  Show(6);
  WallCell* cell = wall_->cells()[1].get();
  ASSERT_NE(cell->layout_layer(), nullptr);
  window_->GetState().hit = cell->layout_layer();
  // The position has to differ from the last one, or the step does not look at what is under the
  // mouse.
  window_->GetState().mouseLoc = TSPoint{0.1f, 0.1f};
  log_->Clear();
  Step(0.05);
  EXPECT_EQ(wall_->input().hovered_cell(), cell);
  window_->GetState().hit = wall_;
  window_->GetState().mouseLoc = TSPoint{0.2f, 0.1f};
  Step(0.05);
  EXPECT_EQ(wall_->input().hovered_cell(), nullptr);
  std::vector<int> events;
  for (const auto& e : log_->entries()) {
    // Filtered by item, so events logged for other cells do not disturb the expected pair.
    if (e.op == "LogItemEvent" && e.item == cell->item()) events.push_back(e.value);
  }
  EXPECT_EQ(events, (std::vector<int>{UserActivityLog_ItemEvent_ItemEventType_kItemMouseIn,
                                      UserActivityLog_ItemEvent_ItemEventType_kItemMouseOut}));
  // The hit is a raw pointer to a layer, so it is cleared before the wall is torn down.
  window_->GetState().hit = nullptr;
}

TEST_F(WallInputTest, TheSelectedLayoutLayerIsHandedOutAndAdoptedBack) {
  auto feed = Show(6);
  feeds_->SetSelectedItem(feed->items()[2]);
  WallCell* cell = wall_->selected_cell();
  ASSERT_NE(cell, nullptr);
  VsLayoutLayer* own = cell->layout_layer();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(wall_->GetTransitionLayer(), own);

  VsLayoutLayer* carried = nullptr;
  TSRect frame;
  log_->Clear();
  // The layer moves to the caller: the cell is left without one until it is adopted back, and the
  // hover is dropped with it.
  wall_->TakeTransitionLayer(carried, frame);
  EXPECT_EQ(carried, own);
  EXPECT_EQ(cell->layout_layer(), nullptr);
  EXPECT_EQ(wall_->input().hovered_cell(), nullptr);
  ASSERT_FALSE(log_->entries().empty());
  // The deselect event has to be the first thing logged when the layer leaves.
  EXPECT_EQ(log_->entries()[0].value, UserActivityLog_ItemEvent_ItemEventType_kItemDeselectWall);

  // Adopting nulls the caller's pointer, so the layer never has two holders, and makes it a child
  // of its cell again.
  wall_->AdoptTransitionLayer(carried);
  EXPECT_EQ(carried, nullptr);
  EXPECT_EQ(cell->layout_layer(), own);
  EXPECT_EQ(own->GetParent(), cell);

  // A layer comes back to the cell showing its item, not to a selected cell
  // showing another one (the selection moved on while the layer was away).
  wall_->TakeTransitionLayer(carried, frame);
  ASSERT_EQ(carried, own);
  // The selection moves while the layer is with the caller, so adopting by selection would put it
  // into the wrong cell.
  feeds_->SetSelectedItem(feed->items()[4]);
  WallCell* other = wall_->selected_cell();
  ASSERT_NE(other, cell);
  VsLayoutLayer* others_own = other->layout_layer();
  wall_->AdoptTransitionLayer(carried);
  EXPECT_EQ(carried, nullptr);
  EXPECT_EQ(cell->layout_layer(), own);
  EXPECT_EQ(other->layout_layer(), others_own);

  // Nothing selected: nothing is taken and the caller's layer stays.
  feeds_->ClearSelection();
  // The pointer is already null from the adoption above, so a non-null value here would mean that
  // a layer was handed out without a selection.
  wall_->TakeTransitionLayer(carried, frame);
  EXPECT_EQ(carried, nullptr);
}

}  // namespace
}  // namespace tesselo
