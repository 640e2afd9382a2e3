/*
 * Walks the text once with a pen, drawing each character through the font or, without a colour,
 * only adding its advance, and reports the widest line and the total height.
 */
#include "core/render/wrapped_text.h"

#include <algorithm>

#include "core/render/ft_font.h"

namespace tesselo {

TSSize DrawWrappedText(FtFont* font, const char16* begin, const char16* end, Bitmap* target,
                       const TSRect& rect, const float* colour, int flags) {
  if (!font || begin >= end) return TSSize{};
  const float spacing = font->GetLineSpacing();
  TSPoint pen{rect.origin.x, rect.origin.y + font->GetAscender()};
  float widest = 0;
  int lines = 1;
  for (const char16* p = begin; p < end; ++p) {
    if (*p == u'\n') {
      widest = std::max(widest, pen.x - rect.origin.x);
      pen.x = rect.origin.x;
      pen.y += spacing;
      ++lines;
      continue;
    }
    const char16 next = p + 1 < end ? p[1] : 0;
    if (colour) {
      font->RenderChar(*p, next, target, rect, &pen, colour);
    } else {
      pen.x += font->GetAdvance(*p, next);
    }
  }
  // The last line ends without a line feed, so its width is taken here.
  widest = std::max(widest, pen.x - rect.origin.x);
  return TSSize{widest, lines * spacing};
}

}  // namespace tesselo
