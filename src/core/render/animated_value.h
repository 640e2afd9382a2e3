// Values that the interface animates: a move from where the value is to a
// new target over a duration, eased along half a cosine wave, read against
// the frame clock (Window::GetFrameTime), so every value read within one
// frame uses the same time and no read calls a clock.
//
// States: idle (duration 0: the value is `to`) and running (duration not 0).
// An animated SetTarget with a new value starts or redirects; a read after
// the duration has passed, or a caller setting duration to 0 (or -1), makes
// it idle again. Main thread only.
#ifndef VISTRAMA_CORE_RENDER_ANIMATED_VALUE_H_
#define VISTRAMA_CORE_RENDER_ANIMATED_VALUE_H_

#include <cmath>

#include "core/render/geometry.h"
#include "core/render/window.h"

namespace tesselo {

// The float nearest to pi.
inline constexpr float kPiFloat = 3.14159265358979f;

// A cosine good to about 1e-3 for easing curves: x + pi is reduced by whole
// turns (truncating its magnitude) into [0, 2pi), pi is taken off again with
// the sign of x + pi, and an even polynomial of degree 6 does the rest.
inline float FastCos(float x) {
  constexpr float kTwoPi = 2.0f * kPiFloat;
  const float shifted = x + kPiFloat;
  float reduced = std::fabs(shifted);
  reduced -= kTwoPi * std::trunc(reduced / kTwoPi);
  const float r = std::copysign(reduced - kPiFloat, shifted);
  const float r2 = r * r;
  return 1.0f + r2 * (-0.495348f + r2 * (0.0387826f + r2 * -0.000924588f));
}

// Linear interpolation per component; t is not clamped.
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
inline TSPoint Lerp(const TSPoint& a, const TSPoint& b, float t) {
  return TSPoint{Lerp(a.x, b.x, t), Lerp(a.y, b.y, t)};
}
inline TSSize Lerp(const TSSize& a, const TSSize& b, float t) {
  return TSSize{Lerp(a.w, b.w, t), Lerp(a.h, b.h, t)};
}
inline TSRect Lerp(const TSRect& a, const TSRect& b, float t) { return LerpRect(a, b, t); }
inline TSColor Lerp(const TSColor& a, const TSColor& b, float t) { return LerpColor(a, b, t); }

// T is float, TSPoint, TSSize, TSRect or TSColor. A plain record: callers
// read and write the fields, test `duration != 0` for a running animation
// and end one by setting `duration` to 0 (or -1) and showing `to`.
template <typename T>
struct AnimatedValue {
  T from{};
  T to{};
  // Frame-clock seconds at which the running animation started.
  double startTime = 0.0;
  // Seconds; 0 when idle; a negative value reads as ended.
  float duration = 0.0f;

  // The eased progress in [0, 1]: 0.5 - 0.5 cos(pi t) over the elapsed share
  // t of the duration; 1 when idle. A read at or after the end makes the
  // value idle.
  float GetProgress() {
    if (duration == 0.0f) return 1.0f;
    const double elapsed = Window::GetFrameTime() - startTime;
    if (duration > 0.0f && elapsed < duration) {
      double t = elapsed / duration;
      if (t < 0.0) t = 0.0;
      return 0.5f - 0.5f * FastCos(kPiFloat * static_cast<float>(t));
    }
    duration = 0.0f;
    return 1.0f;
  }

  // The value to show now: exactly `to` once idle.
  T GetCurrent() {
    if (duration == 0.0f) return to;
    const float progress = GetProgress();
    if (duration == 0.0f) return to;
    return Lerp(from, to, progress);
  }

  // Without `animate`, `to` becomes the value at once and `from` is left as
  // it was. With `animate`, the same target changes nothing (a running
  // animation goes on); another one starts from the value shown now, at the
  // current frame time, for `seconds` (0 jumps).
  void SetTarget(const T& value, bool animate, float seconds) {
    if (!animate) {
      to = value;
      duration = 0.0f;
      return;
    }
    if (value == to) return;
    from = GetCurrent();
    to = value;
    startTime = Window::GetFrameTime();
    duration = seconds;
  }

  bool IsRunning() const { return duration != 0.0f; }
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_ANIMATED_VALUE_H_
