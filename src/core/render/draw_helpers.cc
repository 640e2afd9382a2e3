/*
 * Rounds and centres rectangles and forwards two simple drawing calls to a window. Nothing here
 * keeps state.
 */
#include "core/render/draw_helpers.h"

#include <cmath>
#include <limits>

#include "core/foundation/thread_check.h"
#include "core/render/bitmap.h"
#include "core/render/image_size.h"
#include "core/render/quad.h"
#include "core/render/ui_part.h"
#include "core/render/window.h"

namespace tesselo {

TSPoint RoundPoint(const TSPoint& point) {
  return TSPoint{std::round(point.x), std::round(point.y)};
}

TSRect RoundRect(const TSRect& rect) {
  // Origin and size are rounded separately, so the far edge may differ from its own rounding: x
  // 0.4 with width 1.4 becomes 0 and 1, though the edge at 1.8 would round to 2.
  return TSRect{RoundPoint(rect.origin), TSSize{std::round(rect.size.w), std::round(rect.size.h)}};
}

TSRect CenterFitRect(const TSRect& box, const TSSize& size) {
  TSSize fitted;
  if (size.w > 0.0f && size.h > 0.0f) {
    fitted = ScaleToFit(size, box.size, false, std::numeric_limits<float>::infinity());
  }
  // Half the spare room goes on either side: a fitted width of 60 in a box 100 wide at x 10 starts
  // at 30.
  return TSRect{TSPoint{box.origin.x + (box.size.w - fitted.w) / 2,
                        box.origin.y + (box.size.h - fitted.h) / 2},
                fitted};
}

void DrawBitmapAt(Window* window, const TSPoint& point, Bitmap* bitmap) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (window == nullptr || bitmap == nullptr) return;
  window->DrawBitmap(point, bitmap);
}

void DrawUIPartAt(Window* window, const TSPoint& point, const UIPart& part) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (window == nullptr || !part.bitmap) return;
  window->DrawBitmap(Quad::FromRect(TSRect{point, part.size}), part.bitmap.get(), part.tex);
}

}  // namespace tesselo
