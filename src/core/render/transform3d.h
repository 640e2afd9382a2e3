#ifndef VISTRAMA_CORE_RENDER_TRANSFORM3D_H_
#define VISTRAMA_CORE_RENDER_TRANSFORM3D_H_

#include "core/render/geometry.h"
#include "core/render/quad.h"

namespace tesselo {

// Four floats loaded as one 16-byte vector.
typedef float Float4 __attribute__((vector_size(16)));

// Scalar view of a Transform3D, row by row.
struct FloatMatrix {
  float m11, m12, m13, m14;
  float m21, m22, m23, m24;
  float m31, m32, m33, m34;
  float m41, m42, m43, m44;
};

// Row view of a Transform3D.
struct VectorMatrix {
  Float4 v1, v2, v3, v4;
};

// A 4x4 float matrix, 16-byte aligned, readable as named elements (m11..m44)
// or as rows (v1..v4) at once.
//
// Points are row vectors multiplied on the left: (x, y, z, 1) x M, so the
// translation sits in the fourth row. "A then B" is A x B. The in-place
// operations (Translate, Scale, Rotate) multiply on the left (M = T x M): they
// act in the matrix's local frame, like the classic OpenGL matrix calls. OpenGL
// is handed the transpose.
//
// Plain value; default construction leaves the elements unset, as for a float
// array. Any thread.
struct alignas(16) Transform3D {
  union {
    struct {
      float m11, m12, m13, m14;
      float m21, m22, m23, m24;
      float m31, m32, m33, m34;
      float m41, m42, m43, m44;
    };
    struct {
      Float4 v1, v2, v3, v4;
    };
    float m[16];
  };

  // The identity, and the sixteen zeros a switched-off layer transform holds.
  static const Transform3D Identity;
  static const Transform3D Zero;

  // Rows as the two named views.
  FloatMatrix& AsFloatMatrix() { return *reinterpret_cast<FloatMatrix*>(m); }
  const FloatMatrix& AsFloatMatrix() const { return *reinterpret_cast<const FloatMatrix*>(m); }
  VectorMatrix& AsVectorMatrix() { return *reinterpret_cast<VectorMatrix*>(m); }
  const VectorMatrix& AsVectorMatrix() const { return *reinterpret_cast<const VectorMatrix*>(m); }

  // In place, in the local frame: M = T(x, y, z) x M.
  void Translate(float x, float y, float z);
  // In place: rows 1..3 scaled by x, y, z (a factor of exactly 1 leaves its row).
  void Scale(float x, float y, float z);
  // In place: M = R x M, a rotation by angle radians about the axis (x, y, z),
  // normalised first unless its length is exactly 1. A zero axis gives a
  // non-finite matrix.
  void Rotate(float angle, float x, float y, float z);

  Transform3D Transposed() const;
  // General inverse by cofactors. A singular matrix gives non-finite elements.
  Transform3D Inverse() const;

  // a x b: a's transformation followed by b's.
  static Transform3D Multiply(const Transform3D& a, const Transform3D& b);
  // Perspective matrix (the transpose of OpenGL's frustum matrix).
  static Transform3D Frustum(float left, float right, float bottom, float top, float z_near,
                             float z_far);

  // Maps a screen-space point back onto the plane z = 0 of a layer whose full
  // matrix has the given inverse: finds the depth at which the point meets
  // that plane (clamped into [0, 1]) and divides by w.
  static TSPoint UnprojectToPlane(const Transform3D& inverse, const TSPoint& p);
  // p x m, divided by the third output component (the depth), not the fourth.
  static TSPoint ProjectPoint(const Transform3D& m, const float p[3]);
  // Each corner by ProjectPoint, z = 0.
  static Quad ProjectQuad(const Transform3D& m, const Quad& q);
};

static_assert(sizeof(Transform3D) == 64 && alignof(Transform3D) == 16);

// All sixteen elements compare equal as floats.
bool operator==(const Transform3D& a, const Transform3D& b);

// Identity translated by (center.x, center.y, -1), then scaled by 1/zoom.
Transform3D MakeZoomTransform(const TSPoint& center, float zoom);
// Identity translated by (0, 0, -1): the scene plane z = 0 lies at distance 1
// in front of the eye.
Transform3D MakeCameraTransform();

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_TRANSFORM3D_H_
