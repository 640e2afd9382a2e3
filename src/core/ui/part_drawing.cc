#include "core/ui/part_drawing.h"

#include "core/render/quad.h"
#include "core/render/ui_part.h"
#include "core/render/window.h"

namespace tesselo {

void DrawUIPartIn(Window* window, const TSRect& rect, const UIPart& part) {
  if (window == nullptr || !part.bitmap) return;
  window->DrawBitmap(Quad::FromRect(rect), part.bitmap.get(), part.tex);
}

}  // namespace tesselo
