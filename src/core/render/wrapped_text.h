// The widget toolkit's wrapped-text drawing, as the widget fonts call it, and
// a prepared drawing request. The toolkit's own line breaking replaces the
// simple routine behind this header.
#ifndef VISTRAMA_CORE_RENDER_WRAPPED_TEXT_H_
#define VISTRAMA_CORE_RENDER_WRAPPED_TEXT_H_

#include <vector>

#include "core/foundation/string16.h"
#include "core/render/bitmap.h"
#include "core/render/geometry.h"

namespace tesselo {

class FtFont;

// Lays the UTF-16 text out line by line within rect (level-0 pixels of the
// target), the pen
// starting at (rect.x, rect.y + ascender), draws each character with
// FtFont::RenderChar (rect as clip) and returns the drawn size. A null colour
// only measures. For now lines break at line feeds only.
TSSize DrawWrappedText(FtFont* font, const char16* begin, const char16* end, Bitmap* target,
                       const TSRect& rect, const float* colour, int flags);

// One drawing to be done later under the process-wide font lock; the request
// keeps its target alive.
struct TextDrawRequest {
  FtFont* font = nullptr;
  string16 text;
  BitmapPtr target;
  TSRect rect;
  std::vector<float> colour;  // red, green, blue, alpha; empty for none
  int flags = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_WRAPPED_TEXT_H_
