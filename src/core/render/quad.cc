/*
 * Builds rectangle corners and texture coordinates in one shared corner order, so that index i
 * means the same corner in a Quad and a TexQuad. The flips and the axis swap rearrange texture
 * coordinates only and leave the geometry alone; each undoes itself when applied twice.
 */
#include "core/render/quad.h"

#include <utility>

namespace tesselo {

Quad Quad::FromCorners(float x1, float y1, float x2, float y2) {
  Quad q;
  q.v[0] = {x1, y2, 0.0f};
  q.v[1] = {x2, y2, 0.0f};
  q.v[2] = {x2, y1, 0.0f};
  q.v[3] = {x1, y1, 0.0f};
  return q;
}

Quad Quad::FromRect(const TSRect& r) {
  return FromCorners(r.origin.x, r.origin.y, r.origin.x + r.size.w, r.origin.y + r.size.h);
}

void TexQuad::Set(float left, float top, float right, float bottom) {
  c[0] = {left, bottom};
  c[1] = {right, bottom};
  c[2] = {right, top};
  c[3] = {left, top};
}

void TexQuad::FlipHorizontal() {
  std::swap(c[0], c[1]);
  std::swap(c[2], c[3]);
}

void TexQuad::FlipVertical() {
  std::swap(c[0], c[3]);
  std::swap(c[1], c[2]);
}

// Swaps within each corner, not between corners: (8, 4) becomes (4, 8) at the same index.
void TexQuad::SwapAxes() {
  for (Coord& corner : c) std::swap(corner.u, corner.v);
}

bool TexQuad::Equals(const TexQuad& a, const TexQuad& b) {
  for (int i = 0; i < 4; ++i) {
    if (a.c[i].u < b.c[i].u || a.c[i].u > b.c[i].u) return false;
    if (a.c[i].v < b.c[i].v || a.c[i].v > b.c[i].v) return false;
  }
  return true;
}

}  // namespace tesselo
