// Gradient dithering: when a gradient is dithered, the noise texture's life in
// a window, and what dithering does to the pixels of a low-contrast ramp.
#include "core/render/dithered_gradient.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/render/glsl_program_gl.h"
#include "core/render/layer_2d.h"
#include "core/render/mip_levels.h"
#include "core/render/system_info.h"
#include "platform/linux/egl_headless_context.h"
#include "platform/linux/window_offscreen.h"
#include "render/pixel_scene.h"
#include "support/test_preferences.h"

namespace tesselo {
namespace {

using testing_support::DrawingLayer;

constexpr char16 kDitherKey[] = u"com.vistrama.gfx.ditheredgradients";

TEST(DitheredGradientTest, DecisionTable) {
  const float step = 1.0f / 255.0f;
  struct Case {
    const char* name;
    bool available;
    TSColor delta;
    TSSize size;
    bool dithered;
  };
  const Case cases[] = {
      {"one grey step over 100 pixels", true, {step, step, step, 0}, {100, 0}, true},
      {"preference off or renderer without programs",
       false,
       {step, step, step, 0},
       {100, 0},
       false},
      {"no colour change", true, {0, 0, 0, 0}, {1000, 1000}, false},
      // 255 x 0.5 = 127.5: the size must exceed it.
      {"half the red range over fewer pixels than steps", true, {0.5f, 0, 0, 0}, {100, 50}, false},
      {"size equal to the steps", true, {0.5f, 0, 0, 0}, {127.5f, 0}, false},
      {"size just above the steps", true, {0.5f, 0, 0, 0}, {120, 60}, true},
      {"falling colour, mirrored size", true, {-0.5f, 0, 0, 0}, {-120, -60}, true},
      {"alpha counts", true, {0, 0, 0, 0.5f}, {100, 50}, false},
      {"full black to white over a large quad", true, {1, 1, 1, 0}, {256, 64}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.dithered, ShouldDitherGradient(c.available, c.delta, c.size));
  }
}

TEST(DitheredGradientTest, ColorDeltaIsTheLongerDiagonal) {
  const TSColor vertical[4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
  const TSColor d1 = GradientColorDelta(vertical);
  EXPECT_EQ(1.0f, d1.r);
  EXPECT_EQ(0.0f, d1.a);
  // Corner 3 - corner 1 is longer here.
  const TSColor skewed[4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0.1f, 0, 0, 1}, {0, 0.5f, 0.5f, 0}};
  const TSColor d2 = GradientColorDelta(skewed);
  EXPECT_EQ(0.0f, d2.r);
  EXPECT_EQ(0.5f, d2.g);
  EXPECT_EQ(-1.0f, d2.a);
  const TSColor flat[4] = {
      {0.2f, 0.2f, 0.2f, 1}, {0.2f, 0.2f, 0.2f, 1}, {0.2f, 0.2f, 0.2f, 1}, {0.2f, 0.2f, 0.2f, 1}};
  const TSColor d3 = GradientColorDelta(flat);
  EXPECT_FALSE(ShouldDitherGradient(true, d3, TSSize{4096, 4096}));
}

TEST(DitheredGradientTest, NoiseTextureSize) {
  struct Case {
    int width, height;
    const char* vendor;
    int expectedHeight;
  };
  const Case cases[] = {
      {768, 1024, "ATI Technologies Inc.", 1023},  {1024, 1024, "ATI Technologies Inc.", 1024},
      {1280, 1024, "ATI Technologies Inc.", 1024}, {768, 1024, "Mesa", 1024},
      {600, 800, "ATI Technologies Inc.", 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.vendor);
    int w = 0, h = 0;
    GetNoiseTextureSize(c.width, c.height, c.vendor, &w, &h);
    EXPECT_EQ(c.width, w);
    EXPECT_EQ(c.expectedHeight, h);
  }
}

// An offscreen window whose root draws, in window pixels, whatever the test
// puts in draw_.
class DitheredWindowTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 256;
  static constexpr int kHeight = 64;

  void SetUp() override {
    if (!EglHeadlessContext::IsDeviceAvailable()) GTEST_SKIP() << "no EGL device";
    testing_support::TestPreferenceGroup();
    std::string error;
    window_ = WindowOffscreen::Create(nullptr, kWidth, kHeight, &error);
    ASSERT_NE(window_, nullptr) << error;
    ASSERT_TRUE(window_->MakeCurrent());
    SystemInfo::Instance()->DetectShaderProfiles();
    root_ = std::make_unique<DrawingLayer>([this](Window* w) {
      w->Clear(0, 0, 0, 1);
      if (draw_) draw_(w);
    });
    testing_support::MakePixelRoot(root_.get(), *window_);
    window_->SetRootLayer(root_.get());
  }

  void TearDown() override {
    if (window_ != nullptr) window_->SetRootLayer(nullptr);
    window_.reset();
    testing_support::RemovePreference(kDitherKey);
  }

  void SetDithering(bool on) { testing_support::SetPreference(kDitherKey, on ? u"1" : u"0"); }

  // A left-to-right ramp over the whole window.
  void DrawRamp(float left, float right) {
    draw_ = [left, right](Window* w) {
      const TSColor l{left, left, left, 1}, r{right, right, right, 1};
      const TSColor colors[4] = {l, r, r, l};
      w->FillQuadColors(Quad::FromRect(TSRect{{0, 0}, {kWidth, kHeight}}), colors);
    };
  }

  std::vector<uint8_t> RenderFrame() {
    window_->Render();
    return window_->ReadFrame();
  }

  static int Red(const std::vector<uint8_t>& frame, int x, int y) {
    return frame[(static_cast<size_t>(y) * kWidth + x) * 4];
  }

  static bool ColumnIsUniform(const std::vector<uint8_t>& frame, int x) {
    for (int y = 1; y < kHeight; ++y) {
      if (Red(frame, x, y) != Red(frame, x, 0)) return false;
    }
    return true;
  }

  static bool ColumnsEqual(const std::vector<uint8_t>& frame, int a, int b) {
    for (int y = 0; y < kHeight; ++y) {
      if (Red(frame, a, y) != Red(frame, b, y)) return false;
    }
    return true;
  }

  std::unique_ptr<WindowOffscreen> window_;
  std::unique_ptr<DrawingLayer> root_;
  std::function<void(Window*)> draw_;
};

TEST_F(DitheredWindowTest, NoiseTextureIsMadeOnceAndReused) {
  SetDithering(true);
  ASSERT_TRUE(window_->GetDitheredGradients());
  // Gradients that need no dithering make nothing.
  DrawRamp(0.0f, 1.0f);
  RenderFrame();
  EXPECT_EQ(0u, window_->gradient_dither().noise_texture());

  DrawRamp(0.3f, 0.4f);
  RenderFrame();
  const GradientDither& dither = window_->gradient_dither();
  const unsigned int texture = dither.noise_texture();
  ASSERT_NE(0u, texture) << "the renderer should run the dither programs";
  EXPECT_EQ(1, dither.noise_builds());
  EXPECT_EQ(kWidth, dither.noise_width());
  EXPECT_EQ(kHeight, dither.noise_height());
  EXPECT_TRUE(dither.noise_is_luminance());
  // Another frame and another gradient in it reuse it.
  draw_ = [](Window* w) {
    w->DrawGradientRect(TSRect{{0, 0}, {kWidth, kHeight}}, TSColor{0.2f, 0.2f, 0.2f, 1},
                        TSColor{0.25f, 0.25f, 0.25f, 1});
    w->DrawGradientRect(TSRect{{0, 0}, {kWidth / 2, kHeight}}, TSColor{0.5f, 0.2f, 0.2f, 1},
                        TSColor{0.55f, 0.2f, 0.2f, 1});
  };
  RenderFrame();
  RenderFrame();
  EXPECT_EQ(texture, dither.noise_texture());
  EXPECT_EQ(1, dither.noise_builds());

  // Released with the window's GL objects; drawing again makes it anew.
  ASSERT_TRUE(window_->MakeCurrent());
  window_->ReleaseGlResources();
  EXPECT_EQ(0u, dither.noise_texture());
  EXPECT_FALSE(glIsTexture(texture));
  RenderFrame();
  EXPECT_NE(0u, dither.noise_texture());
  EXPECT_EQ(2, dither.noise_builds());
}

TEST_F(DitheredWindowTest, PreferenceOffDrawsThePlainGradient) {
  SetDithering(false);
  DrawRamp(0.3f, 0.4f);
  const std::vector<uint8_t> frame = RenderFrame();
  EXPECT_EQ(0u, window_->gradient_dither().noise_texture());
  for (int x = 0; x < kWidth; ++x) {
    SCOPED_TRACE(x);
    ASSERT_TRUE(ColumnIsUniform(frame, x));
    const float expected = 255.0f * (0.3f + 0.1f * (x + 0.5f) / kWidth);
    EXPECT_NEAR(expected, Red(frame, x, 0), 1.0f);
  }

  // A gradient the decision leaves alone is the same with the preference on.
  DrawRamp(0.0f, 1.0f);
  const std::vector<uint8_t> plain = RenderFrame();
  SetDithering(true);
  EXPECT_EQ(plain, RenderFrame());
}

// A ramp of about 26 levels over 256 columns draws bands some ten columns
// wide. Dithered, the columns inside a band differ from row to row and from
// each other, while each column's mean still follows the ramp.
TEST_F(DitheredWindowTest, DitheringBreaksUpBandsOfALowContrastRamp) {
  DrawRamp(0.3f, 0.4f);
  SetDithering(false);
  const std::vector<uint8_t> plain = RenderFrame();
  SetDithering(true);
  const std::vector<uint8_t> dithered = RenderFrame();
  ASSERT_NE(0u, window_->gradient_dither().noise_texture());

  int plain_equal_neighbours = 0, dithered_equal_neighbours = 0, uniform_columns = 0;
  for (int x = 0; x < kWidth; ++x) {
    SCOPED_TRACE(x);
    const float expected = 255.0f * (0.3f + 0.1f * (x + 0.5f) / kWidth);
    double sum = 0;
    for (int y = 0; y < kHeight; ++y) {
      const int v = Red(dithered, x, y);
      // The noise takes off at most delta / 32, under one level here.
      ASSERT_GE(v, std::floor(expected) - 2);
      ASSERT_LE(v, std::ceil(expected) + 1);
      // Grey stays grey and opaque.
      const uint8_t* p = &dithered[(static_cast<size_t>(y) * kWidth + x) * 4];
      ASSERT_EQ(p[0], p[1]);
      ASSERT_EQ(p[0], p[2]);
      ASSERT_EQ(255, p[3]);
      sum += v;
    }
    EXPECT_NEAR(expected, sum / kHeight, 1.5);
    if (ColumnIsUniform(dithered, x)) ++uniform_columns;
    if (x + 1 < kWidth) {
      if (ColumnsEqual(plain, x, x + 1)) ++plain_equal_neighbours;
      if (ColumnsEqual(dithered, x, x + 1)) ++dithered_equal_neighbours;
    }
  }
  // Plain: nearly every column equals its neighbour (a band ten columns wide).
  EXPECT_GT(plain_equal_neighbours, 200);
  EXPECT_LT(dithered_equal_neighbours, plain_equal_neighbours / 4);
  EXPECT_LT(uniform_columns, kWidth / 2);
}

// Where the context runs GLSL the dither is drawn by the GLSL program, and no
// assembly program is loaded for it (some drivers read freed memory drawing
// with an assembly program that samples a texture).
TEST_F(DitheredWindowTest, GlslDrawsTheDitherWhereTheContextHasIt) {
  if (!GlslProgramGL::IsAvailable()) GTEST_SKIP() << "no GLSL in this context";
  SetDithering(true);
  DrawRamp(0.3f, 0.4f);
  RenderFrame();
  const GradientDither& dither = window_->gradient_dither();
  ASSERT_NE(0u, dither.noise_texture());
  EXPECT_TRUE(dither.uses_glsl());
  // Nothing stays bound after the draw.
  GLint current = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(0, current);
  EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));

  // Made again after a release, still as GLSL.
  ASSERT_TRUE(window_->MakeCurrent());
  window_->ReleaseGlResources();
  EXPECT_FALSE(dither.uses_glsl());
  RenderFrame();
  EXPECT_TRUE(dither.uses_glsl());
}

// The dithered picture, pixel by pixel: the colour of the ramp minus the
// noise texel under the pixel (rows counted from the bottom, as GL counts
// them) times delta / 32. A red ramp from 0.05 to 0.95 makes the noise up to
// seven levels deep, so a noise read at the wrong texel, a flipped row or a
// wrong scale shows; green and blue stay 0, alpha 1.
TEST_F(DitheredWindowTest, DitheredPixelsAreTheRampMinusTheScaledNoise) {
  SetDithering(true);
  draw_ = [](Window* w) {
    const TSColor l{0.05f, 0, 0, 1}, r{0.95f, 0, 0, 1};
    const TSColor colors[4] = {l, r, r, l};
    w->FillQuadColors(Quad::FromRect(TSRect{{0, 0}, {kWidth, kHeight}}), colors);
  };
  const std::vector<uint8_t> frame = RenderFrame();
  const GradientDither& dither = window_->gradient_dither();
  ASSERT_NE(0u, dither.noise_texture());
  ASSERT_EQ(kWidth, dither.noise_width());
  ASSERT_EQ(kHeight, dither.noise_height());
  std::vector<uint8_t> noise(static_cast<size_t>(kWidth) * kHeight);
  FillNoiseLuminance(noise.data(), kWidth, kHeight, kWidth);

  int deep_noise = 0;
  for (int row = 0; row < kHeight; ++row) {
    const int gl_row = kHeight - 1 - row;
    for (int x = 0; x < kWidth; ++x) {
      SCOPED_TRACE(testing::Message() << "x " << x << ", row " << row);
      const int n = noise[static_cast<size_t>(gl_row) * kWidth + x];
      if (n * 0.9f / 32.0f > 3.0f) ++deep_noise;
      const float expected = 255.0f * (0.05f + 0.9f * (x + 0.5f) / kWidth) - n * 0.9f / 32.0f;
      const uint8_t* p = &frame[(static_cast<size_t>(row) * kWidth + x) * 4];
      ASSERT_NEAR(expected, p[0], 1.0f);
      ASSERT_EQ(0, p[1]);
      ASSERT_EQ(0, p[2]);
      ASSERT_EQ(255, p[3]);
    }
  }
  // The noise is deep enough in enough pixels for the check to mean
  // something.
  EXPECT_GT(deep_noise, kWidth * kHeight / 4);
}

}  // namespace
}  // namespace tesselo
