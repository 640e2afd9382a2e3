// Two progress bars drawn straight into the window from atlas parts: the busy
// bar, whose glow sweeps from end to end while the amount of work is open,
// and the small bar filled to a known fraction. Neither is a layer: each user
// holds one static instance and draws it.
#ifndef VISTRAMA_CORE_UI_PROGRESS_BARS_H_
#define VISTRAMA_CORE_UI_PROGRESS_BARS_H_

#include <limits>

#include "core/render/geometry.h"
#include "core/render/ui_part.h"

namespace tesselo {

class Window;

// Where the three pieces of a bar go in `rect` (units of the window's current
// matrix): every piece scaled by rect height / the right cap's height.
struct ThreePartLayout {
  // A right cap of no height gives a scale of 0 (nothing visible).
  ThreePartLayout(const TSRect& rect, const UIPart& left, const UIPart& right);

  float scale = 0.0f;
  float partHeight = 0.0f;
  float leftWidth = 0.0f;
  float rightWidth = 0.0f;
  TSRect left;
  TSRect mid;
  TSRect right;
};

// Main thread only, as all drawing.
struct ProgressBarParts {
  // A sweep start that makes the next DrawBusy begin a sweep.
  static constexpr double kNewSweep = std::numeric_limits<double>::quiet_NaN();

  // "progress.glow", "progress.left", "progress.mid", and the left cap
  // mirrored as the right one.
  ProgressBarParts();

  // Draws the bar at `opacity`, then its glow. `sweep_start` holds the frame
  // time at which the current sweep began and is reset when a sweep ends
  // (null: every call starts a sweep; kNewSweep: the next call does). The
  // window's alpha is left at the glow's.
  void DrawBusy(Window* window, const TSRect& rect, double* sweep_start, float opacity) const;

  UIPart glow;
  UIPart left;
  UIPart mid;
  UIPart right;
  float glowWidth = 60.0f;
  // Share of the sweep spent fading the glow in, and again fading it out.
  float glowFade = 0.3f;
  float sweepPeriod = 2.0f;
};

struct MiniProgressBarParts {
  // "pb.mini.l", "pb.mini.m", "pb.mini.r" and their ".on" forms.
  MiniProgressBarParts();

  // The empty bar, then the lit part over rect width x `progress` when that
  // is wider than both caps.
  void Draw(Window* window, const TSRect& rect, float opacity) const;

  // 0 to 1; set by the user before each draw.
  float progress = 0.0f;
  UIPart left;
  UIPart mid;
  UIPart right;
  UIPart leftOn;
  UIPart midOn;
  UIPart rightOn;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_PROGRESS_BARS_H_
