// The wall's input: mouse drags of the background, the wheel's zoom and
// sideways steps, the keys, hover and the cursor.
#ifndef VISTRAMA_CORE_UI_SCREEN_WALL_INPUT_HANDLER_H_
#define VISTRAMA_CORE_UI_SCREEN_WALL_INPUT_HANDLER_H_

#include "core/foundation/thread_check.h"
#include "core/render/geometry.h"
#include "core/render/window_event.h"

namespace tesselo {

class Window;
class WallCell;
class WallLayer;

// Moves the wall's camera and asks the wall for selections; keeps the
// hovered cell (a raw pointer to a cell of the wall, which calls ForgetCell
// before the cell goes) and the cursor kind it last set.
//
// Geometry: drags and wheel deltas arrive in window pixels; the camera moves
// in wall units.
//
// Owned by the wall, which outlives it. Main thread only.
class WallInputHandler {
 public:
  // Cursor kinds.
  static constexpr int kCursorArrow = 0;
  static constexpr int kCursorHand = 2;
  static constexpr int kCursorOpenHand = 3;
  static constexpr int kCursorClosedHand = 4;

  explicit WallInputHandler(WallLayer* wall);

  // The wall's Layer handlers.
  bool OnMouseDown(const WindowEvent& event);
  void OnMouseDrag(const WindowEvent& event);
  void OnMouseUp(const WindowEvent& event);
  void OnMouseEnter();
  bool OnScrollWheel(const WindowEvent& event);
  bool OnKeyDown(const WindowEvent& event);
  // Moves the scroll target by `delta` wall units (with overshoot past the
  // ends), dropping the selection first.
  void ScrollBy(float delta);

  // The cell under the mouse (null: none); *background: the wall itself is.
  WallCell* HitTestCells(bool* background) const;
  // With `hit` (null: the handler hit-tests itself).
  void UpdateCursor(const WallCell* hit, bool background, bool have_hit);
  void UpdateCursor();
  // Tests the hover again when the mouse or the camera moved.
  void UpdateHover(Window* window);
  // The cell no longer counts as hovered.
  void ForgetCell(const WallCell* cell);
  void ForgetHover() {
    VISTRAMA_DCHECK_ON_MAIN_THREAD();
    hoveredCell_ = nullptr;
  }
  // Sideways wheel movement counts from 0 again.
  void ResetWheel() {
    VISTRAMA_DCHECK_ON_MAIN_THREAD();
    wheelSum_ = 0.0f;
  }

  WallCell* hovered_cell() const { return hoveredCell_; }
  bool dragging() const { return dragging_; }
  int cursor() const { return cursor_; }
  float wheel_sum() const { return wheelSum_; }

 private:
  void ZoomStep(float dy);
  void ClearSelection();

  WallLayer* wall_;
  WallCell* hoveredCell_ = nullptr;
  float dragStart_ = 0.0f;
  float wheelSum_ = 0.0f;
  bool dragging_ = false;
  int cursor_ = kCursorArrow;
  TSPoint lastMouse_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_WALL_INPUT_HANDLER_H_
