// Small placement and drawing helpers shared by the toolkit, the layouts and
// the main screen.
#ifndef VISTRAMA_CORE_RENDER_DRAW_HELPERS_H_
#define VISTRAMA_CORE_RENDER_DRAW_HELPERS_H_

#include "core/render/geometry.h"

namespace tesselo {

class Bitmap;
class Window;
struct UIPart;

// Every coordinate to the nearest whole number, halves away from zero, so
// art and text land on whole pixels.
TSPoint RoundPoint(const TSPoint& point);
TSRect RoundRect(const TSRect& rect);

// `size` scaled to fit `box` (up or down, keeping its shape) and centred in
// it. An empty size gives an empty rectangle at the box's centre.
TSRect CenterFitRect(const TSRect& box, const TSSize& size);

// The whole bitmap at its own pixel size with its top-left corner at
// `point`, in the units of the window's current matrix. Nothing for a null
// window or bitmap. Main thread.
void DrawBitmapAt(Window* window, const TSPoint& point, Bitmap* bitmap);

// The part's texels at the part's own size with its top-left corner at
// `point`. Nothing for a part without a bitmap. Main thread.
void DrawUIPartAt(Window* window, const TSPoint& point, const UIPart& part);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_DRAW_HELPERS_H_
