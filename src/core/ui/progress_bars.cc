/*
 * Draws two kinds of progress bar from cap and middle parts, both placed by ThreePartLayout. The
 * busy bar derives its glow's place and strength from the frame time and a start time that the
 * caller keeps, so one set of parts can serve several bars. The small bar paints its unlit form
 * first and covers it with lit parts as far as the progress reaches.
 */
#include "core/ui/progress_bars.h"

#include <cmath>
#include <string>

#include "core/foundation/thread_check.h"
#include "core/render/window.h"
#include "core/ui/part_drawing.h"

namespace tesselo {

namespace {

// Works on a copy and flips only its texture coordinates, so the left cap's bitmap serves for both
// ends.
UIPart Mirrored(UIPart part) {
  part.tex.FlipHorizontal();
  return part;
}

// How far the glow starts before the bar's left end and ends past its right.
constexpr float kGlowOverhang = 20.0f;
constexpr float kGlowHeightScale = 1.5f;

void DrawThreeParts(Window* window, const ThreePartLayout& layout, const UIPart& left,
                    const UIPart& mid, const UIPart& right) {
  DrawUIPartIn(window, layout.left, left);
  DrawUIPartIn(window, layout.mid, mid);
  DrawUIPartIn(window, layout.right, right);
}

}  // namespace

ThreePartLayout::ThreePartLayout(const TSRect& rect, const UIPart& left_part,
                                 const UIPart& right_part) {
  const float x = rect.origin.x, y = rect.origin.y, w = rect.size.w, h = rect.size.h;
  // A right cap 10 wide and 40 high in a rect 20 high gives a scale of 0.5 and a cap width of 5.
  if (right_part.size.h > 0.0f) scale = h / right_part.size.h;
  partHeight = scale * left_part.size.h;
  leftWidth = scale * left_part.size.w;
  rightWidth = scale * right_part.size.w;
  left = TSRect{{x, y}, {leftWidth, partHeight}};
  mid = TSRect{{x + leftWidth, y}, {w - leftWidth - rightWidth, partHeight}};
  right = TSRect{{x + w - rightWidth, y}, {rightWidth, partHeight}};
}

ProgressBarParts::ProgressBarParts()
    : glow(std::string("progress.glow")),
      left(std::string("progress.left")),
      mid(std::string("progress.mid")),
      right(Mirrored(UIPart(std::string("progress.left")))) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

void ProgressBarParts::DrawBusy(Window* window, const TSRect& rect, double* sweep_start,
                                float opacity) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  window->SetAlpha(opacity);
  const ThreePartLayout layout(rect, left, right);
  DrawThreeParts(window, layout, left, mid, right);

  const double now = Window::GetFrameTime();
  double started = sweep_start != nullptr ? *sweep_start : now;
  // A period of 0 or less gives 1, which restarts the sweep on each call and leaves the glow at
  // its start with an alpha of 0.
  float t = sweepPeriod > 0.0f ? static_cast<float>((now - started) / sweepPeriod) : 1.0f;
  // A start in the future (a clock set back) begins a new sweep as well.
  if (!(t >= 0.0f && t < 1.0f)) {
    // The negated test is also true for NaN, which is how kNewSweep gets here.
    started = now;
    t = 0.0f;
  }
  if (sweep_start != nullptr) *sweep_start = started;

  float glow_alpha = opacity;
  // With a fade share of 0.3 the glow has half the opacity at t = 0.15 and at t = 0.85, and all of
  // it from 0.3 to 0.7.
  if (t < glowFade) {
    glow_alpha = opacity * t / glowFade;
  } else if (t > 1.0f - glowFade) {
    glow_alpha = opacity * (1.0f - t) / glowFade;
  }
  window->SetAlpha(glow_alpha);

  const float x = rect.origin.x, y = rect.origin.y, w = rect.size.w, h = rect.size.h;
  const float glow_height = layout.scale * glow.size.h * kGlowHeightScale;
  // For a bar at 0 that is 200 wide, the glow of 60 travels from -20 to 160, where its right end
  // is 20 past the bar; trunc keeps it on whole units.
  const float glow_x = std::trunc(t * (w + 2 * kGlowOverhang - glowWidth) + (x - kGlowOverhang));
  DrawUIPartIn(window, TSRect{{glow_x, y + (h - glow_height) * 0.5f}, {glowWidth, glow_height}},
               glow);
}

MiniProgressBarParts::MiniProgressBarParts()
    : left(std::string("pb.mini.l")),
      mid(std::string("pb.mini.m")),
      right(std::string("pb.mini.r")),
      leftOn(std::string("pb.mini.l.on")),
      midOn(std::string("pb.mini.m.on")),
      rightOn(std::string("pb.mini.r.on")) {}

void MiniProgressBarParts::Draw(Window* window, const TSRect& rect, float opacity) const {
  window->SetAlpha(opacity);
  const ThreePartLayout layout(rect, left, right);
  DrawThreeParts(window, layout, left, mid, right);

  const float fill = rect.size.w * progress;
  // Both lit caps are drawn at full width, so a shorter fill shows nothing. With caps of 5 and a
  // width of 100, progress 0.1 lights nothing and 0.5 gives a middle of 40.
  if (!(fill > layout.leftWidth + layout.rightWidth)) return;
  const float x = rect.origin.x, y = rect.origin.y;
  const float mid_width = fill - layout.leftWidth - layout.rightWidth;
  DrawUIPartIn(window, TSRect{{x, y}, {layout.leftWidth, layout.partHeight}}, leftOn);
  DrawUIPartIn(window, TSRect{{x + layout.leftWidth, y}, {mid_width, layout.partHeight}}, midOn);
  DrawUIPartIn(
      window, TSRect{{x + layout.leftWidth + mid_width, y}, {layout.rightWidth, layout.partHeight}},
      rightOn);
}

}  // namespace tesselo
