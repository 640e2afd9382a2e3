// The selection lives in the feed controller: the handler asks it to select
// or clear (through the wall) and the wall shows what it reports.
//
// A drag moves the scroll target with overshoot past the wall's ends and
// snaps back within them when the button goes up; outside interactive mode
// the wheel's sideways movement keeps a selection until it adds up to
// kWheelDeselect.
#include "core/ui/screen/wall_input_handler.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/thread_check.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/render/stats_log.h"
#include "core/render/window.h"
#include "core/ui/interactive_mode_mgr.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/wall_cell.h"
#include "core/ui/screen/wall_layer.h"

namespace tesselo {

namespace {

// Compared with pixels_per_unit times the drag distance, so the limit is in pixels whatever the
// camera's scale.
constexpr float kClickPixels = 4.0f;
constexpr float kDragFactor = -5.5f;
constexpr float kWheelStep = 20.0f;
constexpr float kWheelZoomBase = 1.05f;
// Sideways wheel movement that ends a selection outside interactive mode.
constexpr float kWheelDeselect = 15.0f;

void LogBackground(StatsLog* log, BackgroundEventType type) {
  if (log != nullptr) log->LogBackgroundEvent(type);
}

}  // namespace

// The wall is kept as a plain pointer and used without a null test, so it must be valid and stay
// alive as long as the handler gets calls.
WallInputHandler::WallInputHandler(WallLayer* wall) : wall_(wall) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

// Goes to the controller and leaves the wall's selected cell alone; the wall changes it when the
// controller reports back. Without a feed controller nothing happens.
void WallInputHandler::ClearSelection() {
  if (FeedController* feeds = wall_->controller()->GetFeedController()) feeds->ClearSelection();
}

// ---- Mouse, wheel and keys ----

bool WallInputHandler::OnMouseDown(const WindowEvent&) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The start point is the camera's target, since OnMouseDrag also writes the target; using the
  // current position would make the wall jump if it was still gliding.
  dragStart_ = wall_->camera().scroll_target().x;
  if (Window* window = wall_->GetWindow()) window->SetFocus(nullptr);
  // The cursor is chosen before the drag flag goes up, because the flag freezes it until
  // OnMouseUp.
  UpdateCursor();
  dragging_ = true;
  return true;
}

// Each event replaces the target with one measured from dragStart_. At 1 pixel per unit, viscosity
// 1 and 4 units of travel, it becomes dragStart_ - 22, then RubberBand is applied with overshoot
// allowed.
void WallInputHandler::OnMouseDrag(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  WallCamera& camera = wall_->camera();
  const float viscosity = camera.viscosity();
  // Keeps the division below from giving an infinite or reversed movement.
  if (viscosity < FLT_EPSILON) return;
  camera.set_scroll_target_x(wall_->RubberBand(
      true, camera.pixels_per_unit() * event.dragDelta.x / viscosity * kDragFactor + dragStart_));
  if (wall_->selected_cell() != nullptr) ClearSelection();
}

void WallInputHandler::OnMouseUp(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  WallCamera& camera = wall_->camera();
  // The distance is taken without its sign, so drags both ways count. Only sideways travel
  // matters: a purely vertical drag is treated as a click and can clear the selection or reset the
  // zoom.
  if (std::fabs(camera.pixels_per_unit() * event.dragDelta.x) > kClickPixels) {
    LogBackground(wall_->GetStatsLog(),
                  UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundDragWallBg);
  } else if (wall_->selected_cell() != nullptr) {
    ClearSelection();
  } else if (camera.zoom_target() != camera.base_zoom()) {
    camera.set_zoom_target(camera.base_zoom());
  }
  camera.set_scroll_target_x(wall_->RubberBand(false, camera.scroll_target().x));
  // Lowered only after the target is back within the wall's ends, and before UpdateCursor, which
  // ignores calls during a drag.
  dragging_ = false;
  UpdateCursor();
}

void WallInputHandler::OnMouseEnter() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // During a drag the cursor stays as the press left it.
  if (dragging_ || cursor_ == kCursorOpenHand) return;
  cursor_ = kCursorOpenHand;
  if (Window* window = wall_->GetWindow()) window->SetCursor(cursor_);
}

void WallInputHandler::ZoomStep(float dy) {
  WallCamera& camera = wall_->camera();
  // With zoom off nothing is logged either, so the log holds only steps that were applied.
  if (!camera.zoom_enabled()) return;
  // The factor is a power of 1.05: dy of 1 gives about 0.95 and -1 gives 1.05. A dy of 0 changes
  // nothing unless the clamp does, and is not logged.
  camera.set_zoom_target(wall_->ClampZoom(std::pow(kWheelZoomBase, -dy) * camera.zoom_target()));
  if (dy > 0.0f) {
    LogBackground(wall_->GetStatsLog(),
                  UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundZoomIn);
  } else if (dy < 0.0f) {
    LogBackground(wall_->GetStatsLog(),
                  UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundZoomOut);
  }
}

bool WallInputHandler::OnScrollWheel(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const float dx = event.delta.x;
  const float dy = event.delta.y;
  // Each axis is checked by itself, so a bad sideways value does not cost the user the zoom, and a
  // bad dy still lets the wall scroll.
  if (std::isfinite(dy)) ZoomStep(dy);
  if (!std::isfinite(dx)) return true;
  // Read once, so the sum and the threshold test below work from the same answer.
  const bool selected = wall_->selected_cell() != nullptr;
  if (selected) wheelSum_ += dx;
  InteractiveModeMgr* mgr = wall_->controller()->GetInteractiveModeMgr();
  const bool interactive = mgr != nullptr && mgr->IsInteractive();
  if (selected) {
    // In interactive mode sideways movement never ends the selection or scrolls the wall.
    if (interactive || std::fabs(wheelSum_) < kWheelDeselect) {
      wall_->UpdateView(true);
      return true;
    }
    // The event that crosses the threshold goes on to scroll by its own dx; the movement summed
    // before it is not made up for.
    ClearSelection();
  }
  if (dx != 0.0f) {
    LogBackground(
        wall_->GetStatsLog(),
        UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundHorizontalMouseWheel);
    // A viscosity of 0, below 0 or not a number would throw the camera to
    // infinity; the wheel then moves at the default pace.
    WallCamera& camera = wall_->camera();
    const float setting = camera.viscosity();
    const float viscosity = std::isfinite(setting) && setting >= FLT_EPSILON ? setting : 1.0f;
    // Added to the target and not to the current position, so quick steps add up. A dx of 3 at
    // viscosity 2 moves it by 30.
    camera.set_scroll_target_x(
        wall_->RubberBand(false, kWheelStep * dx / viscosity + camera.scroll_target().x));
  }
  wall_->UpdateView(true);
  return true;
}

void WallInputHandler::ScrollBy(float delta) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Tested before the selection is cleared, so a bad value changes nothing at all.
  if (!std::isfinite(delta)) return;
  if (wall_->selected_cell() != nullptr) ClearSelection();
  WallCamera& camera = wall_->camera();
  camera.set_scroll_target_x(wall_->RubberBand(true, delta + camera.scroll_target().x));
}

bool WallInputHandler::OnKeyDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const bool control = (event.modFlags & kModControl) != 0;
  StatsLog* log = wall_->GetStatsLog();
  switch (event.character) {
    case kKeyUp:
      if (control) {
        // The arrow keys with Control share the wheel's zoom path, so clamping and logging are the
        // same; 5 steps scale the target by about 0.78.
        ZoomStep(5.0f);
      } else {
        wall_->MoveSelection(-1);
      }
      return true;
    case kKeyDown:
      if (control) {
        ZoomStep(-5.0f);
      } else {
        wall_->MoveSelection(1);
      }
      return true;
    case kKeyLeft:
      wall_->MoveSelection(-wall_->rows());
      return true;
    case kKeyRight:
      wall_->MoveSelection(wall_->rows());
      return true;
    case kKeyReturn:
    case kKeySpace:
      // Makes sure something is selected before OpenSelected, which does nothing without a
      // selected cell.
      wall_->MoveSelection(0);
      if (log != nullptr) {
        log->SetViewChangeMode(
            event.character == kKeyReturn
                ? UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeEnterKey
                : UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeSpacebar);
      }
      wall_->OpenSelected();
      return true;
    case kKeyEscape:
      // With no selection the key is reported as unhandled.
      if (wall_->selected_cell() == nullptr) return false;
      ClearSelection();
      return true;
    default:
      return false;
  }
}

// ---- Hover and cursor ----

WallCell* WallInputHandler::HitTestCells(bool* background) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  *background = false;
  Window* window = wall_->GetWindow();
  if (window == nullptr) return nullptr;
  // Cell indices count from the wall's first index, so the visible range is shifted to match:
  // first visible 12 with first index 10 starts at 2.
  const int first = wall_->first_visible() - wall_->first_index();
  const int end = wall_->end_visible() - wall_->first_index();
  const auto& cells = wall_->cells();
  for (Layer* layer = window->GetState().hit; layer != nullptr; layer = layer->GetParent()) {
    if (layer == wall_) {
      *background = true;
      return nullptr;
    }
    // Only direct children of the wall can be cells; a hit on something inside a cell climbs until
    // it gets there.
    if (layer->GetParent() != wall_) continue;
    WallCell* cell = dynamic_cast<WallCell*>(layer);
    // The bounds tests come first because the last one uses the index to look into the list, where
    // it confirms that the cell is still the one held there.
    if (cell != nullptr && cell->index() >= first && cell->index() < end &&
        cell->index() < static_cast<int>(cells.size()) && cells[cell->index()].get() == cell) {
      return cell;
    }
  }
  return nullptr;
}

void WallInputHandler::UpdateCursor(const WallCell* hit, bool background, bool have_hit) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (dragging_) return;
  Window* window = wall_->GetWindow();
  if (window == nullptr) return;
  // Overwrites both arguments, so callers without a hit of their own can pass null and false.
  if (!have_hit) hit = HitTestCells(&background);
  int kind = kCursorArrow;
  // The selected cell matches neither branch and keeps the arrow.
  if (hit != nullptr && hit != wall_->selected_cell()) {
    kind = kCursorHand;
  } else if (hit == nullptr && background) {
    const bool* buttons = window->GetState().mouseButton;
    kind = buttons[0] || buttons[1] || buttons[2] ? kCursorClosedHand : kCursorOpenHand;
  }
  if (kind == cursor_) return;
  cursor_ = kind;
  window->SetCursor(kind);
}

void WallInputHandler::UpdateCursor() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  UpdateCursor(nullptr, false, false);
}

// Compares the cell under the mouse with the last one and, on a change, logs the old cell's
// mouse-out before the new one's mouse-in. Staying on the same cell changes no state and logs
// nothing.
void WallInputHandler::UpdateHover(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSPoint mouse = window->GetState().mouseLoc;
  if (mouse == lastMouse_ && !wall_->camera().moving()) return;
  lastMouse_ = mouse;
  bool background = false;
  WallCell* hit = HitTestCells(&background);
  if (hit != hoveredCell_) {
    if (WallCell* old = hoveredCell_) {
      wall_->LogItem(old, UserActivityLog_ItemEvent_ItemEventType_kItemMouseOut);
      VsLayoutLayer* layer = old->layout_layer();
      // Only a layout still in the hover state is put back, so a cell that has since moved to
      // another state keeps it.
      if (old != wall_->selected_cell() && layer != nullptr &&
          layer->display_state() == WallCell::kStateThumbnailHover) {
        old->SetState(WallCell::kStateThumbnail);
      }
    }
    hoveredCell_ = hit;
    if (hit != nullptr) {
      wall_->MarkActive(hit);
      UpdateCursor(hit, background, true);
      wall_->LogItem(hit, UserActivityLog_ItemEvent_ItemEventType_kItemMouseIn);
      VsLayoutLayer* layer = hit->layout_layer();
      // Hover starts only from a thumbnail that is already shown, so a placeholder does not skip
      // ahead.
      if (hit != wall_->selected_cell() && layer != nullptr &&
          layer->shown_display_state() == WallCell::kStateThumbnail) {
        hit->SetState(WallCell::kStateThumbnailHover);
      }
    }
  }
  if (hit == nullptr && !background) UpdateCursor(nullptr, false, true);
}

// UpdateHover calls into the remembered cell on the next change, so this must be called before a
// hovered cell is destroyed. The pointer is only compared, and no mouse-out is logged.
void WallInputHandler::ForgetCell(const WallCell* cell) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (hoveredCell_ == cell) hoveredCell_ = nullptr;
}

}  // namespace tesselo
