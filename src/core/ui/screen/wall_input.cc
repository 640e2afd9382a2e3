// The wall's input: mouse drags of the background, the wheel's zoom and
// sideways steps, the keys, the selection, hover and cursor, and the wall's
// side of the content layer's transitions.
//
// The selection lives in the feed controller: the wall asks it to select or
// clear and shows what it reports through ShowItem.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "common/proto/FargroveInterface.pb.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/render/image_size.h"
#include "core/render/stats_log.h"
#include "core/render/window.h"
#include "core/ui/fade_layer.h"
#include "core/ui/interactive_mode_mgr.h"
#include "core/ui/screen/content_layer.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/wall_cell.h"
#include "core/ui/screen/wall_layer.h"

namespace tesselo {

namespace {

// Travel of exactly 4 pixels still counts as a click, because OnMouseUp tests for strictly more.
constexpr float kClickPixels = 4.0f;
// The negative sign makes a drag to the right lower the scroll target: 10 pixels at viscosity 1
// move it by -55.
constexpr float kDragFactor = -5.5f;
constexpr float kWheelStep = 20.0f;
constexpr float kWheelZoomBase = 1.05f;
// Sideways wheel movement that ends a selection outside interactive mode.
constexpr float kWheelDeselect = 15.0f;
constexpr float kSelectedZoom = 0.33f;
// Added to the frame time when a cell is selected; the transition methods set settleTime_ to zero
// instead of waiting.
constexpr double kSettleSeconds = 0.1;

// Accepts a null log so that callers can pass the result of GetStatsLog() without a test of their
// own.
void LogBackground(StatsLog* log, BackgroundEventType type) {
  if (log != nullptr) log->LogBackgroundEvent(type);
}

}  // namespace

// ---- Mouse, wheel and keys ----

bool WallLayer::OnMouseDown(const WindowEvent&) {
  // Takes the target, not the current camera position, so a drag begun while the camera still
  // glides starts from where it was heading.
  dragStart_ = scrollTarget_.x;
  if (Window* window = GetWindow()) window->SetFocus(nullptr);
  // Has to run before dragging_ is set: UpdateCursor returns at once during a drag, so this is the
  // last chance to show the closed hand.
  UpdateCursor();
  dragging_ = true;
  return true;
}

// Works out the target from dragStart_ each time rather than adding to the last target, so
// repeated drag events don't pile up. With viscosity 2 and 10 pixels of travel the target is
// dragStart_ - 27.5 before RubberBand.
void WallLayer::OnMouseDrag(const WindowEvent& event) {
  // The viscosity is a divisor below; a zero, tiny or negative one makes the drag do nothing.
  if (viscosity_ < FLT_EPSILON) return;
  scrollTarget_.x =
      RubberBand(true, pixelsPerUnit_ * event.dragDelta.x / viscosity_ * kDragFactor + dragStart_);
  if (selectedCell_ != nullptr) {
    if (FeedController* feeds = uiController_->GetFeedController()) feeds->ClearSelection();
  }
}

// Ends the press in one of three ways: a real drag is only logged, a click with a selection clears
// it, and a click without one returns the zoom to its base. A click therefore never does both;
// resetting a zoomed wall with a selection is left to SetSelectedCell.
void WallLayer::OnMouseUp(const WindowEvent& event) {
  if (std::fabs(pixelsPerUnit_ * event.dragDelta.x) > kClickPixels) {
    LogBackground(GetStatsLog(),
                  UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundDragWallBg);
  } else if (selectedCell_ != nullptr) {
    if (FeedController* feeds = uiController_->GetFeedController()) feeds->ClearSelection();
  } else if (zoomTarget_ != baseZoom_) {
    zoomTarget_ = baseZoom_;
  }
  // Runs for clicks as well as drags, and with false, so a target that a drag pulled past the ends
  // is brought back.
  scrollTarget_.x = RubberBand(false, scrollTarget_.x);
  // Cleared before UpdateCursor, which would otherwise return early and leave the drag's cursor in
  // place.
  dragging_ = false;
  UpdateCursor();
}

void WallLayer::OnMouseEnter() {
  if (dragging_ || cursor_ == kCursorOpenHand) return;
  cursor_ = kCursorOpenHand;
  if (Window* window = GetWindow()) window->SetCursor(cursor_);
}

// Multiplies rather than adds, so equal steps up and down cancel out unless ClampZoom steps in. A
// dy of 5 scales the target by about 0.78 and -5 by about 1.28; the smaller value is the one
// logged as zooming in.
void WallLayer::ZoomStep(float dy) {
  if (!zoomEnabled_) return;
  zoomTarget_ = ClampZoom(std::pow(kWheelZoomBase, -dy) * zoomTarget_);
  if (dy > 0.0f) {
    LogBackground(GetStatsLog(),
                  UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundZoomIn);
  } else if (dy < 0.0f) {
    LogBackground(GetStatsLog(),
                  UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundZoomOut);
  }
}

// Handles both axes of one event: dy zooms first, then dx either builds up against the selection
// or scrolls. The event is reported as handled even when dx is not finite.
bool WallLayer::OnScrollWheel(const WindowEvent& event) {
  const float dx = event.delta.x;
  const float dy = event.delta.y;
  if (std::isfinite(dy)) ZoomStep(dy);
  if (!std::isfinite(dx)) return true;
  // Summed with its sign, so movement back and forth cancels out. With a cell selected, three
  // steps of 6 give 6, 12 and 18: the first two are held back, the third clears the selection and
  // also scrolls. SetSelectedCell zeroes the sum when the selection goes.
  if (selectedCell_ != nullptr) wheelSum_ += dx;
  InteractiveModeMgr* mgr = uiController_->GetInteractiveModeMgr();
  const bool interactive = mgr != nullptr && mgr->IsInteractive();
  if (selectedCell_ != nullptr) {
    if (interactive || std::fabs(wheelSum_) < kWheelDeselect) {
      UpdateView(true);
      return true;
    }
    if (FeedController* feeds = uiController_->GetFeedController()) feeds->ClearSelection();
  }
  if (dx != 0.0f) {
    LogBackground(
        GetStatsLog(),
        UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundHorizontalMouseWheel);
    // A viscosity of 0, below 0 or not a number would throw the camera to
    // infinity; the wheel then moves at the default pace.
    const float viscosity =
        std::isfinite(viscosity_) && viscosity_ >= FLT_EPSILON ? viscosity_ : 1.0f;
    // Unlike a drag, the wheel passes false, because no button release follows to pull an
    // overshoot back.
    scrollTarget_.x = RubberBand(false, kWheelStep * dx / viscosity + scrollTarget_.x);
  }
  UpdateView(true);
  return true;
}

// Moves the target by a given amount, with the same overshoot as a drag. A delta that is not
// finite is dropped before it can spoil scrollTarget_ or cost the user the selection.
void WallLayer::ScrollBy(float delta) {
  if (!std::isfinite(delta)) return;
  if (selectedCell_ != nullptr) {
    if (FeedController* feeds = uiController_->GetFeedController()) feeds->ClearSelection();
  }
  scrollTarget_.x = RubberBand(true, delta + scrollTarget_.x);
}

bool WallLayer::OnKeyDown(const WindowEvent& event) {
  const bool control = (event.modFlags & kModControl) != 0;
  StatsLog* log = GetStatsLog();
  switch (event.character) {
    case kKeyUp:
      if (control) {
        ZoomStep(5.0f);
      } else {
        MoveSelection(-1);
      }
      return true;
    case kKeyDown:
      if (control) {
        ZoomStep(-5.0f);
      } else {
        MoveSelection(1);
      }
      return true;
    case kKeyLeft:
      // Cells run down each column, so a step of rows_ keeps the row and changes the column.
      MoveSelection(-rows_);
      return true;
    case kKeyRight:
      MoveSelection(rows_);
      return true;
    case kKeyReturn:
    case kKeySpace:
      // A step of 0 keeps an existing selection and otherwise picks the centre cell, so the key
      // has something to open. OpenSelected still reads selectedCell_, which changes only once the
      // controller has reported back through ShowItem.
      MoveSelection(0);
      if (log != nullptr) {
        log->SetViewChangeMode(
            event.character == kKeyReturn
                ? UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeEnterKey
                : UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeSpacebar);
      }
      OpenSelected();
      return true;
    case kKeyEscape:
      // Returning false reports the key as unused when there is no selection to clear.
      if (selectedCell_ == nullptr) return false;
      if (FeedController* feeds = uiController_->GetFeedController()) feeds->ClearSelection();
      return true;
    default:
      return false;
  }
}

// ---- Selection ----

void WallLayer::SelectCell(WallCell* cell) {
  FeedController* feeds = uiController_->GetFeedController();
  // Only asks the controller; selectedCell_ is left alone until ShowItem brings the answer. A cell
  // without an item is ignored.
  if (feeds != nullptr && cell->item() != nullptr) feeds->SetSelectedItem(cell->item());
}

// With a selection, steps by delta through cells_; without one, delta is ignored and the centre
// cell is chosen.
void WallLayer::MoveSelection(int delta) {
  FeedController* feeds = uiController_->GetFeedController();
  if (feeds == nullptr) return;
  if (selectedCell_ != nullptr) {
    // Widened to 64 bits so the sum cannot overflow. A step beyond either end is dropped, not
    // clamped: with 3 rows, Left from index 1 gives -2 and the selection stays.
    const int64_t target = int64_t{selectedCell_->index()} + delta;
    if (target < 0 || target >= static_cast<int64_t>(cells_.size())) return;
    feeds->SetSelectedItem(cells_[static_cast<size_t>(target)]->item());
    return;
  }
  if (firstVisible_ < endVisible_) {
    if (WallCell* center = GetCenterCell()) feeds->SetSelectedItem(center->item());
  }
}

// Prefers the selected cell, then the very first cell if the wall stands at its start, and only
// then works out the middle of the visible range. Returns null when there are no cells or nothing
// is visible.
WallCell* WallLayer::GetCenterCell() const {
  if (cells_.empty()) return nullptr;
  if (selectedCell_ != nullptr) return selectedCell_;
  if (firstVisible_ == firstIndex_) return cells_.front().get();
  if (firstVisible_ >= endVisible_ || rows_ <= 0) return nullptr;
  // Visible indices count from firstIndex_, which is subtracted to get a position in cells_. For
  // cells 6 to 17, 3 rows and firstIndex_ 0, m is 11 and the result 11 + 1 - 2 = 10, the second
  // cell of the middle column. The clamp covers a last column too short to have one.
  const int64_t m = (int64_t{endVisible_} + firstVisible_ - 1) / 2 - firstIndex_;
  const int64_t at =
      std::clamp<int64_t>(m + 1 - m % rows_, 0, static_cast<int64_t>(cells_.size()) - 1);
  return cells_[static_cast<size_t>(at)].get();
}

ContentItemPtr WallLayer::GetCenterItem() const {
  WallCell* cell = GetCenterCell();
  return cell != nullptr ? cell->item() : nullptr;
}

// An item without a cell here gives null, which clears the wall's selection.
void WallLayer::ShowItem(const ContentItemPtr& item) { SetSelectedCell(GetCellForItem(item)); }

void WallLayer::OpenSelected() {
  if (selectedCell_ == nullptr) return;
  const ContentItemPtr item = selectedCell_->item();
  // FollowAdLink reads the item's link without a test, so the null check belongs here. A cell
  // without an item goes to the detail view.
  if (item != nullptr && item->kind_ == 1) {
    FollowAdLink(item);
  } else {
    uiController_->ShowDetail();
  }
}

void WallLayer::OpenSelectedOnDoubleClick() {
  if (StatsLog* log = GetStatsLog()) {
    log->SetViewChangeMode(UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeDoubleClick);
  }
  OpenSelected();
}

void WallLayer::FollowAdLink(const ContentItemPtr& item) {
  SharedStatsLog::Get()->RecordFeatureUse(
      UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureLinkout);
  if (StatsLog* log = GetStatsLog()) {
    log->LogItemEvent(item, UserActivityLog_ItemEvent_ItemEventType_kItemFollowLink);
    // The end and close modes are set before OpenUrl, so they are in place if opening the link
    // ends the feed.
    log->SetEndFeedMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndClose);
    log->SetCloseMode(UserActivityLog_VistramaCloseEvent_CloseMode_kCloseAttribution);
  }
  // OpenUrl refuses what an ad may not open (scripts, files, script feeds).
  uiController_->OpenUrl(item->link_, string16(), false, 0);
}

// Carries out a selection change the controller has reported: the old cell goes back to a
// thumbnail or placeholder, then camera targets and timers are set for the new one. Calling it
// with the current cell does nothing, so nothing is logged twice.
void WallLayer::SetSelectedCell(WallCell* cell) {
  if (cell == selectedCell_) return;
  if (WallCell* old = selectedCell_) {
    LogItem(old, UserActivityLog_ItemEvent_ItemEventType_kItemDeselectWall);
    // Deselected first, so that the state change sees no selection.
    selectedCell_ = nullptr;
    old->SetState(old->thumbnail() != nullptr ? WallCell::kStateThumbnail
                                              : WallCell::kStatePlaceholder);
    VsLayoutLayer* layer = old->layout_layer();
    // Reads the state back after SetState, so the thumbnail is logged as shown only for a cell
    // that reached that state and is not hidden.
    if (layer != nullptr && old->state() >= WallCell::kStateThumbnail && !old->IsHidden()) {
      LogItem(old, UserActivityLog_ItemEvent_ItemEventType_kItemShowThumbnail);
      // The loaded mark is cleared first so that ReloadImages does not take the tracker images as
      // already fetched.
      layer->clear_tracker_images_loaded();
      layer->ReloadImages();
    }
  }
  selectedCell_ = cell;
  if (cell != nullptr) {
    MarkActive(cell);
    LogItem(cell, UserActivityLog_ItemEvent_ItemEventType_kItemHideThumbnail);
    LogItem(cell, UserActivityLog_ItemEvent_ItemEventType_kItemShowSelectedWall);
    settleTime_ = Window::GetFrameTime() + kSettleSeconds;
    // Needs the new selectedCell_, since a selected cell gets the arrow and not the hand.
    UpdateCursor();
    zoomTarget_ = kSelectedZoom;
    UpdateView(true);
  } else {
    zoomTarget_ = baseZoom_;
    UpdateView(true);
    scrollTarget_.x = RubberBand(false, scrollTarget_.x);
    wheelSum_ = 0.0f;
  }
}

// ---- Hover and cursor ----

WallCell* WallLayer::HitTestCells(bool* background) {
  *background = false;
  Window* window = GetWindow();
  if (window == nullptr) return nullptr;
  // Turns the visible range into positions in cells_, which is what index() holds.
  const int first = firstVisible_ - firstIndex_;
  const int end = endVisible_ - firstIndex_;
  // Climbs from the layer under the mouse towards the root. Reaching the wall means background;
  // running out of parents means the mouse is over something outside the wall.
  for (Layer* layer = window->GetState().hit; layer != nullptr; layer = layer->GetParent()) {
    if (layer == this) {
      *background = true;
      return nullptr;
    }
    if (layer->GetParent() != this) continue;
    WallCell* cell = dynamic_cast<WallCell*>(layer);
    // The last test makes sure that cells_ still holds this very cell at its index. A cell that
    // fails any of these is passed over, and the next step up reaches the wall, so it counts as
    // background.
    if (cell != nullptr && cell->index() >= first && cell->index() < end &&
        cell->index() < static_cast<int>(cells_.size()) && cells_[cell->index()].get() == cell) {
      return cell;
    }
  }
  return nullptr;
}

// Pass have_hit as true to reuse a hit test already made; otherwise hit and background are ignored
// and found afresh. During a drag the cursor stays as it is.
void WallLayer::UpdateCursor(const WallCell* hit, bool background, bool have_hit) {
  if (dragging_) return;
  Window* window = GetWindow();
  if (window == nullptr) return;
  if (!have_hit) hit = HitTestCells(&background);
  int kind = kCursorArrow;
  if (hit != nullptr && hit != selectedCell_) {
    kind = kCursorHand;
  } else if (hit == nullptr && background) {
    const bool* buttons = window->GetState().mouseButton;
    kind = buttons[0] || buttons[1] || buttons[2] ? kCursorClosedHand : kCursorOpenHand;
  }
  // cursor_ remembers the last shape set, so the window is called only on a change.
  if (kind == cursor_) return;
  cursor_ = kind;
  window->SetCursor(kind);
}

void WallLayer::UpdateCursor() { UpdateCursor(nullptr, false, false); }

void WallLayer::UpdateHover(Window* window) {
  const TSPoint mouse = window->GetState().mouseLoc;
  // A still mouse can come to lie over another cell while the camera moves, so the test is skipped
  // only when both are at rest.
  if (mouse == lastMouse_ && !cameraMoving_) return;
  lastMouse_ = mouse;
  bool background = false;
  WallCell* hit = HitTestCells(&background);
  if (hit != hoveredCell_) {
    if (WallCell* old = hoveredCell_) {
      LogItem(old, UserActivityLog_ItemEvent_ItemEventType_kItemMouseOut);
      VsLayoutLayer* layer = old->layout_layer();
      // The selected cell is left out, as setting it to a thumbnail here would undo its selected
      // look.
      if (old != selectedCell_ && layer != nullptr &&
          layer->display_state() == WallCell::kStateThumbnailHover) {
        old->SetState(WallCell::kStateThumbnail);
      }
    }
    hoveredCell_ = hit;
    if (hit != nullptr) {
      MarkActive(hit);
      UpdateCursor(hit, background, true);
      LogItem(hit, UserActivityLog_ItemEvent_ItemEventType_kItemMouseIn);
      VsLayoutLayer* layer = hit->layout_layer();
      if (hit != selectedCell_ && layer != nullptr &&
          layer->shown_display_state() == WallCell::kStateThumbnail) {
        hit->SetState(WallCell::kStateThumbnailHover);
      }
    }
  }
  // Over the background the cursor is left to OnMouseEnter; this resets it to the arrow once the
  // mouse is over neither a cell nor the wall.
  if (hit == nullptr && !background) UpdateCursor(nullptr, false, true);
}

// ---- Transitions ----

void WallLayer::BeginTransitionOut() {
  VsLayoutLayer* layer = selectedCell_ != nullptr ? selectedCell_->layout_layer() : nullptr;
  // Without a layout to carry, or with one that failed, no notice would ever
  // continue the switch.
  if (layer == nullptr || layer->phase() == VsLayoutLayer::kPhaseFailed) {
    contentLayer_->ContinueTransition(this);
    return;
  }
  // From here the layout is frozen, and the switch waits for its notice; CancelTransitionOut
  // undoes the freeze and the flag, but not this reset.
  settleTime_ = 0.0;
  interactive_ = true;
  layer->SetFrozen(true);
}

void WallLayer::CancelTransitionOut() {
  interactive_ = false;
  if (selectedCell_ == nullptr) return;
  if (VsLayoutLayer* layer = selectedCell_->layout_layer()) {
    // Set up again for the selected state before thawing, so the layout does not resume with
    // settings from the abandoned switch.
    ConfigureCellLayout(layer, WallCell::kStateSelected);
    layer->SetFrozen(false);
  }
}

// Hands the selected cell's layout to the caller, who then owns it. Any other layer passed in is
// deleted, so it must be null or owned by the caller. Without a selected layout, both layer and
// frame keep their values.
void WallLayer::TakeTransitionLayer(VsLayoutLayer*& layer, TSRect& frame) {
  if (selectedCell_ != nullptr) {
    LogItem(selectedCell_, UserActivityLog_ItemEvent_ItemEventType_kItemDeselectWall);
    if (VsLayoutLayer* own = selectedCell_->layout_layer()) {
      // Read before detaching, while the layer still has its place in the wall.
      frame = own->GetWindowRect();
      VsLayoutLayer* taken = selectedCell_->DetachLayoutLayer();
      if (layer != taken) delete layer;
      layer = taken;
    }
  }
  hoveredCell_ = nullptr;
}

// Prepares the cell that will receive the layer and reports where it will stand. The layer is only
// measured here; AdoptTransitionLayer hands it over. If the selected item has no cell, frame is
// left unchanged.
void WallLayer::PlaceTransitionLayer(VsLayoutLayer* layer, TSRect& frame) {
  FeedController* feeds = uiController_->GetFeedController();
  // Asks the controller and not selectedCell_, which may lag behind during a switch.
  WallCell* cell = feeds != nullptr ? GetCellForItem(feeds->GetSelectedItem()) : nullptr;
  if (cell == nullptr) return;
  LayoutIfNeeded();
  zoomTarget_ = kSelectedZoom;
  MarkActive(cell);
  cell->SetState(WallCell::kStateSelected);
  settleTime_ = 0.0;
  if (layer != nullptr) {
    // Drops the cell's own layout, then takes the size and frame style of the incoming one, so the
    // rectangle below fits it.
    cell->AdoptLayoutLayer(nullptr);
    cell->SetBounds(TSRect{{0.0f, 0.0f}, layer->GetSize()});
    cell->set_frame_style(layer->window_frame_style());
  }
  cell->ResetHighlight();
  UpdateView(false);
  tilt_ = 0.0f;
  // Current values jump to their targets, so the frame read below is the resting place and not a
  // point along a glide.
  scroll_ = scrollTarget_;
  nudge_ = nudgeTarget_;
  zoom_ = zoomTarget_;
  frame = cell->GetWindowRect();
}

void WallLayer::AdoptTransitionLayer(VsLayoutLayer*& layer) {
  // The layer goes to a cell showing its own item. The selected cell may be
  // stale here: the wall hears of selections made elsewhere only after the
  // switch.
  WallCell* cell = nullptr;
  if (layer != nullptr) {
    cell = selectedCell_ != nullptr && selectedCell_->item() == layer->item_
               ? selectedCell_
               : GetCellForItem(layer->item_);
  }
  if (cell != nullptr) {
    VsLayoutLayer* taken = layer;
    // The caller's pointer is cleared as the cell takes ownership. If no cell shows the item, it
    // stays set and the layer remains the caller's.
    layer = nullptr;
    cell->AdoptLayoutLayer(taken);
    MarkActive(cell);
  }
  InteractiveModeMgr* mgr = uiController_->GetInteractiveModeMgr();
  fadeLayer_->set_active(mgr != nullptr && mgr->IsInteractive());
}

}  // namespace tesselo
