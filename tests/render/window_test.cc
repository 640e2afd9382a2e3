/*
 * Checks the camera mapping, frame timing, layer traversal, stacks, drawing helpers and preference
 * flags of a window by inspecting recorded state instead of pixels. A layer tree is attached with
 * SetRootLayer, Tick advances time and runs the update pass, and Render walks the tree and draws
 * it. RecordingWindow keeps the resulting quads, clip rectangles and matrix loads for the
 * assertions, while FakeWindowOwner supplies the flash state and collects notifications. Layers
 * are locals declared after the window and so are destroyed before it, which is why tests end by
 * setting the root to nullptr. The preference tests share process-wide state and have to clean it
 * up.
 */
#include "core/render/window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "core/foundation/engine_globals.h"
#include "core/render/bitmap.h"
#include "core/render/image_size.h"
#include "core/render/layer_2d.h"
#include "core/render/ui_part.h"
#include "render/fake_window.h"
#include "support/fake_window_owner.h"
#include "support/test_preferences.h"

namespace tesselo {
namespace {

using testing_support::FakeWindowOwner;

// A layer that fills one quad when drawn and counts its draws.
class QuadLayer : public Layer {
 public:
  void Draw(Window* window) override {
    // Tells whether the traversal reached this layer, whatever was recorded for the quad.
    ++draws;
    // Leaves one entry in the recorded calls, from which the opacity tests read the opacity in
    // effect at draw time.
    window->FillQuad(Quad::FromRect({{0, 0}, {1, 1}}));
  }
  int draws = 0;
};

// Camera space is 2 units high, with y from -1 to 1, and x runs from -aspect to aspect. For 1024
// by 768 the aspect is 1.3333 and the width 2.6667. The device pixel ratio here means pixels per
// camera unit: 768 / 2 = 384.
TEST(WindowCamera, ViewportOf1024By768) {
  FakeWindowOwner owner;
  RecordingWindow window(&owner);
  window.SetViewportSize({1024, 768});
  const WindowState& state = window.GetState();
  EXPECT_NEAR(1.3333f, state.aspect, 1e-4);
  EXPECT_NEAR(-1.3333f, state.cameraBounds.origin.x, 1e-4);
  EXPECT_EQ(-1.0f, state.cameraBounds.origin.y);
  EXPECT_NEAR(2.6667f, state.cameraBounds.size.w, 1e-4);
  EXPECT_EQ(2.0f, state.cameraBounds.size.h);
  EXPECT_FLOAT_EQ(384.0f, state.devicePixelRatio);
  // The owner hears of the new size exactly once, in pixels and not in camera units.
  ASSERT_EQ(1u, owner.resized.size());
  EXPECT_EQ(1024.0f, owner.resized[0].w);

  struct Case {
    TSPoint pixel;
    TSPoint camera;
  };
  // Pixel and camera y both grow downwards, so no axis is flipped. For (768, 192): 768 / 384 -
  // 1.3333 = 0.6667 and 192 / 384 - 1 = -0.5.
  const Case cases[] = {
      {{0, 0}, {-1.3333333f, -1}},
      {{1024, 768}, {1.3333333f, 1}},
      {{512, 384}, {0, 0}},
      {{768, 192}, {0.6666667f, -0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pixel.x << "," << c.pixel.y);
    const TSPoint camera = window.PixelToCamera(c.pixel);
    EXPECT_NEAR(c.camera.x, camera.x, 1e-5);
    EXPECT_NEAR(c.camera.y, camera.y, 1e-5);
    // The way back must invert PixelToCamera. It scales by 384, and rounding errors grow with it,
    // so the tolerance is wider than for camera units.
    const TSPoint back = window.CameraToPixel(camera);
    EXPECT_NEAR(c.pixel.x, back.x, 1e-3);
    EXPECT_NEAR(c.pixel.y, back.y, 1e-3);
  }
}

TEST(WindowCamera, ProjectionPutsCameraUnitsOnThePlaneAtDistanceOne) {
  RecordingWindow window;
  window.SetViewportSize({1024, 768});
  const Transform3D& p = window.GetProjection();
  // Camera point (x, y) at eye depth -1 lands at NDC (x / aspect, -y).
  const float x = 1.0f, y = -0.5f, z = -1.0f;
  // The point is a row vector multiplied from the left, so m41 and m42 hold the translation.
  // Dividing by cw gives NDC: 1 / 1.3333 = 0.75, and -0.5 becomes 0.5 because NDC y grows upwards
  // while camera y grows downwards.
  const float cx = x * p.m11 + y * p.m21 + z * p.m31 + p.m41;
  const float cy = x * p.m12 + y * p.m22 + z * p.m32 + p.m42;
  const float cw = x * p.m14 + y * p.m24 + z * p.m34 + p.m44;
  EXPECT_NEAR(0.75f, cx / cw, 1e-5);
  EXPECT_NEAR(0.5f, cy / cw, 1e-5);
}

TEST(FrameTimeHistogram, BucketsOfTheDefaultLimits) {
  // Bucket 0 lies below the lower limit and bucket 6 starts at the upper one. The expected values
  // between them fit five equal steps of (50 - 17) / 5 = 6.6: for 30, 13 / 6.6 = 1.97 is in the
  // second step, so bucket 2. The times 17 and 50 sit on the limits and pin down that each belongs
  // to the bucket above.
  const float times[] = {10, 17, 30, 49.9f, 50, 60};
  const unsigned buckets[] = {0, 1, 2, 5, 6, 6};
  FrameTimeHistogram histogram;
  EXPECT_EQ(17.0f, histogram.min_);
  EXPECT_EQ(50.0f, histogram.max_);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(times[i]);
    EXPECT_EQ(buckets[i], histogram.BucketOf(times[i]));
    histogram.Add(times[i]);
  }
  // Both 50 and 60 land in the last bucket, hence its 2; buckets 3 and 4 received nothing.
  const unsigned counts[] = {1, 1, 1, 0, 0, 1, 2};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(counts[i], histogram.counts_[i]) << i;
  EXPECT_EQ(6u, histogram.totalNum_);
}

TEST(FrameTimeHistogram, RingKeepsTheLast512) {
  FrameTimeHistogram histogram;
  histogram.Add(100.0f);  // bucket 6, then pushed out
  // These 512 samples fill the ring, and the last of them overwrites the 100 added first.
  for (int i = 0; i < 512; ++i) histogram.Add(10.0f);
  EXPECT_EQ(512u, histogram.totalNum_);
  // After 513 additions the write position has wrapped once: 513 - 512 = 1.
  EXPECT_EQ(1u, histogram.current_);
  // Evicting a sample must also take it out of the running sums and its bucket count. What remains
  // is 512 * 10 = 5120 and 512 * 100 = 51200; a forgotten subtraction would leave the 100 in these
  // totals.
  EXPECT_NEAR(5120.0f, histogram.sum_, 1e-2);
  EXPECT_NEAR(51200.0f, histogram.sumSquared_, 1e-1);
  EXPECT_EQ(512u, histogram.counts_[0]);
  EXPECT_EQ(0u, histogram.counts_[6]);
}

TEST(WindowFrame, TickCapsDtAtOneSecondAndCountsFrames) {
  RecordingWindow window;
  Layer root;
  window.SetRootLayer(&root);
  window.now = 1000.0;
  window.Tick();
  window.now = 1000.25;
  window.Tick();
  EXPECT_FLOAT_EQ(0.25f, window.GetState().dt);
  // A jump of 3 seconds: dt is cut to 1, but the frame time still follows the clock to 1003.25, so
  // the sum of all dt values can fall behind the time.
  window.now = 1003.25;
  window.Tick();
  EXPECT_EQ(1.0f, window.GetState().dt);
  EXPECT_EQ(1003.25, window.GetState().time);
  EXPECT_EQ(1003.25, Window::GetFrameTime());
  // The first tick counts as a frame too, although it has no earlier one to measure from.
  EXPECT_EQ(3, window.GetFrameCounter());
  window.SetRootLayer(nullptr);
}

TEST(WindowFrame, TickWithoutRootDoesNothing) {
  RecordingWindow window;
  window.Tick();
  EXPECT_EQ(0, window.GetFrameCounter());
}

TEST(WindowFrame, RedrawnFramesFeedTheHistogramOfTheirKind) {
  FakeWindowOwner owner;
  RecordingWindow window(&owner);
  Layer root;
  window.SetRootLayer(&root);  // requests a redraw
  window.Tick();
  EXPECT_EQ(1u, window.GetFrameHistogram().totalNum_);
  // Clears the redraw request made by SetRootLayer, so the next tick finds none pending.
  window.Render();
  window.Tick();  // no redraw pending: not counted
  EXPECT_EQ(1u, window.GetFrameHistogram().totalNum_);
  // The owner decides whether a frame is a flash frame; such a frame is sampled in a histogram of
  // its own.
  owner.flash = true;
  window.SetNeedsRedraw();
  window.Tick();
  EXPECT_TRUE(window.IsFlashFrame());
  EXPECT_EQ(1u, window.GetFlashFrameHistogram().totalNum_);
  window.SetRootLayer(nullptr);
}

TEST(WindowFrame, UpdatePassSkipsHiddenLayersAndReportsTooltips) {
  FakeWindowOwner owner;
  RecordingWindow window(&owner);
  Layer root, shown, hidden;
  shown.SetTooltip(u"tip");
  hidden.SetTooltip(u"tip");
  hidden.SetHidden(true);
  root.AddChild(&shown);
  root.AddChild(&hidden);
  window.SetRootLayer(&root);
  window.Tick();  // lays out everything that was attached
  // Drops anything reported during the layout tick, so that the list holds the second tick's
  // updates alone. The root has no tooltip and must not appear in it either.
  owner.tooltip_updates.clear();
  window.Tick();
  EXPECT_EQ(std::vector<Layer*>{&shown}, owner.tooltip_updates);
  window.SetRootLayer(nullptr);
}

TEST(WindowFrame, RenderClearsTheRequestAndSkipsRefusedFrames) {
  RecordingWindow window;
  QuadLayer root;
  window.SetRootLayer(&root);
  EXPECT_TRUE(window.NeedsRedraw());
  // Makes the window refuse to begin the frame. The request is used up all the same, but no layer
  // is drawn and the frame is not ended.
  window.begin_result = false;
  window.Render();
  EXPECT_FALSE(window.NeedsRedraw());
  EXPECT_EQ(0, root.draws);
  EXPECT_EQ(0, window.frames_ended);
  window.begin_result = true;
  // This frame is drawn although no redraw is pending: Render does not look at the request, so
  // deciding whether to call it is up to the caller.
  window.Render();
  EXPECT_EQ(1, root.draws);
  EXPECT_EQ(1, window.frames_ended);
  // The traversal has popped each transform it pushed, leaving only the bottom identity.
  EXPECT_EQ(1, window.GetTransformDepth());
  window.SetRootLayer(nullptr);
}

TEST(WindowDraw, SubtreesBelowOneStepOfOpacityAreNotDrawn) {
  struct Case {
    float outer;
    float inner;
    bool drawn;
  };
  // The product of the opacities along the path is compared with 1/255, about 0.0039216. The
  // comparison is strict: a product equal to the limit is still drawn, while 0.0039 is just below
  // it.
  const Case cases[] = {
      {0.005f, 0.5f, false},       // 0.0025 < 1/255
      {1.0f, 0.003921569f, true},  // exactly 1/255
      {1.0f, 0.0039f, false},
      {0.5f, 0.5f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.outer << " x " << c.inner);
    // A new window for each case starts with an empty call list and full opacity.
    RecordingWindow window;
    Layer root;
    Layer outer;
    QuadLayer inner;
    outer.SetOpacity(c.outer);
    inner.SetOpacity(c.inner);
    root.AddChild(&outer);
    outer.AddChild(&inner);
    window.SetRootLayer(&root);
    window.Render();
    EXPECT_EQ(c.drawn ? 1 : 0, inner.draws);
    if (c.drawn) {
      ASSERT_EQ(1u, window.calls.size());
      // The quad carries the accumulated opacity, not the layer's own: 0.5 * 0.5 gives 0.25 in the
      // last case.
      EXPECT_FLOAT_EQ(c.outer * c.inner, window.calls[0].opacity);
    }
    // Opacity must be back at 1 after the walk, also when a subtree was skipped, or the next frame
    // would start out dimmed.
    EXPECT_EQ(1.0f, window.GetOpacity());
    window.SetRootLayer(nullptr);
  }
}

TEST(WindowDraw, HiddenLayersAreNotDrawn) {
  RecordingWindow window;
  Layer root;
  QuadLayer child;
  child.SetHidden(true);
  root.AddChild(&child);
  window.SetRootLayer(&root);
  window.Render();
  EXPECT_EQ(0, child.draws);
  window.SetRootLayer(nullptr);
}

TEST(WindowDraw, BlendFactorsPerMode) {
  struct Case {
    int mode;
    uint32_t source;
    uint32_t destination;
  };
  // The last two modes have no named constant; they give 0 for both factors instead of failing.
  const Case cases[] = {
      {Window::kBlendReplace, 1, 0},
      {Window::kBlendPremultiplied, 1, 0x0303},
      {Window::kBlendAlpha, 0x0302, 0x0303},
      {Window::kBlendAdditive, 1, 1},
      {Window::kBlendInverseDestAlpha, 0x0305, 0},
      {Window::kBlendMultiply, 0, 0x0300},
      {6, 0, 0},
      {-1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const Window::BlendFactors f = Window::GetBlendFactors(c.mode);
    EXPECT_EQ(c.source, f.source);
    EXPECT_EQ(c.destination, f.destination);
  }
}

TEST(WindowStacks, PopNeverRemovesTheBottomIdentity) {
  RecordingWindow window;
  EXPECT_EQ(1, window.GetTransformDepth());
  // Both pops find only the bottom entry and leave it, so an unbalanced pop cannot empty the stack
  // that GetTopTransform reads.
  window.PopTransform();
  window.PopTransform();
  EXPECT_EQ(1, window.GetTransformDepth());
  EXPECT_EQ(Transform3D::Identity, window.GetTopTransform());
  Transform3D m = Transform3D::Identity;
  m.Translate(1, 2, 3);
  window.PushTransform(m);
  EXPECT_EQ(2, window.GetTransformDepth());
  EXPECT_EQ(m, window.GetTopTransform());
  window.PopTransform();
  EXPECT_EQ(Transform3D::Identity, window.GetTopTransform());
}

TEST(WindowStacks, FlushLoadsOnlyAChangedMatrix) {
  RecordingWindow window;
  window.SetViewportSize({200, 100});
  window.FlushTransform();
  // The combined matrix is the same as the one already loaded, so this flush loads nothing and the
  // count stays at 1.
  window.FlushTransform();
  EXPECT_EQ(1, window.transform_loads);
  EXPECT_EQ(window.GetProjection(), window.GetCurrentMatrix());
  Transform3D m = Transform3D::Identity;
  m.Translate(0, 0, -1);
  window.PushTransform(m);
  window.FlushTransform();
  EXPECT_EQ(2, window.transform_loads);
  // With row vectors the left factor applies first: the stack's transform, then the projection.
  EXPECT_EQ(Transform3D::Multiply(m, window.GetProjection()), window.GetCurrentMatrix());
}

TEST(WindowStacks, ClipRectsIntersectAndUnwind) {
  RecordingWindow window;
  window.PushClipRect({{0, 0}, {100, 100}});
  // This rectangle reaches to (150, 160), but the outer one ends at (100, 100). The overlap starts
  // at (50, 60) and measures 50 by 40, so an inner clip can shrink the drawable area but not widen
  // it.
  window.PushClipRect({{50, 60}, {100, 100}});
  ASSERT_EQ(2u, window.clips.size());
  EXPECT_EQ((TSRect{{50, 60}, {50, 40}}), window.clips[1]);
  window.PopClipRect();
  EXPECT_EQ((TSRect{{0, 0}, {100, 100}}), window.clips.back());
  // Removing the last rectangle turns clipping off instead of setting another rectangle.
  window.PopClipRect();
  EXPECT_EQ(1, window.clip_disables);
  window.PopClipRect();  // nothing left: nothing happens
  EXPECT_EQ(1, window.clip_disables);
}

TEST(WindowDraw, OutlineIsFourOneUnitQuads) {
  RecordingWindow window;
  window.DrawRectOutline({{10, 20}, {30, 40}});
  ASSERT_EQ(4u, window.calls.size());
  // The vertical sides take the full height, and the horizontal ones are inset by one unit at both
  // ends: x from 11, width 30 - 2 = 28. No corner is covered twice, which would show with a
  // translucent colour. The far sides lie inside the rectangle, at 10 + 30 - 1 = 39 and 20 + 40 -
  // 1 = 59.
  const TSRect expected[4] = {
      {{10, 20}, {1, 40}}, {{39, 20}, {1, 40}}, {{11, 20}, {28, 1}}, {{11, 59}, {28, 1}}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Quad q = Quad::FromRect(expected[i]);
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(q.v[c].x, window.calls[i].quad.v[c].x);
      EXPECT_EQ(q.v[c].y, window.calls[i].quad.v[c].y);
    }
  }
}

TEST(WindowDraw, GradientPutsTopColourOnTheTopCorners) {
  RecordingWindow window;
  const TSColor top{1, 0, 0, 1}, bottom{0, 0, 1, 1};
  window.DrawGradientRect({{0, 0}, {10, 10}}, top, bottom);
  // Corners 0 and 1 lie at y + h.
  EXPECT_EQ(bottom, window.last_colors[0]);
  EXPECT_EQ(bottom, window.last_colors[1]);
  EXPECT_EQ(top, window.last_colors[2]);
  EXPECT_EQ(top, window.last_colors[3]);
  // Ties the colour order to the geometry: corner 0 has y = 0 + 10, the lower edge, as y grows
  // downwards.
  EXPECT_EQ(10.0f, window.calls[0].quad.v[0].y);
}

TEST(WindowDraw, NinePartPiecesInDrawingOrder) {
  RecordingWindow window;
  // The right margin is 8 and the others 4, so swapping left and right would change the expected
  // rectangles.
  NinePartImage image(UIPart::FromBitmap(Bitmap::CreateBlank({16, 16}, 0)), 4, 4, 8, 4);
  window.DrawNinePartImage({{100, 200}, {50, 30}}, image);
  ASSERT_EQ(9u, window.calls.size());
  // Corners keep their margin sizes and the rest stretches: the centre is 50 - 4 - 8 = 38 wide and
  // 30 - 4 - 4 = 22 high. The right column starts at 100 + 50 - 8 = 142 and the bottom row at 200
  // + 30 - 4 = 226.
  const TSRect expected[9] = {
      {{100, 200}, {4, 4}},    // top-left
      {{142, 200}, {8, 4}},    // top-right
      {{142, 226}, {8, 4}},    // bottom-right
      {{100, 226}, {4, 4}},    // bottom-left
      {{104, 200}, {38, 4}},   // top edge: x + 4 to x + w - 8
      {{104, 226}, {38, 4}},   // bottom edge
      {{100, 204}, {4, 22}},   // left edge
      {{142, 204}, {8, 22}},   // right edge
      {{104, 204}, {38, 22}},  // centre
  };
  // Maps the drawing order to indices into the image's pieces, so the texture check does not
  // depend on how the pieces are stored.
  const int pieces[9] = {
      NinePartImage::kTopLeft,    NinePartImage::kTopRight,  NinePartImage::kBottomRight,
      NinePartImage::kBottomLeft, NinePartImage::kTopEdge,   NinePartImage::kBottomEdge,
      NinePartImage::kLeftEdge,   NinePartImage::kRightEdge, NinePartImage::kCentre};
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    const Quad q = Quad::FromRect(expected[i]);
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(q.v[c].x, window.calls[i].quad.v[c].x);
      EXPECT_EQ(q.v[c].y, window.calls[i].quad.v[c].y);
    }
    EXPECT_EQ("bitmap", window.calls[i].op);
    EXPECT_TRUE(TexQuad::Equals(image.pieces[pieces[i]], window.calls[i].coords));
  }
}

TEST(WindowDraw, BitmapsThatCannotBeDrawnDrawNothing) {
  RecordingWindow window;
  const Quad quad = Quad::FromRect({{0, 0}, {10, 10}});
  window.DrawBitmap(quad, nullptr);
  window.DrawBitmap(quad, Bitmap::Load(u"", 0).get());  // failed
  window.DrawNinePartImage({{0, 0}, {40, 40}}, NinePartImage(UIPart(), 4, 4, 4, 4));
  EXPECT_TRUE(window.calls.empty());
  BitmapPtr loaded = Bitmap::CreateBlank({8, 6}, 0);
  // Given a point, the bitmap is drawn at its own size, so the right edge is 3 + 8 = 11. It also
  // shows that the window does record bitmaps, which gives the empty list above its meaning.
  window.DrawBitmap(TSPoint{3, 4}, loaded.get());
  ASSERT_EQ(1u, window.calls.size());
  EXPECT_EQ(11.0f, window.calls[0].quad.v[1].x);
  EXPECT_TRUE(TexQuad::Equals(loaded->tex_coords(), window.calls[0].coords));
}

TEST(WindowDraw, ThreePartCapsAndMiddle) {
  RecordingWindow window;
  // The flag selects the axis that is cut, and 5 is the length of each cap along it.
  ThreePartImage vertical(UIPart::FromBitmap(Bitmap::CreateBlank({10, 30}, 0)), true, 5);
  window.DrawThreePartImage({{0, 0}, {20, 100}}, vertical);
  ThreePartImage horizontal(UIPart::FromBitmap(Bitmap::CreateBlank({30, 10}, 0)), false, 5);
  window.DrawThreePartImage({{0, 0}, {100, 20}}, horizontal);
  ASSERT_EQ(6u, window.calls.size());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(TexQuad::Equals(vertical.pieces[i], window.calls[i].coords));
    EXPECT_TRUE(TexQuad::Equals(horizontal.pieces[i], window.calls[3 + i].coords));
  }
  // Caps keep their 5 units and the middle takes the rest: 0 to 5, 5 to 95 and 95 to 100. Corner 0
  // lies on the bottom edge and corner 1 on the right edge, which is why the two loops read
  // different corners.
  const float ys[3] = {5, 95, 100};  // bottom edges of the vertical pieces
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ys[i], window.calls[i].quad.v[0].y) << i;
  const float xs[3] = {5, 95, 100};  // right edges of the horizontal pieces
  for (int i = 0; i < 3; ++i) EXPECT_EQ(xs[i], window.calls[3 + i].quad.v[1].x) << i;
}

class WindowPreferencesTest : public testing::Test {
 protected:
  // The preference group exists before any window reads it.
  WindowPreferencesTest() { testing_support::TestPreferenceGroup(); }
  // Preferences outlive a test, and a window reads them when constructed, so a value left behind
  // would change the flags seen by later tests.
  void TearDown() override {
    for (const char16* key : {u"com.vistrama.gfx.ditheredgradients", u"com.vistrama.gfx.effects",
                              u"com.vistrama.controls.invertscroll"}) {
      testing_support::RemovePreference(key);
    }
  }
};

TEST_F(WindowPreferencesTest, FlagsAreReadAtConstructionAndOnChange) {
  // Has to come before the window is constructed, the one moment at which the effects level is
  // read.
  testing_support::SetPreference(u"com.vistrama.gfx.effects", u"all");
  testing_support::SetPreference(u"com.vistrama.controls.invertscroll", u"1");
  RecordingWindow window;
  EXPECT_EQ(3, window.GetEffectsLevel());
  EXPECT_TRUE(window.GetInvertScroll());
  EXPECT_FALSE(window.GetDitheredGradients());

  // The window listens for preference changes, so the flag follows without a new window or a tick.
  testing_support::SetPreference(u"com.vistrama.gfx.ditheredgradients", u"1");
  EXPECT_TRUE(window.GetDitheredGradients());
  // Effects are read only at construction.
  testing_support::SetPreference(u"com.vistrama.gfx.effects", u"none");
  EXPECT_EQ(3, window.GetEffectsLevel());
  // A bad value is dropped and the flag reads false.
  testing_support::SetPreference(u"com.vistrama.controls.invertscroll", u"yes");
  EXPECT_FALSE(window.GetInvertScroll());
}

TEST_F(WindowPreferencesTest, KeyInCapitalsReReadsItsFlag) {
  RecordingWindow window;
  Preferences* prefs = Preferences::Instance();
  // Stored under the exact key, but reported in capitals.
  prefs->RemoveListener(&window);
  // The window is not listening at this point, so the change passes it by and the flag is still
  // false at the first check.
  testing_support::SetPreference(u"com.vistrama.gfx.ditheredgradients", u"1");
  prefs->AddListener(&window);
  EXPECT_FALSE(window.GetDitheredGradients());
  // The reported key picks the flag to read again whatever its case, and the value comes from the
  // preference stored in lower case.
  window.OnPreferenceChanged(u"COM.VISTRAMA.GFX.DITHEREDGRADIENTS");
  EXPECT_TRUE(window.GetDitheredGradients());
}

TEST_F(WindowPreferencesTest, PublishesTheThumbnailSizeToLayouts) {
  // Answers 300 for whichever key is asked, so both the height and the width come out as 300.
  SetImagePreferenceReader([](const string16& key, string16* value) {
    *value = u"300";
    return true;
  });
  EngineGlobals* globals = EngineGlobals::Instance();
  // The property group must exist before the window does, since the constructor publishes the
  // sizes into it.
  globals->systemProperties = std::make_unique<InMemoryPropertyGroup>();
  RecordingWindow window;
  string16 height, width;
  EXPECT_TRUE(globals->systemProperties->Get(u"sys.max-thumb-pixel-height", &height));
  EXPECT_TRUE(globals->systemProperties->Get(u"sys.max-thumb-pixel-width", &width));
  // The group is global, so it is removed before the comparisons; height and width are local
  // strings and remain usable.
  globals->systemProperties.reset();
  SetImagePreferenceReader(nullptr);
  EXPECT_EQ(u"300", height);
  EXPECT_EQ(u"300", width);
}

TEST_F(WindowPreferencesTest, OtherEffectsTextGivesLevelOne) {
  // Unlike preference keys, the value is matched with its case: "all" gives level 3, but "ALL"
  // counts as other text.
  testing_support::SetPreference(u"com.vistrama.gfx.effects", u"ALL");
  RecordingWindow window;
  EXPECT_EQ(1, window.GetEffectsLevel());
}

}  // namespace
}  // namespace tesselo

namespace tesselo {
namespace {

TEST(WindowFrameTimes, AverageFpsOfTheNormalFrames) {
  testing_support::FakeWindowOwner owner;
  RecordingWindow window(&owner);
  Layer root;
  window.SetRootLayer(&root);
  EXPECT_FALSE(window.HasFrameTimes());
  // With no samples the average is 0, so callers need not check HasFrameTimes to avoid a division
  // by zero.
  EXPECT_EQ(window.GetAverageFps(), 0.0f);
  // Flash frames do not count.
  owner.flash = true;
  window.SetNeedsRedraw();
  window.Tick();
  EXPECT_FALSE(window.HasFrameTimes());
  owner.flash = false;
  for (int i = 0; i < 3; ++i) {
    window.SetNeedsRedraw();
    window.Tick();
  }
  ASSERT_TRUE(window.HasFrameTimes());
  const FrameTimeHistogram& histogram = window.GetFrameHistogram();
  EXPECT_EQ(histogram.totalNum_, 3u);
  // The measured times may add up to 0, in which case the average must be 0 as well. Otherwise it
  // is 1000 divided by the mean time in milliseconds: a mean of 20 would give 50 frames per
  // second.
  if (histogram.sum_ > 0.0f) {
    EXPECT_FLOAT_EQ(window.GetAverageFps(), 1000.0f / (histogram.sum_ / 3.0f));
  } else {
    EXPECT_EQ(window.GetAverageFps(), 0.0f);
  }
  window.SetRootLayer(nullptr);
}

TEST(WindowFrameTimes, ShownOnlyBetweenShowAndHide) {
  RecordingWindow window;
  // A new window starts out not shown; constructing it is not enough.
  EXPECT_FALSE(window.IsShown());
  window.Show();
  EXPECT_TRUE(window.IsShown());
  window.Hide();
  EXPECT_FALSE(window.IsShown());
}

}  // namespace
}  // namespace tesselo
