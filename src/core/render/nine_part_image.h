// Stretchable frames and bars: nine-part images (corners fixed, edges
// stretched in one direction, centre in both) and three-part images (two
// fixed caps and a stretched middle).
//
// Stand-in until interface images exist: the parts are cut from a
// WindowTexture instead of an atlas bitmap.
#ifndef VISTRAMA_CORE_RENDER_NINE_PART_IMAGE_H_
#define VISTRAMA_CORE_RENDER_NINE_PART_IMAGE_H_

#include "core/render/quad.h"
#include "core/render/window_texture.h"

namespace tesselo {

struct NinePartImage {
  // Piece indices.
  enum {
    kLeftEdge,
    kTopEdge,
    kRightEdge,
    kBottomEdge,
    kTopLeft,
    kTopRight,
    kBottomRight,
    kBottomLeft,
    kCentre,
  };

  NinePartImage() = default;
  // Cuts the rectangle (texture pixels) of texture at the insets; the texture
  // is not owned.
  NinePartImage(WindowTexture* texture, const TSRect& rect, float left, float top, float right,
                float bottom);

  WindowTexture* texture = nullptr;
  TexQuad pieces[9];
  bool hasCentre = false;
  float minWidth = 0.0f;
  float minHeight = 0.0f;
  // Left, top, right, bottom: in pixels both of the texture and of drawing.
  float insets[4] = {};
};

struct ThreePartImage {
  ThreePartImage() = default;
  // Cuts the rectangle (texture pixels) into caps of `cap` pixels along the
  // stretching axis; the texture is not owned.
  ThreePartImage(WindowTexture* texture, const TSRect& rect, bool vertical, float cap);

  WindowTexture* texture = nullptr;
  // Leading cap (top or left), middle, trailing cap.
  TexQuad pieces[3];
  float minWidth = 0.0f;
  float minHeight = 0.0f;
  float cap = 0.0f;
  bool vertical = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_NINE_PART_IMAGE_H_
