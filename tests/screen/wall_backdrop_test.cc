// The wall's background and motion blur through a recording window: which
// effects each level makes, what the passes draw and get, when the blur runs.
#include "core/ui/screen/wall_backdrop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/render/gpu_effect.h"
#include "core/render/layer_2d.h"
#include "core/render/render_buffer.h"
#include "core/render/system_info.h"
#include "render/fake_window.h"
#include "support/test_preferences.h"

namespace tesselo {
namespace {

// Pass-through programs: the table needs program text, the recording window
// never compiles it.
constexpr const char* kVertexProgram = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n";
constexpr const char* kFragmentProgram = "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";

using Log = std::vector<std::string>;

std::string Number(float v) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", v);
  return text;
}

// Records its parameters, binds and unbinds into the window's log.
class RecordingProgram : public GpuProgram {
 public:
  RecordingProgram(Log* log, std::string name) : log_(log), name_(std::move(name)) {}
  void SetParameter(const char* name, float x, float y, float z, float w) override {
    log_->push_back(name_ + " " + name + " " + Number(x) + " " + Number(y));
  }
  void SetMatrix(const char* name, const float m[16]) override {
    std::string text = name_ + " " + name;
    for (int i = 0; i < 16; ++i) text += " " + Number(m[i]);
    log_->push_back(text);
  }
  void SetParameters(uint32_t, const float*, uint32_t) override {}
  void Bind() override { log_->push_back(name_ + " bind"); }
  void Unbind() override { log_->push_back(name_ + " unbind"); }

 private:
  Log* log_;
  std::string name_;
};

class RecordingBuffer : public RenderBuffer {
 public:
  explicit RecordingBuffer(Log* log) : log_(log) {}
  void Begin() override { log_->push_back("buffer begin"); }
  void End() override { log_->push_back("buffer end"); }
  void Unbind() override {}

 private:
  Log* log_;
};

class BackdropWindow : public RecordingWindow {
 public:
  GpuProgram* CreateGpuProgram(const GpuProgramDescription& description) override {
    ++programs_made;
    return new RecordingProgram(&log, description.profile == "arbvp1" ? "vp" : "fp");
  }
  RenderBuffer* CreateRenderBuffer(int width, int height, bool) override {
    log.push_back("make buffer " + std::to_string(width) + "x" + std::to_string(height));
    return make_buffers ? new RecordingBuffer(&log) : nullptr;
  }
  void DrawRenderBuffer(const Quad& quad, RenderBuffer*) override {
    log.push_back("draw buffer " + Corners(quad));
  }
  void DrawTexturedRect(float x0, float y0, float x1, float y1) override {
    log.push_back("rect " + Number(x0) + " " + Number(y0) + " " + Number(x1) + " " + Number(y1));
  }
  void SetBlendMode(int mode) override { log.push_back("blend " + std::to_string(mode)); }
  void Clear(float r, float g, float b, float a) override {
    log.push_back("clear " + Number(r) + " " + Number(g) + " " + Number(b) + " " + Number(a));
  }

  // The first and the opposite corner.
  static std::string Corners(const Quad& quad) {
    return Number(quad.v[3].x) + " " + Number(quad.v[3].y) + " " + Number(quad.v[1].x) + " " +
           Number(quad.v[1].y);
  }

  Log log;
  int programs_made = 0;
  bool make_buffers = true;
};

class WallBackdropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SystemInfo::Instance()->AddShaderProfile("arbvp1", false);
    SystemInfo::Instance()->AddShaderProfile("arbfp1", true);
    GpuEffectDescription description;
    description.techniques.push_back({"OpenGL",
                                      {{GpuProgramDescription{"arbvp1", kVertexProgram, {}},
                                        GpuProgramDescription{"arbfp1", kFragmentProgram, {}}}}});
    for (const char* name : {"WallBg", "WallMotionBlur", "VerticalGradient"}) {
      GetGpuEffectTable()[name] = description;
    }
    window_.SetViewportSize(TSSize{1280, 800});
    window_.GetState().dt = 1.0f / 60;
  }
  void TearDown() override {
    GetGpuEffectTable().clear();
    SystemInfo::Instance()->ClearShaderProfiles();
    testing_support::RemovePreference(WallBackdrop::kBackgroundKey);
  }

  // One frame: both halves, with the wall travelling `travel` units towards
  // its target at 2 pixels a unit.
  Log Frame(float travel = 0.0f, bool button_down = false) {
    window_.log.clear();
    window_.GetState().mouseButton[0] = button_down;
    WallBackdrop::View view;
    view.tilt = 30.0f;
    view.scroll = TSPoint{100, 0};
    view.scrollTarget = TSPoint{100 + travel, 0};
    view.pixelsPerUnit = 2.0f;
    backdrop_.DrawBeforeCells(&window_, view, &fade_);
    window_.log.push_back("cells");
    backdrop_.DrawAfterCells(&window_);
    return window_.log;
  }

  static bool Has(const Log& log, const std::string& prefix) {
    for (const std::string& entry : log) {
      if (entry.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  BackdropWindow window_;
  WallBackdrop backdrop_;
  Layer2D fade_;
};

TEST_F(WallBackdropTest, EffectsLevelChoosesTheEffects) {
  const struct {
    int level;
    bool background;
    bool blur;
    int programs;
  } kCases[] = {{1, false, false, 0}, {2, true, false, 2}, {3, true, true, 4}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.level);
    window_.SetEffectsLevel(c.level);
    window_.programs_made = 0;
    backdrop_.OnJoinedWindow();
    const Log log = Frame();
    EXPECT_EQ(backdrop_.has_background(), c.background);
    EXPECT_EQ(backdrop_.has_motion_blur(), c.blur);
    EXPECT_EQ(window_.programs_made, c.programs);
    EXPECT_EQ(Has(log, "rect"), c.background);
    EXPECT_EQ(Has(log, "make buffer 1280x800"), c.level == 3);
    // The fade layer covers the camera bounds.
    EXPECT_EQ(fade_.GetBounds(), window_.GetState().cameraBounds);
    backdrop_.OnLeavingWindow();
    EXPECT_FALSE(backdrop_.has_background());
    EXPECT_FALSE(backdrop_.has_motion_blur());
  }

  // No render buffer: no blur effect either.
  window_.SetEffectsLevel(3);
  window_.make_buffers = false;
  backdrop_.OnJoinedWindow();
  Frame();
  EXPECT_TRUE(backdrop_.has_background());
  EXPECT_FALSE(backdrop_.has_motion_blur());
}

TEST_F(WallBackdropTest, EffectsComeBackAfterTheWallRejoinsAWindow) {
  window_.SetEffectsLevel(3);
  backdrop_.OnJoinedWindow();
  Frame();
  ASSERT_TRUE(backdrop_.has_background());
  backdrop_.OnLeavingWindow();
  Frame();  // drawn without a window's resources: nothing is made again
  EXPECT_FALSE(backdrop_.has_background());
  backdrop_.OnJoinedWindow();
  Frame();
  EXPECT_TRUE(backdrop_.has_background());
  EXPECT_TRUE(backdrop_.has_motion_blur());
}

TEST_F(WallBackdropTest, BackgroundPassesGetTheirParameters) {
  window_.SetEffectsLevel(3);
  backdrop_.OnJoinedWindow();
  const Log log = Frame();
  // Level 3: opacity, tilt and the two matrices, then one pass over
  // ±20000 × ±3500 wall units around the scroll, blended in mode 2.
  ASSERT_TRUE(Has(log, "fp gAlpha 1 0"));
  EXPECT_TRUE(Has(log, "fp gRotateAngle 30 0"));
  EXPECT_TRUE(Has(log, "fp gViewInverse"));
  EXPECT_TRUE(Has(log, "fp gWorldViewProjection"));
  const auto blend = std::find(log.begin(), log.end(), "blend 2");
  const auto rect = std::find(log.begin(), log.end(), "rect -19900 -3500 20100 3500");
  const auto reset = std::find(log.begin(), log.end(), "blend 1");
  ASSERT_NE(reset, log.end());
  EXPECT_LT(blend, rect);
  EXPECT_LT(rect, reset);
  EXPECT_EQ(std::count(blend, reset, "fp bind"), 1);

  // Level 2: the gradient over the whole window, no blend change.
  backdrop_.OnLeavingWindow();
  window_.SetEffectsLevel(2);
  backdrop_.OnJoinedWindow();
  const Log gradient = Frame();
  EXPECT_TRUE(Has(gradient, "fp gAlpha 1 0"));
  EXPECT_TRUE(Has(gradient, "rect -1 -1 1 1"));
  EXPECT_FALSE(Has(gradient, "blend"));
  EXPECT_FALSE(Has(gradient, "fp gRotateAngle"));

  // A background named elsewhere: none drawn here.
  testing_support::SetPreference(WallBackdrop::kBackgroundKey, u"aurora");
  EXPECT_FALSE(Has(Frame(), "rect"));
}

TEST_F(WallBackdropTest, BlurRunsWhileAHeldWallTravelsFast) {
  window_.SetEffectsLevel(3);
  backdrop_.OnJoinedWindow();
  window_.GetState().dt = 1.0f;  // rate min(1, 0.25 dt) = 0.25
  Frame(40.0f, true);
  // Strength 0.25 after one frame held; the travel 40 / 2 = 20 pixels is
  // capped at 8: speed 2.
  EXPECT_FLOAT_EQ(backdrop_.blur_strength(), 0.25f);
  EXPECT_FLOAT_EQ(backdrop_.wall_speed(), 2.0f);
  Log log = Frame(40.0f, true);
  const auto begin = std::find(log.begin(), log.end(), "buffer begin");
  ASSERT_NE(begin, log.end());
  EXPECT_EQ(*(begin + 1), "clear 0 0 0 0");
  const auto cells = std::find(log.begin(), log.end(), "cells");
  EXPECT_LT(begin, cells);
  const Log after(cells, log.end());
  EXPECT_EQ(after[1], "buffer end");
  EXPECT_TRUE(Has(after, "fp gViewportSize 1280 800"));
  EXPECT_TRUE(Has(after, "fp gWallSpeed " + Number(backdrop_.wall_speed())));
  EXPECT_TRUE(Has(after, "draw buffer -1 -1 1 1"));
  EXPECT_FALSE(backdrop_.blur_pending());

  // Released, the strength falls by a quarter of the gap each frame.
  const float held = backdrop_.blur_strength();
  Frame(40.0f, false);
  EXPECT_NEAR(backdrop_.blur_strength(), held * 0.75f, 1e-6);

  // Held until the strength is 1: a travel of 0.1 units at 2 pixels a unit
  // is a speed of exactly 0.05, which draws no blur.
  for (int i = 0; i < 200 && backdrop_.blur_strength() < 1.0f; ++i) Frame(0.0f, true);
  ASSERT_EQ(backdrop_.blur_strength(), 1.0f);
  EXPECT_FALSE(Has(Frame(0.08f, true), "buffer begin"));
  EXPECT_FALSE(Has(Frame(0.1f, true), "buffer begin"));
  EXPECT_TRUE(Has(Frame(0.12f, true), "buffer begin"));

  // Level 1 never blurs.
  backdrop_.OnLeavingWindow();
  window_.SetEffectsLevel(1);
  backdrop_.OnJoinedWindow();
  window_.GetState().dt = 1.0f;
  Frame(40.0f, true);
  EXPECT_FALSE(Has(Frame(40.0f, true), "buffer"));
}

}  // namespace
}  // namespace tesselo
