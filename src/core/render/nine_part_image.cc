/*
 * Turns one rectangle of a texture into the texture coordinates of the parts it is drawn with.
 * Each constructor derives its cut lines from the rectangle and the insets or cap, builds the
 * pieces through Piece and works out the smallest size at which the fixed parts still fit. Nothing
 * is drawn here, and the texture pointer is only stored.
 */
#include "core/render/nine_part_image.h"

namespace tesselo {

namespace {

TexQuad Piece(float left, float top, float right, float bottom) {
  TexQuad q;
  q.Set(left, top, right, bottom);
  return q;
}

}  // namespace

NinePartImage::NinePartImage(WindowTexture* texture, const TSRect& rect, float left, float top,
                             float right, float bottom)
    : texture(texture),
      minWidth(left + right),
      minHeight(top + bottom),
      insets{left, top, right, bottom} {
  const float x0 = rect.origin.x;
  const float y0 = rect.origin.y;
  const float x3 = x0 + rect.size.w;
  const float y3 = y0 + rect.size.h;
  // The right and bottom cuts are measured back from the far sides: x0 = 10, width 20, left 4 and
  // right 6 give cuts at 10, 14, 24 and 30, and a minWidth of 10.
  const float x1 = x0 + left;
  const float x2 = x3 - right;
  const float y1 = y0 + top;
  const float y2 = y3 - bottom;
  pieces[kLeftEdge] = Piece(x0, y1, x1, y2);
  pieces[kTopEdge] = Piece(x1, y0, x2, y1);
  pieces[kRightEdge] = Piece(x2, y1, x3, y2);
  pieces[kBottomEdge] = Piece(x1, y2, x2, y3);
  pieces[kTopLeft] = Piece(x0, y0, x1, y1);
  pieces[kTopRight] = Piece(x2, y0, x3, y1);
  pieces[kBottomRight] = Piece(x2, y2, x3, y3);
  pieces[kBottomLeft] = Piece(x0, y2, x1, y3);
  pieces[kCentre] = Piece(x1, y1, x2, y2);
  // Insets that use up the width or height leave no centre: width 10 with insets 4 and 6 gives x1
  // == x2.
  hasCentre = x2 > x1 && y2 > y1;
}

ThreePartImage::ThreePartImage(WindowTexture* texture, const TSRect& rect, bool vertical, float cap)
    : texture(texture), cap(cap), vertical(vertical) {
  const float x0 = rect.origin.x;
  const float y0 = rect.origin.y;
  const float x3 = x0 + rect.size.w;
  const float y3 = y0 + rect.size.h;
  // Only the stretching axis is cut, so the other minimum is the full side. A vertical strip 32
  // high with cap 5 is cut at 5 and 27, and minHeight is 10.
  if (vertical) {
    pieces[0] = Piece(x0, y0, x3, y0 + cap);
    pieces[1] = Piece(x0, y0 + cap, x3, y3 - cap);
    pieces[2] = Piece(x0, y3 - cap, x3, y3);
    minWidth = rect.size.w;
    minHeight = 2 * cap;
  } else {
    pieces[0] = Piece(x0, y0, x0 + cap, y3);
    pieces[1] = Piece(x0 + cap, y0, x3 - cap, y3);
    pieces[2] = Piece(x3 - cap, y0, x3, y3);
    minWidth = 2 * cap;
    minHeight = rect.size.h;
  }
}

}  // namespace tesselo
