#include "core/render/transform3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace tesselo {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

Transform3D FromRows(std::initializer_list<float> values) {
  Transform3D t;
  int i = 0;
  for (float f : values) t.m[i++] = f;
  return t;
}

// (x, y, z, 1) x m, divided by w.
void Apply(const Transform3D& m, float x, float y, float z, float out[3]) {
  float r[4];
  for (int j = 0; j < 4; ++j) r[j] = x * m.m[j] + y * m.m[4 + j] + z * m.m[8 + j] + m.m[12 + j];
  for (int j = 0; j < 3; ++j) out[j] = r[j] / r[3];
}

void ExpectNear(const Transform3D& expected, const Transform3D& actual, float tolerance) {
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(expected.m[i], actual.m[i], tolerance);
  }
}

// The window's camera: the projection with a viewport of aspect a, scaled so
// that the plane at distance 1 is in camera units with y pointing down.
Transform3D WindowHitTestMatrix(float aspect) {
  Transform3D m =
      Transform3D::Frustum(-0.0001f * aspect, 0.0001f * aspect, 0.0001f, -0.0001f, 0.0001f, 50.0f);
  m.Scale(aspect, -1.0f, 1.0f);
  return m;
}

TEST(Transform3D, LayoutAndViews) {
  EXPECT_EQ(16u, alignof(Transform3D));
  const Transform3D t = FromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  EXPECT_EQ(2.0f, t.m12);
  EXPECT_EQ(5.0f, t.m21);
  EXPECT_EQ(16.0f, t.m44);
  EXPECT_EQ(7.0f, t.v2[2]);
  EXPECT_EQ(13.0f, t.v4[0]);
  EXPECT_EQ(12.0f, t.AsFloatMatrix().m34);
  EXPECT_EQ(10.0f, t.AsVectorMatrix().v3[1]);
  EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(&t) % 16);
}

TEST(Transform3D, ConstantsAndEquality) {
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, Transform3D::Identity.m[i]);
    EXPECT_EQ(0.0f, Transform3D::Zero.m[i]);
  }
  Transform3D t = Transform3D::Identity;
  EXPECT_TRUE(t == Transform3D::Identity);
  t.m43 = -0.0f;  // float comparison: -0 equals 0
  EXPECT_TRUE(t == Transform3D::Identity);
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    Transform3D u = Transform3D::Identity;
    u.m[i] += 0.25f;
    EXPECT_FALSE(u == Transform3D::Identity);
  }
}

TEST(Transform3D, TranslateThenScaleScalesPointsFirst) {
  Transform3D t = Transform3D::Identity;
  t.Translate(1, 2, 3);
  t.Scale(2, 3, 4);
  float out[3];
  Apply(t, 1, 1, 1, out);
  EXPECT_FLOAT_EQ(3.0f, out[0]);
  EXPECT_FLOAT_EQ(5.0f, out[1]);
  EXPECT_FLOAT_EQ(7.0f, out[2]);
  // The translation stays in the fourth row.
  EXPECT_EQ(1.0f, t.m41);
  EXPECT_EQ(2.0f, t.m42);
  EXPECT_EQ(3.0f, t.m43);
}

TEST(Transform3D, TranslateActsInLocalFrame) {
  Transform3D t = Transform3D::Identity;
  t.Scale(2, 2, 2);
  t.Translate(1, 0, 0);  // applied to points before the scale
  float out[3];
  Apply(t, 0, 0, 0, out);
  EXPECT_FLOAT_EQ(2.0f, out[0]);
}

TEST(Transform3D, ScaleByOneLeavesRowUntouched) {
  Transform3D t = Transform3D::Identity;
  t.m12 = std::nanf("");
  t.Scale(1, 2, 2);
  EXPECT_TRUE(std::isnan(t.m12));  // row 1 not even multiplied
}

TEST(Transform3D, RotateTable) {
  struct Case {
    const char* name;
    float angle, ax, ay, az;
    float in[3];
    float out[3];
  } cases[] = {
      {"quarter turn about z", kPi / 2, 0, 0, 1, {1, 0, 0}, {0, 1, 0}},
      {"unnormalised axis", kPi / 2, 0, 0, 5, {1, 0, 0}, {0, 1, 0}},
      {"quarter turn about x", kPi / 2, 1, 0, 0, {0, 1, 0}, {0, 0, 1}},
      {"quarter turn about y", kPi / 2, 0, 1, 0, {0, 0, 1}, {1, 0, 0}},
      {"half turn about diagonal", kPi, 1, 1, 0, {1, 0, 0}, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Transform3D t = Transform3D::Identity;
    t.Rotate(c.angle, c.ax, c.ay, c.az);
    float out[3];
    Apply(t, c.in[0], c.in[1], c.in[2], out);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(c.out[j], out[j], 1e-6f);
  }
}

TEST(Transform3D, RotateAboutZeroAxisIsNotFinite) {
  Transform3D t = Transform3D::Identity;
  t.Rotate(1.0f, 0, 0, 0);
  EXPECT_FALSE(std::isfinite(t.m11));
}

TEST(Transform3D, MultiplyComposesLeftThenRight) {
  const Transform3D a = FromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  const Transform3D b = FromRows({2, 0, 1, 0, 0, 1, 0, 3, 1, 1, 1, 1, 0, 2, 0, 1});
  const Transform3D r = Transform3D::Multiply(a, b);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[4 * i + k] * b.m[4 * k + j];
      EXPECT_FLOAT_EQ(sum, r.m[4 * i + j]) << i << "," << j;
    }
  }
  EXPECT_TRUE(Transform3D::Multiply(a, Transform3D::Identity) == a);
  EXPECT_TRUE(Transform3D::Multiply(Transform3D::Identity, a) == a);

  // A point through a then b equals the point through a x b.
  Transform3D ta = Transform3D::Identity;
  ta.Translate(1, 2, 3);
  Transform3D tb = Transform3D::Identity;
  tb.Rotate(0.3f, 0, 0, 1);
  float mid[3], two_step[3], one_step[3];
  Apply(ta, 0.5f, -1, 2, mid);
  Apply(tb, mid[0], mid[1], mid[2], two_step);
  Apply(Transform3D::Multiply(ta, tb), 0.5f, -1, 2, one_step);
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(two_step[j], one_step[j], 1e-5f);
}

TEST(Transform3D, Transposed) {
  const Transform3D a = FromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  const Transform3D t = a.Transposed();
  EXPECT_EQ(5.0f, t.m12);
  EXPECT_EQ(13.0f, t.m14);
  EXPECT_EQ(4.0f, t.m41);
  EXPECT_TRUE(t.Transposed() == a);
}

TEST(Transform3D, InverseRoundTrips) {
  struct Case {
    const char* name;
    Transform3D m;
    float tolerance;  // the camera's depth range costs float precision
  };
  Transform3D translate_scale = Transform3D::Identity;
  translate_scale.Translate(3, -4, 5);
  translate_scale.Scale(2, 0.5f, 4);
  Transform3D rotated = Transform3D::Identity;
  rotated.Translate(0.2f, 0.1f, -1);
  rotated.Rotate(0.7f, 1, 2, 3);
  rotated.Scale(1.5f, 1.5f, 1);
  const Case cases[] = {
      {"identity", Transform3D::Identity, 0.0f},
      {"translate and scale", translate_scale, 1e-5f},
      {"rotation", rotated, 1e-5f},
      {"window camera", WindowHitTestMatrix(1.3333f), 1e-3f},
      {"camera and layer", Transform3D::Multiply(rotated, WindowHitTestMatrix(1.6f)), 2e-3f},
      {"general", FromRows({2, 1, 0, 1, 0, 3, 1, 0, 1, 0, 4, 2, 1, 1, 0, 5}), 1e-5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Transform3D inv = c.m.Inverse();
    ExpectNear(Transform3D::Identity, Transform3D::Multiply(c.m, inv), c.tolerance);
    ExpectNear(Transform3D::Identity, Transform3D::Multiply(inv, c.m), c.tolerance);
  }
}

TEST(Transform3D, InverseOfSingularIsNotFinite) {
  const Transform3D inv = Transform3D::Zero.Inverse();
  EXPECT_FALSE(std::isfinite(inv.m11));
}

TEST(Transform3D, FrustumOfWindowProjection) {
  const float a = 1.6f;
  const Transform3D p =
      Transform3D::Frustum(-a * 0.0001f, a * 0.0001f, 0.0001f, -0.0001f, 0.0001f, 50.0f);
  EXPECT_FLOAT_EQ(1 / a, p.m11);
  EXPECT_FLOAT_EQ(-1.0f, p.m22);  // positive y is drawn towards the bottom
  EXPECT_FLOAT_EQ(0.0f, p.m31);
  EXPECT_FLOAT_EQ(0.0f, p.m32);
  EXPECT_FLOAT_EQ(50.0001f / (0.0001f - 50.0f), p.m33);
  EXPECT_EQ(-1.0f, p.m34);
  EXPECT_FLOAT_EQ(-2 * 50.0f * 0.0001f / (50.0f - 0.0001f), p.m43);
  EXPECT_EQ(0.0f, p.m44);
  EXPECT_EQ(0.0f, p.m12);
  EXPECT_EQ(0.0f, p.m41);
}

TEST(Transform3D, ProjectPointDividesByDepth) {
  Transform3D m = Transform3D::Identity;
  m.m44 = 7.0f;  // the fourth component plays no part
  const float p[3] = {2, 4, 2};
  const TSPoint r = Transform3D::ProjectPoint(m, p);
  EXPECT_FLOAT_EQ(1.0f, r.x);
  EXPECT_FLOAT_EQ(2.0f, r.y);

  // In front of the eye the depth is negative, so the camera flips signs.
  const float q[3] = {0.5f, -0.25f, 0};
  const TSPoint c = Transform3D::ProjectPoint(MakeCameraTransform(), q);
  EXPECT_FLOAT_EQ(-0.5f, c.x);
  EXPECT_FLOAT_EQ(0.25f, c.y);
}

TEST(Transform3D, ProjectQuadProjectsEachCorner) {
  Transform3D m = MakeCameraTransform();
  m.Scale(2, 2, 1);
  const Quad q = Transform3D::ProjectQuad(m, Quad::FromCorners(0, 0, 1, 2));
  const float expected[4][2] = {{0, -4}, {-2, -4}, {-2, 0}, {0, 0}};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_FLOAT_EQ(expected[k][0], q.v[k].x);
    EXPECT_FLOAT_EQ(expected[k][1], q.v[k].y);
    EXPECT_EQ(0.0f, q.v[k].z);
  }
}

TEST(Transform3D, UnprojectFindsPointOnLayerPlane) {
  // A layer one unit in front of the eye, tilted about y and offset.
  Transform3D layer = Transform3D::Identity;
  layer.Translate(0.3f, -0.2f, -1.0f);
  layer.Rotate(0.4f, 0, 1, 0);
  layer.Scale(0.01f, 0.01f, 0.01f);
  const Transform3D full = Transform3D::Multiply(layer, WindowHitTestMatrix(1.3333f));
  const Transform3D inverse = full.Inverse();
  const TSPoint locals[] = {{0, 0}, {10, 20}, {-35, 12.5f}, {80, -60}};
  for (const TSPoint& local : locals) {
    SCOPED_TRACE(testing::Message() << local.x << "," << local.y);
    // Where the layer point lands on screen, by the homogeneous divide.
    float screen[3];
    Apply(full, local.x, local.y, 0, screen);
    const TSPoint back = Transform3D::UnprojectToPlane(inverse, {screen[0], screen[1]});
    // Float depth near the plane at distance 1 resolves about 1e-3 relative.
    EXPECT_NEAR(local.x, back.x, 0.1f);
    EXPECT_NEAR(local.y, back.y, 0.1f);

    // ProjectPoint divides by the depth, which on the plane at distance ~1 is
    // within a few parts in ten thousand of w.
    const float p[3] = {local.x, local.y, 0};
    const TSPoint projected = Transform3D::ProjectPoint(full, p);
    const TSPoint round = Transform3D::UnprojectToPlane(inverse, projected);
    EXPECT_NEAR(local.x, round.x, 0.15f);
    EXPECT_NEAR(local.y, round.y, 0.15f);
  }
}

TEST(Transform3D, UnprojectWithAffineUnitDepthIsExact) {
  Transform3D m = Transform3D::Identity;
  m.Translate(0, 0, 1);  // depth 1 on the plane, so both divisions agree
  m.Translate(5, -3, 0);
  m.Scale(2, 4, 1);
  const Transform3D inverse = m.Inverse();
  const float p[3] = {1.5f, -2, 0};
  const TSPoint screen = Transform3D::ProjectPoint(m, p);
  EXPECT_FLOAT_EQ(8.0f, screen.x);
  EXPECT_FLOAT_EQ(-11.0f, screen.y);
  const TSPoint back = Transform3D::UnprojectToPlane(inverse, screen);
  EXPECT_FLOAT_EQ(1.5f, back.x);
  EXPECT_FLOAT_EQ(-2.0f, back.y);
}

TEST(Transform3D, UnprojectClampsDepth) {
  // With the identity the plane z = 0 is hit at depth 0 directly.
  const TSPoint a = Transform3D::UnprojectToPlane(Transform3D::Identity, {3, 4});
  EXPECT_EQ(3.0f, a.x);
  EXPECT_EQ(4.0f, a.y);
  // A depth outside [0, 1] is clamped: the inverse's z moves x with depth.
  Transform3D inv = Transform3D::Identity;
  inv.m31 = 10.0f;  // x grows by 10 per unit of depth
  inv.m43 = 5.0f;   // the plane would be met at depth -5
  const TSPoint b = Transform3D::UnprojectToPlane(inv, {1, 1});
  EXPECT_FLOAT_EQ(1.0f, b.x);  // depth clamped to 0
  inv.m43 = -5.0f;             // the plane would be met at depth 5
  const TSPoint c = Transform3D::UnprojectToPlane(inv, {1, 1});
  EXPECT_FLOAT_EQ(11.0f, c.x);  // depth clamped to 1
}

TEST(Transform3D, ZoomAndCameraTransforms) {
  const Transform3D cam = MakeCameraTransform();
  Transform3D expected = Transform3D::Identity;
  expected.m43 = -1.0f;
  EXPECT_TRUE(cam == expected);

  const Transform3D zoom = MakeZoomTransform({0.5f, -0.25f}, 4.0f);
  float out[3];
  Apply(zoom, 4, 8, 0, out);  // scaled by 1/4, then moved to the centre
  EXPECT_FLOAT_EQ(1.5f, out[0]);
  EXPECT_FLOAT_EQ(1.75f, out[1]);
  EXPECT_FLOAT_EQ(-1.0f, out[2]);
}

}  // namespace
}  // namespace tesselo
