/*
 * Checks the corner order shared by position and texture quads, bottom-left, bottom-right,
 * top-right, top-left with y growing downwards, and the mirror and comparison operations on
 * texture coordinates.
 */
#include "core/render/quad.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tesselo {
namespace {

TEST(Quad, FromRectGivesCornersInDrawingOrder) {
  const Quad q = Quad::FromRect({{1, 2}, {10, 20}});
  const float expected[4][3] = {{1, 22, 0}, {11, 22, 0}, {11, 2, 0}, {1, 2, 0}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expected[i][0], q.v[i].x);
    EXPECT_EQ(expected[i][1], q.v[i].y);
    EXPECT_EQ(expected[i][2], q.v[i].z);
  }
}

// Takes u and v for each corner in drawing order. The list is read without a length check, so it
// must hold all eight values.
TexQuad Make(std::initializer_list<float> uv) {
  TexQuad t;
  auto it = uv.begin();
  for (auto& c : t.c) {
    c.u = *it++;
    c.v = *it++;
  }
  return t;
}

TEST(TexQuad, SetAndFlips) {
  TexQuad t;
  t.Set(0.1f, 0.2f, 0.3f, 0.4f);  // left, top, right, bottom
  EXPECT_TRUE(TexQuad::Equals(Make({0.1f, 0.4f, 0.3f, 0.4f, 0.3f, 0.2f, 0.1f, 0.2f}), t));

  TexQuad h = t;
  h.FlipHorizontal();
  EXPECT_TRUE(TexQuad::Equals(Make({0.3f, 0.4f, 0.1f, 0.4f, 0.1f, 0.2f, 0.3f, 0.2f}), h));

  TexQuad v = t;
  v.FlipVertical();
  EXPECT_TRUE(TexQuad::Equals(Make({0.1f, 0.2f, 0.3f, 0.2f, 0.3f, 0.4f, 0.1f, 0.4f}), v));

  TexQuad s = t;
  // Exchanges u and v within each corner, so (0.1, 0.4) becomes (0.4, 0.1); the corners keep their
  // places.
  s.SwapAxes();
  EXPECT_TRUE(TexQuad::Equals(Make({0.4f, 0.1f, 0.4f, 0.3f, 0.2f, 0.3f, 0.2f, 0.1f}), s));

  // Each mirror undoes itself.
  h.FlipHorizontal();
  v.FlipVertical();
  s.SwapAxes();
  EXPECT_TRUE(TexQuad::Equals(t, h));
  EXPECT_TRUE(TexQuad::Equals(t, v));
  EXPECT_TRUE(TexQuad::Equals(t, s));
}

TEST(TexQuad, EqualsComparesEveryCoordinate) {
  const TexQuad base = Make({0, 0, 1, 0, 1, 1, 0, 1});
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    TexQuad other = base;
    // Even k picks u and odd k picks v of corner k / 2, so k = 5 changes v of corner 2. Comparing
    // in both orders covers the "less" and the "greater" test.
    float& f = (k % 2 == 0) ? other.c[k / 2].u : other.c[k / 2].v;
    f += 0.5f;
    EXPECT_FALSE(TexQuad::Equals(base, other));
    EXPECT_FALSE(TexQuad::Equals(other, base));
  }
  // Only "less" and "greater" count as different, so NaN matches anything.
  TexQuad nan = base;
  nan.c[2].u = std::nanf("");
  EXPECT_TRUE(TexQuad::Equals(base, nan));
}

}  // namespace
}  // namespace tesselo
