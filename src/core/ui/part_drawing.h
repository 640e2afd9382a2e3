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

// The mark of a picture that could not be shown: the part "icon.notfound"
// at half opacity, centred in `bounds` at its own size or at most half the
// bounds' (units of the window's current matrix). Main thread.
void DrawNotFoundMark(Window* window, const TSRect& bounds);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_PART_DRAWING_H_
