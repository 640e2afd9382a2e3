// The offscreen window as an embedding host sees it: its layer, the geometry
// that resizes it, its frame timer and the invalidate callback.
#include "platform/linux/window_offscreen.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/render/layer.h"
#include "platform/linux/egl_headless_context.h"
#include "platform/linux/engine_platform_linux.h"
#include "support/stepped_timers.h"

namespace tesselo {
namespace {

using testing_support::SteppedTimers;

// Drives an offscreen window the way an embedding host does and checks the layer the host reads,
// the frame timer, the invalidate callback and the way out of full screen. The root fills each
// frame with green and counts its draws, so a test can tell a drawn frame from a tick that drew
// nothing. Geometry set while embedded shows in the layer at once, while geometry set in full
// screen waits until the window is embedded again.
class OffscreenEmbedRoot : public Layer {
 public:
  void Draw(Window* window) override {
    ++draws;
    window->Clear(0.0f, 1.0f, 0.0f, 1.0f);
  }
  int draws = 0;
};

class OffscreenEmbedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EglHeadlessContext::IsDeviceAvailable()) GTEST_SKIP() << "no EGL device";
    std::string error;
    window_ = WindowOffscreen::Create(nullptr, 64, 32, &error);
    ASSERT_NE(window_, nullptr) << error;
    window_->SetRootLayer(&root_);
  }
  void TearDown() override {
    // The window is null when SetUp skipped or when a test deleted it, and TearDown runs in both
    // cases.
    if (window_ != nullptr) window_->SetRootLayer(nullptr);
  }

  // The framebuffer's colour texture as the host would read it.
  std::vector<uint8_t> ReadLayer(const EmbedLayer& layer) {
    std::vector<uint8_t> pixels(static_cast<size_t>(layer.width) * layer.height * 4);
    glBindTexture(GL_TEXTURE_2D, layer.colorTexture);
    // Rows are packed without padding, to fit a buffer of exactly width * height * 4 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
  }

  // Declared before window_, so it is destroyed after it and the window never outlives its root
  // layer.
  OffscreenEmbedRoot root_;
  std::unique_ptr<WindowOffscreen> window_;
};

TEST_F(OffscreenEmbedTest, GeometryResizesTheLayer) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    TSSize size;
    int width, height;  // The layer afterwards.
  };
  // The cases run in order on one window. A zero, negative, NaN or huge size is refused and leaves
  // the 100 by 60 from before. Fractions round to the nearest, 20.4 to 20 and 10.6 to 11, and 0.25
  // is raised to 1 instead of becoming 0.
  const Case cases[] = {
      {"wider", {100, 60}, 100, 60},
      {"the same", {100, 60}, 100, 60},
      {"a zero side", {0, 60}, 100, 60},
      {"negative", {-5, -5}, 100, 60},
      {"NaN", {nan, nan}, 100, 60},
      {"far too large", {1e9f, 1e9f}, 100, 60},
      {"fractional, rounded", {20.4f, 10.6f}, 20, 11},
      {"smaller than a pixel", {0.25f, 0.25f}, 1, 1},
      {"back", {64, 32}, 64, 32},
  };
  // Fetched once and read after every resize: the window has to update this same struct in place.
  const EmbedLayer* layer = window_->GetEmbedLayer();
  ASSERT_NE(layer, nullptr);
  EXPECT_NE(0u, layer->framebuffer);
  EXPECT_NE(0u, layer->colorTexture);
  uint64_t frames = layer->framesDrawn;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window_->SetGeometry(TSRect{{0, 0}, c.size}, TSRect{{-1, -1}, {1e7f, 1e7f}});
    window_->SetNeedsRedraw();
    window_->Render();
    // One Render is one frame, whether the geometry before it was taken or refused.
    ++frames;
    EXPECT_EQ(frames, layer->framesDrawn);
    EXPECT_EQ(c.width, layer->width);
    EXPECT_EQ(c.height, layer->height);
    EXPECT_EQ(c.width, window_->width());
    // The GL calls below, ReadLayer's included, act on whichever context is current.
    ASSERT_TRUE(window_->MakeCurrent());
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    // The whole layer is drawn, its last pixel included.
    const std::vector<uint8_t> frame = window_->ReadFrame();
    ASSERT_EQ(static_cast<size_t>(c.width) * c.height * 4, frame.size());
    // The green byte of the last pixel: at 20 by 11 the frame has 880 bytes, and this is index
    // 877.
    EXPECT_EQ(255, frame[frame.size() - 3]);
    const std::vector<uint8_t> texture = ReadLayer(*layer);
    EXPECT_EQ(255, texture[1]);
    EXPECT_EQ(0, texture[0]);
  }
}

TEST_F(OffscreenEmbedTest, FrameTimerOnlyWhenStartedAndOnlyEmbedded) {
  MainQueuePump pump;
  SteppedTimers timers(&pump);
  std::vector<TSRect> invalidated;
  InvalidateCallback callback = [&](const TSRect& frame) { invalidated.push_back(frame); };
  window_->SetInvalidateCallback(&callback);
  window_->SetGeometry(TSRect{{7, 8}, {64, 32}}, TSRect{});

  // Off unless started: a host stepping frames keeps doing so.
  EXPECT_FALSE(window_->IsRenderTimerRunning());
  timers.Advance(1.0);
  // A whole second passes without a draw.
  EXPECT_EQ(0, root_.draws);

  window_->StartRenderTimer();
  EXPECT_TRUE(window_->IsRenderTimerRunning());
  timers.Advance(WindowOffscreen::kFrameInterval);
  EXPECT_EQ(1, root_.draws);
  ASSERT_EQ(1u, invalidated.size());
  // The host gets the frame it set, with its origin at 7, 8, and not a rectangle starting at zero.
  EXPECT_EQ((TSRect{{7, 8}, {64, 32}}), invalidated[0]);
  // Without a redraw request a tick draws nothing.
  timers.Advance(WindowOffscreen::kFrameInterval);
  EXPECT_EQ(1, root_.draws);
  // The counter goes up with each tick, drawn or not: two ticks, one draw.
  EXPECT_EQ(2, window_->GetFrameCounter());

  // In full screen the host cannot stop it; it paces the frames on, and
  // the callback is not called for them.
  window_->ToggleFullScreen();
  window_->StopRenderTimer();
  EXPECT_TRUE(window_->IsRenderTimerRunning());
  window_->SetNeedsRedraw();
  timers.Advance(WindowOffscreen::kFrameInterval);
  EXPECT_EQ(2, root_.draws);
  EXPECT_EQ(1u, invalidated.size());
  window_->ToggleFullScreen();
  // The stop asked for in full screen was dropped, not kept for later, so the timer still runs and
  // has to be stopped again.
  EXPECT_TRUE(window_->IsRenderTimerRunning());
  window_->StopRenderTimer();
  EXPECT_FALSE(window_->IsRenderTimerRunning());
  // With a redraw pending, only the stopped timer can explain that nothing is drawn.
  window_->SetNeedsRedraw();
  timers.Advance(1.0);
  EXPECT_EQ(2, root_.draws);
  InvalidateCallback none;
  // The window outlives this test's locals, which the first callback refers to, so an empty one
  // takes its place.
  window_->SetInvalidateCallback(&none);
}

// The invalidate callback of a frame the timer drew deletes the window.
TEST_F(OffscreenEmbedTest, ClosedFromTheInvalidateCallback) {
  MainQueuePump pump;
  SteppedTimers timers(&pump);
  int calls = 0;
  InvalidateCallback callback = [&](const TSRect&) {
    ++calls;
    // Deletes the window while its own timer tick is still on the stack, so nothing after the
    // callback may touch the window.
    window_.reset();
  };
  window_->SetInvalidateCallback(&callback);
  window_->StartRenderTimer();
  // Time for three ticks, but the first deletes the window and the other two must not reach it.
  timers.Advance(3 * WindowOffscreen::kFrameInterval);
  EXPECT_EQ(1, calls);
  EXPECT_EQ(nullptr, window_);
  // Deleting the window also detached the root, without a SetRootLayer(nullptr) from here.
  EXPECT_EQ(nullptr, root_.GetWindow());
}

TEST_F(OffscreenEmbedTest, SleepReturnsFromFullScreenWithTheStoredGeometry) {
  window_->ToggleFullScreen();
  ASSERT_EQ(Window::kModeStandalone, window_->GetWindowMode());
  window_->SetGeometry(TSRect{{0, 0}, {80, 40}}, TSRect{});
  // Still the old width, as the new geometry is only stored in full screen.
  EXPECT_EQ(64, window_->GetEmbedLayer()->width);
  EnginePlatformLinux platform;
  // The window is not passed in; the notice has to find it by itself.
  platform.NotifySystemWillSleep();
  EXPECT_EQ(Window::kModeEmbedded, window_->GetWindowMode());
  EXPECT_FALSE(window_->IsFullScreen());
  EXPECT_EQ(80, window_->GetEmbedLayer()->width);
  EXPECT_EQ((TSSize{80, 40}), window_->GetViewport().size);
  // An embedded window stays as it is.
  platform.NotifySystemWillSleep();
  EXPECT_EQ(Window::kModeEmbedded, window_->GetWindowMode());
}

}  // namespace
}  // namespace tesselo
