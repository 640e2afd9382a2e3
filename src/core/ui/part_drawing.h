// Drawing an interface part stretched over a rectangle, the step every
// widget of the toolkit repeats.
#ifndef VISTRAMA_CORE_UI_PART_DRAWING_H_
#define VISTRAMA_CORE_UI_PART_DRAWING_H_

#include "core/render/geometry.h"

namespace tesselo {

class Window;
struct UIPart;

// The part's texels over `rect` (units of the window's current matrix),
// tinted by the current colour. Nothing for a part without a bitmap.
void DrawUIPartIn(Window* window, const TSRect& rect, const UIPart& part);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_PART_DRAWING_H_
