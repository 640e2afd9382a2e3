#include "core/render/layer_2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "render/fake_window.h"

namespace tesselo {
namespace {

class TestLayer : public Layer2D {
 public:
  bool IgnoresMouse() override { return ignores_mouse; }
  bool ClipsChildHits() override { return clips; }
  void Layout() override {
    ++layouts;
    if (on_layout) on_layout();
  }
  bool ignores_mouse = false;
  bool clips = false;
  int layouts = 0;
  std::function<void()> on_layout;
};

// A window whose hit-test matrix puts the root's plane at depth 1 without
// perspective, so window points equal root coordinates exactly.
class FlatWindow : public FakeWindow {
 public:
  FlatWindow() {
    Transform3D m = Transform3D::Identity;
    m.Translate(0, 0, 1);
    SetHitTestMatrix(m);
  }
};

void SetFrame(Layer2D* layer, float x, float y, float w, float h) {
  layer->SetFrame({{x, y}, {w, h}});
}

class Layer2DHitTest : public testing::Test {
 protected:
  Layer2DHitTest() {
    SetFrame(&root_, 0, 0, 100, 100);
    SetFrame(&a_, 10, 10, 30, 30);
    SetFrame(&b_, 20, 20, 30, 30);  // over a
    SetFrame(&d_, 60, 60, 10, 10);
    root_.AddChild(&a_);
    root_.AddChild(&b_);
    root_.AddChild(&plain_);
    plain_.AddChild(&d_);
    names_ = {{&root_, "root"},   {&a_, "a"}, {&b_, "b"},
              {&plain_, "plain"}, {&d_, "d"}, {nullptr, "none"}};
  }

  std::string Hit(float x, float y) {
    return names_[root_.HitTest({x, y}, window_.GetHitTestMatrix())];
  }

  FlatWindow window_;
  TestLayer root_, a_, b_, d_;
  Layer plain_;  // never hit itself, passes hits to d
  std::map<Layer*, std::string> names_;
};

TEST_F(Layer2DHitTest, TopmostWins) {
  const struct {
    float x, y;
    const char* expected;
  } cases[] = {
      {15, 15, "a"},    {25, 25, "b"},      {45, 45, "b"},    {5, 5, "root"}, {65, 65, "d"},
      {75, 75, "root"}, {200, 200, "none"}, {-1, 50, "none"}, {10, 10, "a"},  // left and top edges
                                                                              // are inside
      {40, 15, "root"},  // a's right edge is outside
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(c.expected, Hit(c.x, c.y));
  }
}

TEST_F(Layer2DHitTest, IgnoredLayerLetsHitFallThrough) {
  b_.ignores_mouse = true;
  EXPECT_EQ("a", Hit(25, 25));
  EXPECT_EQ("root", Hit(45, 45));
  root_.ignores_mouse = true;
  EXPECT_EQ("none", Hit(45, 45));
}

TEST_F(Layer2DHitTest, HiddenAndTransparentSubtreesAreNotHit) {
  b_.SetHidden(true);
  EXPECT_EQ("a", Hit(25, 25));
  b_.SetHidden(false);
  b_.SetOpacity(0.003f);
  EXPECT_EQ("a", Hit(25, 25));
  b_.SetOpacity(1.0f / 255.0f);
  EXPECT_EQ("b", Hit(25, 25));
  plain_.SetOpacity(0.0f);
  EXPECT_EQ("root", Hit(65, 65));
  root_.SetHidden(true);
  EXPECT_EQ("none", Hit(25, 25));
}

TEST_F(Layer2DHitTest, ClippingParentHidesChildOutsideIt) {
  TestLayer child;
  SetFrame(&child, 20, 20, 30, 30);  // sticks out of a (10..40) up to 50
  a_.AddChild(&child);
  names_[&child] = "child";
  b_.SetHidden(true);
  EXPECT_EQ("child", Hit(45, 45));
  a_.clips = true;
  EXPECT_EQ("root", Hit(45, 45));
  EXPECT_EQ("child", Hit(35, 35));
  child.RemoveFromParent();
}

TEST_F(Layer2DHitTest, TransformedLayerIsHitWhereItIsDrawn) {
  // b scaled 2x about its centre: covers 5..65 instead of 20..50.
  b_.SetAnchorPoint({0.5f, 0.5f});
  b_.SetPosition({35, 35});
  Transform3D scale = Transform3D::Identity;
  scale.Scale(2, 2, 1);
  b_.SetTransform(scale);
  EXPECT_EQ("b", Hit(8, 8));
  EXPECT_EQ("b", Hit(62, 8));
  EXPECT_EQ("root", Hit(67, 8));
  EXPECT_EQ("d", Hit(62, 62));  // d is drawn above b

  // A quarter turn about its centre keeps the square; a long thin bar shows
  // the rotation.
  SetFrame(&b_, 0, 40, 100, 10);  // horizontal bar across the root
  Transform3D turn = Transform3D::Identity;
  turn.Rotate(std::numbers::pi_v<float> / 2, 0, 0, 1);
  b_.SetTransform(turn);  // now a vertical bar through x = 50
  EXPECT_EQ("b", Hit(50, 5));
  EXPECT_EQ("b", Hit(50, 90));
  EXPECT_EQ("root", Hit(90, 45));
}

TEST_F(Layer2DHitTest, SingularTransformIsNeverHit) {
  b_.SetTransform(Transform3D::Zero);
  EXPECT_EQ("a", Hit(25, 25));
}

TEST_F(Layer2DHitTest, PerspectiveTiltThroughWindowCamera) {
  FakeWindow window;
  window.SetViewport(1024, 768);
  // Camera units: the root plane one unit in front of the eye.
  TestLayer root, card;
  root.SetPosition(0, 0, -1);
  root.SetBounds({{0, 0}, {4, 2}});
  root.SetAnchorPoint({0.5f, 0.5f});  // centred on the screen
  card.SetPosition(2, 1, 0);          // the root's centre
  card.SetPixelSnap(false);
  card.SetBounds({{0, 0}, {1, 1}});
  card.SetAnchorPoint({0.5f, 0.5f});
  root.AddChild(&card);
  const Transform3D& m = window.GetHitTestMatrix();
  EXPECT_EQ(&card, root.HitTest({0.45f, 0.45f}, m));
  EXPECT_EQ(&card, root.HitTest({-0.45f, 0.0f}, m));
  // Tilted about the vertical axis the card narrows on screen, and in
  // perspective its near edge (left, at -0.34) spreads further than its far
  // edge (right, at 0.12).
  Transform3D tilt = Transform3D::Identity;
  tilt.Rotate(1.2f, 0, 1, 0);
  card.SetTransform(tilt);
  EXPECT_EQ(&card, root.HitTest({0.08f, 0.0f}, m));
  EXPECT_EQ(&root, root.HitTest({0.16f, 0.0f}, m));
  EXPECT_EQ(&card, root.HitTest({-0.3f, 0.0f}, m));
  EXPECT_EQ(&root, root.HitTest({-0.38f, 0.0f}, m));
  EXPECT_EQ(&card, root.HitTest({0.0f, 0.45f}, m));  // height unchanged at the axis
}

TEST(Layer2D, NewLayerDefaults) {
  Layer2D l;
  EXPECT_EQ(TSRect{}, l.GetBounds());
  EXPECT_EQ(TSPoint{}, l.GetPosition());
  EXPECT_EQ(0.0f, l.GetPositionZ());
  EXPECT_EQ(TSPoint{}, l.GetAnchorPoint());
  EXPECT_FALSE(l.HasTransform());
  EXPECT_TRUE(l.GetTransform() == Transform3D::Zero);
  EXPECT_TRUE(l.GetPixelSnap());
  EXPECT_EQ(1.0f, l.GetOpacity());
  EXPECT_FALSE(l.IsHidden() || l.NeedsLayout() || l.ChildNeedsLayout() || l.IsInLayout());
  EXPECT_TRUE(l.GetTooltip().empty());
  EXPECT_EQ(FocusBehavior::kKindDefault, l.GetFocusBehavior()->GetKind());
}

TEST(Layer2D, PixelSnapRoundsAnchorOffsetDown) {
  FlatWindow window;
  for (bool snap : {true, false}) {
    SCOPED_TRACE(snap);
    TestLayer root, l;
    root.AddChild(&l);
    root.SetWindow(&window);
    l.SetPixelSnap(snap);
    l.SetBounds({{0, 0}, {3, 3}});
    l.SetAnchorPoint({0.5f, 0.5f});
    l.SetPosition({10, 10});
    const TSPoint origin = l.LocalToWindow({0, 0});
    const float expected = snap ? 9.0f : 8.5f;
    EXPECT_FLOAT_EQ(expected, origin.x);
    EXPECT_FLOAT_EQ(expected, origin.y);
    root.SetWindow(nullptr);
  }
}

TEST(Layer2D, BoundsOriginIsAScrollOffset) {
  FlatWindow window;
  TestLayer root, l;
  root.AddChild(&l);
  root.SetWindow(&window);
  l.SetBounds({{0, 50}, {100, 100}});
  l.SetPosition({5, 5});
  const TSPoint p = l.LocalToWindow({0, 60});  // content at y 60 shows 10 below the top
  EXPECT_FLOAT_EQ(5.0f, p.x);
  EXPECT_FLOAT_EQ(15.0f, p.y);
  EXPECT_TRUE(l.ContainsPoint({0, 50}));
  EXPECT_FALSE(l.ContainsPoint({0, 49}));
  root.SetWindow(nullptr);
}

TEST(Layer2D, SetBoundsMarksLayoutOnlyForSizeChanges) {
  TestLayer parent, l;
  parent.AddChild(&l);
  l.SetBounds({{0, 0}, {10, 10}});
  parent.LayoutIfNeeded();
  ASSERT_FALSE(parent.NeedsLayout() || l.NeedsLayout() || parent.ChildNeedsLayout());

  l.SetBounds({{0, 0}, {10, 10}});  // unchanged
  l.SetBounds({{5, 7}, {10, 10}});  // origin only
  EXPECT_FALSE(parent.NeedsLayout() || l.NeedsLayout() || parent.ChildNeedsLayout());
  EXPECT_EQ((TSRect{{5, 7}, {10, 10}}), l.GetBounds());

  l.SetBounds({{5, 7}, {20, 10}});
  EXPECT_TRUE(parent.NeedsLayout());
  EXPECT_TRUE(l.NeedsLayout());
  EXPECT_EQ((TSRect{{5, 7}, {20, 10}}), l.GetBounds());
  parent.LayoutIfNeeded();
}

TEST(Layer2D, SetBoundsInsideLayoutPassSkipsLayerInLayout) {
  TestLayer parent, l;
  parent.AddChild(&l);
  parent.LayoutIfNeeded();
  parent.layouts = 0;

  // The parent sizes its child in its own layout: the child is marked and
  // laid out, the parent is not marked again.
  parent.on_layout = [&] { l.SetBounds({{0, 0}, {l.GetBounds().size.w + 1, 5}}); };
  parent.SetNeedsLayout();
  parent.LayoutIfNeeded();
  EXPECT_EQ(1, parent.layouts);
  EXPECT_EQ(1, l.layouts);

  // A layer resizing itself in its own layout does not mark itself again, but
  // marks its parent (which is not in its layout pass).
  parent.on_layout = nullptr;
  l.on_layout = [&] { l.SetBounds({{0, 0}, {l.GetBounds().size.w + 1, 5}}); };
  l.SetNeedsLayout();
  l.LayoutIfNeeded();
  EXPECT_EQ(2, l.layouts);
  EXPECT_FALSE(l.NeedsLayout());
  EXPECT_TRUE(parent.NeedsLayout());
  l.on_layout = nullptr;
  parent.LayoutIfNeeded();
}

TEST(Layer2D, SetTransformIdentitySwitchesOff) {
  Layer2D l;
  Transform3D m = Transform3D::Identity;
  m.Scale(2, 2, 1);
  EXPECT_FALSE(l.SetTransform(m));
  EXPECT_TRUE(l.HasTransform());
  EXPECT_TRUE(l.GetTransform() == m);
  EXPECT_TRUE(l.SetTransform(Transform3D::Identity));
  EXPECT_FALSE(l.HasTransform());
}

TEST(Layer2D, FrameFollowsAnchor) {
  const struct {
    TSPoint anchor;
    TSRect frame;
    TSPoint position;
  } cases[] = {
      {{0, 0}, {{10, 20}, {30, 40}}, {10, 20}},
      {{0.5f, 0.5f}, {{10, 20}, {30, 40}}, {25, 40}},
      {{1, 0.25f}, {{-10, 0}, {8, 8}}, {-2, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.anchor.x << "," << c.anchor.y);
    Layer2D l;
    l.SetBounds({{3, 4}, {1, 1}});
    l.SetPosition(0, 0, 7);
    l.SetAnchorPoint(c.anchor);
    l.SetFrame(c.frame);
    EXPECT_EQ(c.position, l.GetPosition());
    EXPECT_EQ(7.0f, l.GetPositionZ());
    EXPECT_EQ((TSRect{{3, 4}, c.frame.size}), l.GetBounds());  // origin kept
    EXPECT_EQ(c.frame, l.GetFrame());
  }
}

TEST(Layer2D, LocalAndWindowPointsRoundTrip) {
  FakeWindow window;
  window.SetViewport(1280, 800);
  TestLayer root, mid, leaf;
  root.SetPosition(0, 0, -1);
  root.AddChild(&mid);
  mid.AddChild(&leaf);
  mid.SetPosition({0.2f, -0.1f});
  Transform3D turn = Transform3D::Identity;
  turn.Rotate(0.5f, 0, 0, 1);
  mid.SetTransform(turn);
  leaf.SetPixelSnap(false);
  leaf.SetBounds({{0, 0}, {0.4f, 0.2f}});
  leaf.SetAnchorPoint({0.5f, 0.5f});
  leaf.SetPosition(0.1f, 0.1f, 0.05f);
  Transform3D scale = Transform3D::Identity;
  scale.Scale(1.5f, 0.5f, 1);
  leaf.SetTransform(scale);

  EXPECT_EQ(TSPoint{}, leaf.LocalToWindow({0.1f, 0.1f}));  // detached
  EXPECT_EQ(TSPoint{}, leaf.WindowToLocal({0.1f, 0.1f}));
  root.SetWindow(&window);
  for (TSPoint p : {TSPoint{0, 0}, TSPoint{0.4f, 0.2f}, TSPoint{0.13f, 0.07f}}) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    const TSPoint back = leaf.WindowToLocal(leaf.LocalToWindow(p));
    EXPECT_NEAR(p.x, back.x, 1e-3f);
    EXPECT_NEAR(p.y, back.y, 1e-3f);
  }
  // The anchor lands at the position: mid's origin, then leaf's offset
  // rotated with mid, pushed towards the eye by z.
  const TSPoint anchor = leaf.LocalToWindow({0.2f, 0.1f});
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  const float depth = 1 - 0.05f;
  EXPECT_NEAR((0.2f + 0.1f * c - 0.1f * s) / depth, anchor.x, 1e-3f);
  EXPECT_NEAR((-0.1f + 0.1f * s + 0.1f * c) / depth, anchor.y, 1e-3f);
  root.SetWindow(nullptr);
}

TEST(Layer2D, WindowRectInPixels) {
  FakeWindow window;
  window.SetViewport(1024, 768);  // aspect 1.3333, 384 pixels per unit
  TestLayer root, l;
  root.SetPosition(0, 0, -1);
  root.AddChild(&l);
  l.SetPixelSnap(false);
  l.SetBounds({{0, 0}, {0.5f, 0.25f}});
  l.SetPosition({0.1f, 0.2f});
  EXPECT_EQ(TSRect{}, l.GetWindowRect());  // detached

  root.SetWindow(&window);
  const TSRect r = l.GetWindowRect();
  EXPECT_NEAR(384 * (4.0f / 3 + 0.1f), r.origin.x, 1e-2f);
  EXPECT_NEAR(384 * 1.2f, r.origin.y, 1e-2f);
  EXPECT_NEAR(192.0f, r.size.w, 1e-2f);
  EXPECT_NEAR(96.0f, r.size.h, 1e-2f);

  // Turned upside down about its anchor, it covers the same rectangle
  // mirrored about the position.
  l.SetAnchorPoint({0, 0});
  Transform3D half = Transform3D::Identity;
  half.Rotate(std::numbers::pi_v<float>, 0, 0, 1);
  l.SetTransform(half);
  const TSRect turned = l.GetWindowRect();
  EXPECT_NEAR(384 * (4.0f / 3 + 0.1f - 0.5f), turned.origin.x, 1e-2f);
  EXPECT_NEAR(384 * (1.2f - 0.25f), turned.origin.y, 1e-2f);
  EXPECT_NEAR(192.0f, turned.size.w, 1e-2f);
  EXPECT_NEAR(96.0f, turned.size.h, 1e-2f);
  root.SetWindow(nullptr);
}

}  // namespace
}  // namespace tesselo
