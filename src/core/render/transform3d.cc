/*
 * Builds, combines and inverts 4x4 float matrices and maps points through them in both directions.
 * Points are row vectors, so each in-place operation multiplies on the left and the one called
 * last acts first on a point. The two builders at the end start from Identity and rely on that
 * order. ProjectPoint divides by depth while UnprojectToPlane divides by w, so the two do not undo
 * each other for an arbitrary matrix. Divisors are not checked for zero, so degenerate input can
 * surface as inf or NaN.
 */
#include "core/render/transform3d.h"

#include <algorithm>
#include <cmath>

namespace tesselo {

namespace {

constexpr Transform3D MakeIdentity() {
  // The braces zero all sixteen elements; plain default construction would leave those off the
  // diagonal unset.
  Transform3D t{};
  t.m11 = t.m22 = t.m33 = t.m44 = 1.0f;
  return t;
}

}  // namespace

const Transform3D Transform3D::Identity = MakeIdentity();
const Transform3D Transform3D::Zero{};

bool operator==(const Transform3D& a, const Transform3D& b) {
  // Float comparison per lane, so 0 == -0 and NaN differs from itself.
  const auto eq = (a.v1 == b.v1) & (a.v2 == b.v2) & (a.v3 == b.v3) & (a.v4 == b.v4);
  return eq[0] && eq[1] && eq[2] && eq[3];
}

// Row 4 of T x M is x, y, z times the first three rows plus the old row 4, so the offset is
// measured in the matrix's own axes: after Scale(2, 2, 2) on the identity, Translate(3, 0, 0) puts
// 6 in m41.
void Transform3D::Translate(float x, float y, float z) { v4 += x * v1 + y * v2 + z * v3; }

// Row 4 is left alone, so an earlier translation keeps its length.
void Transform3D::Scale(float x, float y, float z) {
  if (x != 1.0f) v1 *= x;
  if (y != 1.0f) v2 *= y;
  if (z != 1.0f) v3 *= z;
}

void Transform3D::Rotate(float angle, float x, float y, float z) {
  const float length = std::sqrt(x * x + y * y + z * z);
  if (length != 1.0f) {
    x /= length;
    y /= length;
    z /= length;
  }
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  Transform3D r = Identity;
  // The signs of the s terms suit row vectors: a quarter turn about (0, 0, 1) gives m12 = 1 and
  // m21 = -1, which takes (1, 0, 0) to (0, 1, 0).
  r.m11 = (1 - x * x) * c + x * x;
  r.m12 = x * y * (1 - c) + z * s;
  r.m13 = x * z * (1 - c) - y * s;
  r.m21 = x * y * (1 - c) - z * s;
  r.m22 = (1 - y * y) * c + y * y;
  r.m23 = y * z * (1 - c) + x * s;
  r.m31 = x * z * (1 - c) + y * s;
  r.m32 = y * z * (1 - c) - x * s;
  r.m33 = (1 - z * z) * c + z * z;
  *this = Multiply(r, *this);
}

Transform3D Transform3D::Transposed() const {
  Transform3D t;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) t.m[4 * j + i] = m[4 * i + j];
  }
  return t;
}

Transform3D Transform3D::Inverse() const {
  // Adjugate by 2x2 sub-determinants of the upper and lower row pairs, then
  // divided by the determinant; no singularity check (the caller gets inf/NaN).
  const float* a = m;
  // s0..s5 come from rows 1 and 2, c0..c5 from rows 3 and 4, both over the column pairs 12, 13,
  // 14, 23, 24, 34. The determinant pairs each s with the c of the two remaining columns, hence s0
  // with c5.
  const float s0 = a[0] * a[5] - a[4] * a[1];
  const float s1 = a[0] * a[6] - a[4] * a[2];
  const float s2 = a[0] * a[7] - a[4] * a[3];
  const float s3 = a[1] * a[6] - a[5] * a[2];
  const float s4 = a[1] * a[7] - a[5] * a[3];
  const float s5 = a[2] * a[7] - a[6] * a[3];
  const float c5 = a[10] * a[15] - a[14] * a[11];
  const float c4 = a[9] * a[15] - a[13] * a[11];
  const float c3 = a[9] * a[14] - a[13] * a[10];
  const float c2 = a[8] * a[15] - a[12] * a[11];
  const float c1 = a[8] * a[14] - a[12] * a[10];
  const float c0 = a[8] * a[13] - a[12] * a[9];
  const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;

  Transform3D r;
  float* b = r.m;
  b[0] = a[5] * c5 - a[6] * c4 + a[7] * c3;
  b[1] = -a[1] * c5 + a[2] * c4 - a[3] * c3;
  b[2] = a[13] * s5 - a[14] * s4 + a[15] * s3;
  b[3] = -a[9] * s5 + a[10] * s4 - a[11] * s3;
  b[4] = -a[4] * c5 + a[6] * c2 - a[7] * c1;
  b[5] = a[0] * c5 - a[2] * c2 + a[3] * c1;
  b[6] = -a[12] * s5 + a[14] * s2 - a[15] * s1;
  b[7] = a[8] * s5 - a[10] * s2 + a[11] * s1;
  b[8] = a[4] * c4 - a[5] * c2 + a[7] * c0;
  b[9] = -a[0] * c4 + a[1] * c2 - a[3] * c0;
  b[10] = a[12] * s4 - a[13] * s2 + a[15] * s0;
  b[11] = -a[8] * s4 + a[9] * s2 - a[11] * s0;
  b[12] = -a[4] * c3 + a[5] * c1 - a[6] * c0;
  b[13] = a[0] * c3 - a[1] * c1 + a[2] * c0;
  b[14] = -a[12] * s3 + a[13] * s1 - a[14] * s0;
  b[15] = a[8] * s3 - a[9] * s1 + a[10] * s0;

  const float inv = 1.0f / det;
  r.v1 *= inv;
  r.v2 *= inv;
  r.v3 *= inv;
  r.v4 *= inv;
  return r;
}

// Each result row is a mix of b's rows weighted by one row of a. The result is built in a separate
// r, so Rotate can pass *this and assign back to it.
Transform3D Transform3D::Multiply(const Transform3D& a, const Transform3D& b) {
  Transform3D r;
  r.v1 = a.m11 * b.v1 + a.m12 * b.v2 + a.m13 * b.v3 + a.m14 * b.v4;
  r.v2 = a.m21 * b.v1 + a.m22 * b.v2 + a.m23 * b.v3 + a.m24 * b.v4;
  r.v3 = a.m31 * b.v1 + a.m32 * b.v2 + a.m33 * b.v3 + a.m34 * b.v4;
  r.v4 = a.m41 * b.v1 + a.m42 * b.v2 + a.m43 * b.v3 + a.m44 * b.v4;
  return r;
}

Transform3D Transform3D::Frustum(float left, float right, float bottom, float top, float z_near,
                                 float z_far) {
  Transform3D r = Zero;
  r.m11 = 2 * z_near / (right - left);
  r.m22 = 2 * z_near / (top - bottom);
  r.m31 = (right + left) / (right - left);
  r.m32 = (top + bottom) / (top - bottom);
  r.m33 = (z_far + z_near) / (z_near - z_far);
  // With m34 = -1, w becomes -z. For z_near 1 and z_far 3, m33 is -2 and m43 is -3: z = -1 maps to
  // depth -1 and z = -3 to 3 / 3 = 1.
  r.m34 = -1.0f;
  r.m43 = -2 * z_far * z_near / (z_far - z_near);
  return r;
}

TSPoint Transform3D::UnprojectToPlane(const Transform3D& inverse, const TSPoint& p) {
  const Transform3D& i = inverse;
  // Solves for the z that makes the third output component zero; dividing by w afterwards leaves
  // that zero unchanged.
  float z = -(p.x * i.m13 + p.y * i.m23 + i.m43) / i.m33;
  // NaN passes through the clamp and makes the point non-finite, which hit
  // tests reject.
  z = std::clamp(z, 0.0f, 1.0f);
  const Float4 out = p.x * i.v1 + p.y * i.v2 + z * i.v3 + i.v4;
  if (out[3] == 1.0f) return TSPoint{out[0], out[1]};
  return TSPoint{out[0] / out[3], out[1] / out[3]};
}

// The fourth column of m is never read. A point whose depth comes out as 0 is divided by zero.
TSPoint Transform3D::ProjectPoint(const Transform3D& m, const float p[3]) {
  const float x = p[0] * m.m11 + p[1] * m.m21 + p[2] * m.m31 + m.m41;
  const float y = p[0] * m.m12 + p[1] * m.m22 + p[2] * m.m32 + m.m42;
  const float d = p[0] * m.m13 + p[1] * m.m23 + p[2] * m.m33 + m.m43;
  return TSPoint{x / d, y / d};
}

Quad Transform3D::ProjectQuad(const Transform3D& m, const Quad& q) {
  Quad r;
  for (int k = 0; k < 4; ++k) {
    const float p[3] = {q.v[k].x, q.v[k].y, q.v[k].z};
    const TSPoint projected = ProjectPoint(m, p);
    r.v[k] = {projected.x, projected.y, 0.0f};
  }
  return r;
}

Transform3D MakeZoomTransform(const TSPoint& center, float zoom) {
  Transform3D t = Transform3D::Identity;
  // Translating first and scaling second means a point is scaled about the origin, then moved.
  // With center (10, 20) and zoom 2, (4, 0, 0) becomes (12, 20, -1). A zoom of 0 makes the scale
  // infinite.
  t.Translate(center.x, center.y, -1.0f);
  const float s = 1.0f / zoom;
  t.Scale(s, s, s);
  return t;
}

Transform3D MakeCameraTransform() {
  Transform3D t = Transform3D::Identity;
  t.Translate(0.0f, 0.0f, -1.0f);
  return t;
}

}  // namespace tesselo
