#ifndef VISTRAMA_CORE_RENDER_QUAD_H_
#define VISTRAMA_CORE_RENDER_QUAD_H_

#include "core/render/geometry.h"

namespace tesselo {

// The four 3D corners of a rectangle in drawing order: (x1, y2), (x2, y2),
// (x2, y1), (x1, y1); z is 0 for flat rectangles. Units are those of the
// matrix it is drawn with.
struct Quad {
  struct Vertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
  };
  Vertex v[4];

  static Quad FromCorners(float x1, float y1, float x2, float y2);
  static Quad FromRect(const TSRect& r);
};

// Texture coordinates of the four Quad corners, in the same corner order.
struct TexQuad {
  struct Coord {
    float u = 0.0f;
    float v = 0.0f;
  };
  Coord c[4];

  // Corners (left, bottom), (right, bottom), (right, top), (left, top).
  void Set(float left, float top, float right, float bottom);
  // Mirror left to right: corners 0<->1 and 2<->3.
  void FlipHorizontal();
  // Mirror top to bottom: corners 0<->3 and 1<->2.
  void FlipVertical();
  // u and v exchanged in each corner, for parts stored transposed in an atlas.
  void SwapAxes();

  // True when no coordinate compares less or greater (so NaN coordinates
  // count as equal).
  static bool Equals(const TexQuad& a, const TexQuad& b);
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_QUAD_H_
