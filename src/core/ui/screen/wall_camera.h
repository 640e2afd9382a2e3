// The wall's camera: where it looks along the wall, how far back it stands,
// how it leans while it travels, and how each of these eases towards its
// target frame by frame.
#ifndef VISTRAMA_CORE_UI_SCREEN_WALL_CAMERA_H_
#define VISTRAMA_CORE_UI_SCREEN_WALL_CAMERA_H_

#include "core/foundation/thread_check.h"
#include "core/render/geometry.h"
#include "core/render/transform3d.h"

namespace tesselo {

// Geometry: wall units (see WallLayer). The scroll is the wall point at the
// window's centre; the zoom is the camera's distance; the nudge shifts the
// view sideways so that the selected cell clears the HUD; the tilt is in
// radians about the vertical axis. The window and free-area sizes are window
// pixels.
//
// Owned by the wall, which gives it the grid's extent and the window after
// each layout. Main thread only.
class WallCamera {
 public:
  static constexpr float kMinZoom = 0.2f;
  static constexpr float kDefaultTilt = 45.0f;

  WallCamera();

  // ---- Settings (a channel layout's or the preferences') ----
  float max_tilt() const { return maxTilt_; }
  // Degrees; the tilt is kept within +-min(|degrees|, 180).
  void set_max_tilt(float degrees);
  float viscosity() const { return viscosity_; }
  void set_viscosity(float viscosity);
  bool zoom_enabled() const { return zoomEnabled_; }
  void set_zoom_enabled(bool enabled);

  // ---- What the camera looks at ----
  // The grid's left end and width along x, wall units.
  void SetWallExtent(float origin, float width);
  float wall_origin() const { return wallOrigin_; }
  float wall_width() const { return wallWidth_; }
  // The device pixels per window pixel and the width the wall is laid out
  // for (0 before the first layout of a wall).
  void SetView(float pixels_per_unit, float view_width);
  // The window's pixel size at the last layout.
  void set_window_size(const TSSize& size);
  const TSSize& window_size() const { return windowSize_; }

  // Keeps a camera x within the wall's ends; past them, with overshoot, by
  // the 0.75 power of the excess.
  float RubberBand(bool overshoot, float x) const;
  // The distance for the rows: 6 times it is the maximum zoom. False when it
  // was already the base zoom.
  bool SetBaseZoom(float base_zoom);
  // Raises z to the distance at which `selected_frame` (null: none) fits the
  // free area, then keeps it within [kMinZoom, maximum zoom].
  float ClampZoom(float z, const TSRect* selected_frame) const;

  // ---- Targets ----
  // The camera and its target at the height `y` at once.
  void SetScrollY(float y);
  // The camera's targets for the selected cell's frame centred at `cell_x`,
  // on a wall whose rows are centred at `centre_y`, within `free_area`
  // (window pixels, origin at the window's centre).
  void AimAtCell(float cell_x, const TSRect& frame, float centre_y, const TSRect& free_area);
  // Every value at its target at once, the camera upright.
  void JumpToTargets();
  // A fresh start for a new wall: at the wall's left end, upright, at the
  // base zoom, its target `slide_in` units to the right.
  void Reset(float slide_in);
  // After the layout that follows a Reset: the camera at its target less the
  // slide-in.
  void ArriveAtTarget();
  // The slide-in is spent once a layout has run.
  void EndSlideIn() {
    VISTRAMA_DCHECK_ON_MAIN_THREAD();
    slideIn_ = 0.0f;
  }

  // ---- Animation ----
  // Moves each value towards its target for a frame of `dt` seconds: zoom
  // in log space, scroll, nudge and tilt linearly.
  void Animate(float dt);
  // Whether the remaining motion exceeds 0.001; remembered as moving().
  bool MeasureMotion();
  // The last measured motion (true before any).
  bool moving() const { return moving_; }
  // Tilt, wall units to camera units, then the camera position.
  void ApplyTransform(Transform3D& m) const;

  float zoom() const { return zoom_; }
  // Moves the camera to the distance at once (the target follows).
  void set_zoom(float zoom) {
    VISTRAMA_DCHECK_ON_MAIN_THREAD();
    zoom_ = zoomTarget_ = zoom;
  }
  float zoom_target() const { return zoomTarget_; }
  void set_zoom_target(float zoom) {
    VISTRAMA_DCHECK_ON_MAIN_THREAD();
    zoomTarget_ = zoom;
  }
  float base_zoom() const { return baseZoom_; }
  float max_zoom() const { return maxZoom_; }
  float tilt() const { return tilt_; }
  TSPoint scroll() const { return scroll_; }
  TSPoint scroll_target() const { return scrollTarget_; }
  void set_scroll_target(const TSPoint& target) {
    VISTRAMA_DCHECK_ON_MAIN_THREAD();
    scrollTarget_ = target;
  }
  void set_scroll_target_x(float x) {
    VISTRAMA_DCHECK_ON_MAIN_THREAD();
    scrollTarget_.x = x;
  }
  void set_scroll_target_y(float y) {
    VISTRAMA_DCHECK_ON_MAIN_THREAD();
    scrollTarget_.y = y;
  }
  float nudge() const { return nudge_; }
  float nudge_target() const { return nudgeTarget_; }
  float pixels_per_unit() const { return pixelsPerUnit_; }
  float view_width() const { return viewWidth_; }
  // The HUD's free area at the last aim at a cell.
  const TSRect& free_area() const { return freeArea_; }

 private:
  float viscosity_ = 1.0f;
  float maxTilt_ = kDefaultTilt;
  bool zoomEnabled_ = true;

  float wallOrigin_ = 0.0f;
  float wallWidth_ = 0.0f;
  float pixelsPerUnit_ = 0.0f;
  float viewWidth_ = 0.0f;
  TSSize windowSize_;
  TSRect freeArea_;
  float baseZoom_ = 1.0f;
  float maxZoom_ = 1.0f;

  float tilt_ = 0.0f;
  TSPoint scroll_;
  TSPoint scrollTarget_;
  float zoom_ = 1.0f;
  float zoomTarget_ = 1.0f;
  float nudge_ = 0.0f;
  float nudgeTarget_ = 0.0f;
  // How far a new wall slides in; applied by the layout that follows a
  // reset, which would otherwise jump the camera to its target.
  float slideIn_ = 0.0f;
  bool moving_ = true;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_WALL_CAMERA_H_
