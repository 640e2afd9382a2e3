/*
 * Draws a part's bitmap stretched to a rectangle, and builds the mark for a missing picture on
 * that step.
 */
#include "core/ui/part_drawing.h"

#include <string>

#include "core/render/image_size.h"
#include "core/render/quad.h"
#include "core/render/ui_part.h"
#include "core/render/window.h"

namespace tesselo {

void DrawUIPartIn(Window* window, const TSRect& rect, const UIPart& part) {
  if (window == nullptr || !part.bitmap) return;
  window->DrawBitmap(Quad::FromRect(rect), part.bitmap.get(), part.tex);
}

void DrawNotFoundMark(Window* window, const TSRect& bounds) {
  if (window == nullptr) return;
  static const std::string kIconName = "icon.notfound";
  const UIPart icon(kIconName);
  if (!icon.bitmap) return;
  // Bounds of 100 by 60 give a limit of 50 by 30; a result of 30 by 30 is then inset by 35 and 15.
  const TSSize size =
      ScaleToFit(icon.size, TSSize{bounds.size.w * 0.5f, bounds.size.h * 0.5f}, false, 1.0f);
  const TSRect rect{{bounds.origin.x + (bounds.size.w - size.w) * 0.5f,
                     bounds.origin.y + (bounds.size.h - size.h) * 0.5f},
                    size};
  window->SetAlpha(0.5f);
  DrawUIPartIn(window, rect, icon);
}

}  // namespace tesselo
