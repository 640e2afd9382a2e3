// The camera eases towards its targets each frame (zoom in log space, scroll,
// nudge and tilt linearly); the wall asks for a redraw only while the sum of
// the remaining motion exceeds 0.001, so an idle wall costs no frames.
//
// Invariants: the zoom target lies in [kMinZoom, 6 x base zoom] after
// ClampZoom; the tilt stays within the maximum tilt (at most 180 degrees);
// values stay finite whatever the settings say.
#include "core/ui/screen/wall_camera.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/foundation/thread_check.h"

namespace tesselo {

namespace {

constexpr float kMinApproachStep = 0.0001f;
// The maximum tilt is set in degrees while tilt_ is in radians; Animate converts with this.
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
// Tilt per wall unit the camera still has to travel.
constexpr float kTiltPerUnit = 0.0008726647f;

}  // namespace

WallCamera::WallCamera() { VISTRAMA_DCHECK_ON_MAIN_THREAD(); }

void WallCamera::set_max_tilt(float degrees) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  maxTilt_ = degrees;
}

void WallCamera::set_viscosity(float viscosity) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  viscosity_ = viscosity;
}

void WallCamera::set_zoom_enabled(bool enabled) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  zoomEnabled_ = enabled;
}

void WallCamera::SetWallExtent(float origin, float width) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  wallOrigin_ = origin;
  wallWidth_ = width;
}

void WallCamera::SetView(float pixels_per_unit, float view_width) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  pixelsPerUnit_ = pixels_per_unit;
  viewWidth_ = view_width;
}

void WallCamera::set_window_size(const TSSize& size) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  windowSize_ = size;
}

// The limits come from the laid-out width, the wall and half the window. With window 1000, view
// 800, origin 0 and wall 3000, left is -100 and right 3100; x = -116 is 16 too far, so it gives
// -108 with overshoot (16 to the power 0.75 is 8) and -100 without.
float WallCamera::RubberBand(bool overshoot, float x) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const float half = 0.5f * windowSize_.w;
  const float left = 0.5f * viewWidth_ + wallOrigin_ - half;
  // The minimum of 1 keeps right beyond left when the wall is much narrower than the view.
  const float span = std::max(1.0f, wallWidth_ - viewWidth_ + 2.0f * half);
  const float right = left + span;
  if (x < left) return overshoot ? left - std::pow(left - x, 0.75f) : left;
  if (x > right) return overshoot ? right + std::pow(x - right, 0.75f) : right;
  return x;
}

bool WallCamera::SetBaseZoom(float base_zoom) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A NaN fails this comparison as well, so the old base zoom stays. Neither the zoom nor its
  // target is clamped here; the new maximum counts from the next ClampZoom.
  const bool changed = std::fabs(base_zoom - baseZoom_) > 0.00001f;
  if (changed) baseZoom_ = base_zoom;
  maxZoom_ = 6.0f * baseZoom_;
  return changed;
}

float WallCamera::ClampZoom(float z, const TSRect* selected_frame) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (selected_frame != nullptr && freeArea_.size.w >= FLT_EPSILON &&
      freeArea_.size.h >= FLT_EPSILON) {
    // The tighter dimension decides, plus a margin of 0.05. A frame of 800 x 300 in a free area of
    // 1000 x 600 gives max(0.5, 0.8) + 0.05 = 0.85. An empty area is skipped above, as it would
    // divide by zero.
    const float fit = std::max(selected_frame->size.h / freeArea_.size.h,
                               selected_frame->size.w / freeArea_.size.w) +
                      0.05f;
    if (std::isfinite(fit)) z = std::max(z, fit);
  }
  if (!std::isfinite(z)) z = baseZoom_;
  // The lower bound is applied last, so kMinZoom wins even if the maximum zoom is smaller.
  return std::max(kMinZoom, std::min(z, maxZoom_));
}

void WallCamera::SetScrollY(float y) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  scroll_.y = scrollTarget_.y = y;
}

void WallCamera::AimAtCell(float cell_x, const TSRect& frame, float centre_y,
                           const TSRect& free_area) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  scrollTarget_.x = cell_x;
  const float fx = frame.origin.x - scrollTarget_.x;
  const float fy = frame.origin.y - centre_y;
  // Must be stored before ClampZoom, which reads freeArea_ to fit the frame.
  freeArea_ = free_area;
  zoomTarget_ = ClampZoom(zoomTarget_, &frame);
  // Takes the fit margin off again, giving wall units per free-area pixel: a zoom target of 0.85
  // makes k 0.8, so 1000 pixels cover 800 units.
  const float k = zoomTarget_ - 0.05f;

  const float top = k * freeArea_.origin.y;
  float dy = 0.0f;
  if (fy < top) {
    dy = fy - top;
  } else {
    const float bottom = top + k * freeArea_.size.h;
    // Scrolls down just enough to bring the bottom edge in. If the area ends at 240 and the frame
    // spans 100 to 300, dy is 60; a frame already inside gives 0.
    dy = std::max(0.0f, fy + frame.size.h - bottom);
  }
  scrollTarget_.y = dy + centre_y;

  const float left = k * freeArea_.origin.x;
  if (fx < left) {
    // The nudge has the opposite sign to dy because ApplyTransform adds the nudge and subtracts
    // the scroll.
    nudgeTarget_ = left - fx;
  } else {
    const float right = left + k * freeArea_.size.w;
    nudgeTarget_ = fx + frame.size.w > right ? right - (fx + frame.size.w) : 0.0f;
  }
}

void WallCamera::JumpToTargets() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  tilt_ = 0.0f;
  scroll_ = scrollTarget_;
  nudge_ = nudgeTarget_;
  zoom_ = zoomTarget_;
}

void WallCamera::Reset(float slide_in) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Must be zero before RubberBand reads it, so that the left end is the wall's origin less half
  // the window.
  viewWidth_ = 0.0f;
  tilt_ = 0.0f;
  scroll_.x = RubberBand(false, 0.0f);
  scroll_.y = 0.0f;
  scrollTarget_.y = 0.0f;
  slideIn_ = slide_in;
  scrollTarget_.x = scroll_.x + slideIn_;
  zoom_ = zoomTarget_ = baseZoom_;
  nudge_ = nudgeTarget_ = 0.0f;
}

void WallCamera::ArriveAtTarget() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  scroll_ = scrollTarget_;
  scroll_.x -= slideIn_;
}

void WallCamera::Animate(float dt) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const float a = std::min(1.0f, 2.0f * dt);
  const float b = std::min(1.0f, 2.5f * dt);
  const float c = std::min(1.0f, 1.5f * dt);

  // Logarithms need positive values; otherwise the zoom goes straight to its target.
  if (zoom_ > 0.0f && zoomTarget_ > 0.0f) {
    float log_zoom = std::log(zoom_);
    ApproachValue(&log_zoom, a, std::log(zoomTarget_), kMinApproachStep);
    zoom_ = std::exp(log_zoom);
  } else {
    zoom_ = zoomTarget_;
  }
  ApproachValue(&scroll_.x, c, scrollTarget_.x, kMinApproachStep);
  ApproachValue(&scroll_.y, b, scrollTarget_.y, kMinApproachStep);
  ApproachValue(&nudge_, c, nudgeTarget_, kMinApproachStep);

  // The absolute value keeps -limit at or below limit, as std::clamp requires, even for a negative
  // setting.
  const float limit = std::min(std::fabs(maxTilt_), 180.0f) * kDegreesToRadians;
  // The lean follows the travel left after this frame's scroll step, so it fades as the camera
  // arrives. At the default 45 degrees the limit is reached at 900 units.
  const float tilt_target = std::clamp((scrollTarget_.x - scroll_.x) * kTiltPerUnit, -limit, limit);
  ApproachValue(&tilt_, c, tilt_target, kMinApproachStep);
}

bool WallCamera::MeasureMotion() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The tilt has no stored target, so its own size counts as motion and the camera rests only once
  // it is upright.
  const float motion = 2.0f * std::fabs(tilt_) + std::fabs(scrollTarget_.x - scroll_.x) +
                       std::fabs(scrollTarget_.y - scroll_.y) + std::fabs(nudgeTarget_ - nudge_) +
                       std::fabs(zoom_ - zoomTarget_);
  moving_ = motion > 0.001f;
  return moving_;
}

void WallCamera::ApplyTransform(Transform3D& m) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  m.Rotate(tilt_, 0.0f, 1.0f, 0.0f);
  if (pixelsPerUnit_ > 0.0f) m.Scale(1.0f / pixelsPerUnit_, 1.0f / pixelsPerUnit_, 1.0f);
  m.Translate(nudge_ - scroll_.x, -scroll_.y, -zoom_);
}

}  // namespace tesselo
