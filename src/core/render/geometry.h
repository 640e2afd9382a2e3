#ifndef VISTRAMA_CORE_RENDER_GEOMETRY_H_
#define VISTRAMA_CORE_RENDER_GEOMETRY_H_

#include <utility>

#include "core/foundation/string16.h"

namespace tesselo {

// Plain value types of 2D geometry. Unless a caller says otherwise the units
// are window units; nothing forces a size to be positive.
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

// Channels in 0..1, not premultiplied.
struct TSColor {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
};

inline bool operator==(const TSPoint& a, const TSPoint& b) { return a.x == b.x && a.y == b.y; }
inline bool operator==(const TSSize& a, const TSSize& b) { return a.w == b.w && a.h == b.h; }
inline bool operator==(const TSRect& a, const TSRect& b) {
  return a.origin == b.origin && a.size == b.size;
}
inline bool operator==(const TSColor& a, const TSColor& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// The overlap of a and b. Rectangles that only touch give a zero width or
// height at the shared edge; disjoint ones give an all-zero rectangle.
TSRect IntersectRects(const TSRect& a, const TSRect& b);

// The bounding rectangle of a and b, or b unchanged when a is empty (width or
// height below FLT_EPSILON). b is not tested, so a bounding box is accumulated
// starting from an all-zero rectangle.
TSRect UnionRects(const TSRect& a, const TSRect& b);

// Field-wise a + (b - a) * t; t is not clamped.
TSRect LerpRect(const TSRect& a, const TSRect& b, float t);
TSColor LerpColor(const TSColor& a, const TSColor& b, float t);

// One per-frame step of a damped approach of *value towards target: the value
// moves by the damped amount, or by at least min_step, never past the target.
// False (and nothing changed) when the value already equals the target.
bool ApproachValue(float* value, float rate, float target, float min_step);

// One byte of colour text as a value in 0..1. With with_hash the text must be
// "#" and two hex digits; without it exactly two hex digits. Any other length
// (or a missing "#") gives 0; a unit that is not a hex digit counts 0.
float ParseHexByte(const string16& text, bool with_hash);

// {ParseHexByte(a, true), ParseHexByte(b, true)}.
std::pair<float, float> ParseHexBytePair(const string16& a, const string16& b);

// "#rrggbb" as an opaque colour; any other text, the empty one included, gives
// opaque white.
TSColor ParseColor(const string16& text);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_GEOMETRY_H_
