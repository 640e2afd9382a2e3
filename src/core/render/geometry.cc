/*
 * Does the arithmetic for rectangles, colours and eased values, and reads colours from hex text.
 * The functions keep no state and can be called in any order. The text parsers check the length
 * first and then share one two-digit reader.
 */
#include "core/render/geometry.h"

#include <algorithm>
#include <cfloat>

namespace tesselo {

TSRect IntersectRects(const TSRect& a, const TSRect& b) {
  TSRect r;
  r.origin.x = std::max(a.origin.x, b.origin.x);
  r.origin.y = std::max(a.origin.y, b.origin.y);
  r.size.w = std::min(a.origin.x + a.size.w, b.origin.x + b.size.w) - r.origin.x;
  r.size.h = std::min(a.origin.y + a.size.h, b.origin.y + b.size.h) - r.origin.y;
  // A zero width or height passes, which keeps the position of a shared edge; one negative side is
  // enough to give the zero rectangle.
  if (r.size.w >= 0.0f && r.size.h >= 0.0f) return r;
  return TSRect{};
}

TSRect UnionRects(const TSRect& a, const TSRect& b) {
  // Written as a negated >= so that a NaN size also counts as empty.
  if (!(a.size.w >= FLT_EPSILON && a.size.h >= FLT_EPSILON)) return b;
  const float left = std::min(a.origin.x, b.origin.x);
  const float top = std::min(a.origin.y, b.origin.y);
  const float right = std::max(a.origin.x + a.size.w, b.origin.x + b.size.w);
  const float bottom = std::max(a.origin.y + a.size.h, b.origin.y + b.size.h);
  return TSRect{{left, top}, {right - left, bottom - top}};
}

TSRect LerpRect(const TSRect& a, const TSRect& b, float t) {
  return TSRect{
      {a.origin.x + (b.origin.x - a.origin.x) * t, a.origin.y + (b.origin.y - a.origin.y) * t},
      {a.size.w + (b.size.w - a.size.w) * t, a.size.h + (b.size.h - a.size.h) * t}};
}

TSColor LerpColor(const TSColor& a, const TSColor& b, float t) {
  return TSColor{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                 a.a + (b.a - a.a) * t};
}

// With rate 0.1, target 10 and min_step 0.5, a value of 0 moves to 1. From 8 the damped step is
// only 0.2, so it goes to 8.5, and from 9.8 the minimum step is capped at 10. The cap is what lets
// the value reach the target exactly.
bool ApproachValue(float* value, float rate, float target, float min_step) {
  const float v = *value;
  if (v == target) return false;
  const float next = (1.0f - rate) * v + rate * target;
  if (v < target) {
    *value = (next - v >= min_step) ? next : std::min(v + min_step, target);
  } else {
    *value = (v - next >= min_step) ? next : std::max(v - min_step, target);
  }
  return true;
}

namespace {

int HexDigit(tesselo::char16 unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
  if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
  return 0;
}

// 1/255 as the colour code has always written it.
constexpr float kByteScale = 0.003921569f;

// Reads text[at] and text[at + 1] without a check, so callers test the length first. "80" is 128,
// about 0.502.
float HexByteAt(const string16& text, size_t at) {
  return static_cast<float>(16 * HexDigit(text[at]) + HexDigit(text[at + 1])) * kByteScale;
}

}  // namespace

float ParseHexByte(const string16& text, bool with_hash) {
  if (with_hash) {
    if (text.size() != 3 || text[0] != u'#') return 0.0f;
    return HexByteAt(text, 1);
  }
  if (text.size() != 2) return 0.0f;
  return HexByteAt(text, 0);
}

std::pair<float, float> ParseHexBytePair(const string16& a, const string16& b) {
  return {ParseHexByte(a, true), ParseHexByte(b, true)};
}

TSColor ParseColor(const string16& text) {
  if (text.size() != 7 || text[0] != u'#') return TSColor{1.0f, 1.0f, 1.0f, 1.0f};
  // "#ff8000" reads pairs at 1, 3 and 5: about 1, 0.502 and 0.
  return TSColor{HexByteAt(text, 1), HexByteAt(text, 3), HexByteAt(text, 5), 1.0f};
}

}  // namespace tesselo
