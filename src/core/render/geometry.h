// Plain value types of 2D geometry. Window units unless a caller says
// otherwise; nothing forces a size to be positive.
#ifndef VISTRAMA_CORE_RENDER_GEOMETRY_H_
#define VISTRAMA_CORE_RENDER_GEOMETRY_H_

namespace vistrama {

struct TSPoint {
  float x = 0.0f;
  float y = 0.0f;
};

struct TSSize {
  float w = 0.0f;
  float h = 0.0f;
};

struct TSRect {
  TSPoint origin;
  TSSize size;
};

}  // namespace vistrama

#endif  // VISTRAMA_CORE_RENDER_GEOMETRY_H_
