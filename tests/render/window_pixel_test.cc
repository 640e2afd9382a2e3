// The offscreen window draws a small scene into its framebuffer; the frame is
// compared with a reviewed reference image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/render/bitmap.h"
#include "core/render/layer_2d.h"
#include "core/render/ui_part.h"
#include "core/render/vertex_buffer.h"
#include "core/render/window_gl.h"
#include "platform/linux/egl_headless_context.h"
#include "platform/linux/window_offscreen.h"
#include "render/pixel_scene.h"
#include "support/reference_image.h"

namespace tesselo {
namespace {

using testing_support::DrawingLayer;
using testing_support::MakePixelRoot;

uint32_t Pack(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 |
         static_cast<uint32_t>(g) << 8 | b;
}

class WindowPixelTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 128;
  static constexpr int kHeight = 96;

  void SetUp() override {
    if (!EglHeadlessContext::IsDeviceAvailable()) GTEST_SKIP() << "no EGL device";
    std::string error;
    window_ = WindowOffscreen::Create(nullptr, kWidth, kHeight, &error);
    ASSERT_NE(window_, nullptr) << error;
  }

  const uint8_t* Pixel(const std::vector<uint8_t>& frame, int x, int y) {
    return testing_support::FramePixel(frame, kWidth, x, y);
  }

  std::unique_ptr<WindowOffscreen> window_;
};

// The right picture, on a dark grey ground (26, 26, 26):
// - left, (8, 8) to (56, 88): a vertical gradient from red at the top to blue
//   at the bottom;
// - top right, (64, 8) to (120, 48): a nine-part frame cut from a 12x12
//   texture with a 4-pixel yellow border and a blue centre: a crisp 4-pixel
//   yellow frame whose corners are not stretched and a solid blue inside;
// - bottom right, (64, 56) to (120, 88): a one-pixel white outline, ground
//   inside;
// - nothing from a green square whose opacity (0.5 inside 0.005) is below one
//   8-bit step.
TEST_F(WindowPixelTest, SceneMatchesReference) {
  auto frame_pixels = std::make_shared<BitmapBufferBase<int>>(12, 12);
  ASSERT_NE(frame_pixels->pixels(), nullptr);
  for (uint32_t y = 0; y < 12; ++y) {
    for (uint32_t x = 0; x < 12; ++x) {
      const bool inside = x >= 4 && x < 8 && y >= 4 && y < 8;
      frame_pixels->row(y)[x] =
          static_cast<int>(inside ? Pack(255, 0, 0, 255) : Pack(255, 255, 255, 0));
    }
  }
  ASSERT_TRUE(window_->MakeCurrent());
  BitmapPtr bitmap = Bitmap::CreateFromBuffer(frame_pixels, false, 0);
  ASSERT_NE(bitmap, nullptr);
  const NinePartImage nine(UIPart::FromBitmap(bitmap), 4, 4, 4, 4);

  DrawingLayer root([](Window* w) { w->Clear(0.1f, 0.1f, 0.1f, 1.0f); });
  MakePixelRoot(&root, *window_);
  DrawingLayer gradient([](Window* w) {
    w->DrawGradientRect(TSRect{{0, 0}, {48, 80}}, TSColor{1, 0, 0, 1}, TSColor{0, 0, 1, 1});
  });
  gradient.SetPosition(8, 8, 0);
  DrawingLayer frame([&nine](Window* w) { w->DrawNinePartImage(TSRect{{0, 0}, {56, 40}}, nine); });
  frame.SetPosition(64, 8, 0);
  DrawingLayer outline([](Window* w) {
    w->SetColor(TSColor{1, 1, 1, 1});
    w->DrawRectOutline(TSRect{{0, 0}, {56, 32}});
  });
  outline.SetPosition(64, 56, 0);
  Layer2D faint;
  faint.SetOpacity(0.005f);
  DrawingLayer green([](Window* w) {
    w->SetColor(TSColor{0, 1, 0, 1});
    w->FillQuad(Quad::FromRect(TSRect{{0, 0}, {128, 96}}));
  });
  green.SetOpacity(0.5f);
  faint.AddChild(&green);
  root.AddChild(&gradient);
  root.AddChild(&frame);
  root.AddChild(&outline);
  root.AddChild(&faint);
  const std::vector<uint8_t> actual = testing_support::DrawSceneFrame(window_.get(), &root);
  ASSERT_EQ(actual.size(), static_cast<size_t>(kWidth) * kHeight * 4);

  // Spot checks that say what is wrong before the whole-image comparison.
  const uint8_t* ground = Pixel(actual, 2, 2);
  EXPECT_EQ(26, ground[0]);
  const uint8_t* top = Pixel(actual, 30, 9);
  EXPECT_GT(top[0], 230);
  EXPECT_LT(top[2], 25);
  const uint8_t* bottom = Pixel(actual, 30, 86);
  EXPECT_LT(bottom[0], 25);
  EXPECT_GT(bottom[2], 230);
  const uint8_t* corner = Pixel(actual, 65, 9);
  EXPECT_EQ(255, corner[0]);
  EXPECT_EQ(255, corner[1]);
  EXPECT_EQ(0, corner[2]);
  const uint8_t* centre = Pixel(actual, 92, 28);
  EXPECT_EQ(0, centre[0]);
  EXPECT_EQ(255, centre[2]);
  const uint8_t* edge = Pixel(actual, 64, 70);
  EXPECT_EQ(255, edge[0]);
  EXPECT_EQ(255, edge[1]);
  EXPECT_EQ(26, Pixel(actual, 92, 72)[1]);

  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/window_scene.png", kWidth, kHeight, actual,
      {.channel = 4, .pixels = 0}));
}

// Clipping and vertex buffers: the clip rectangle is in window pixels from the
// top-left corner, and a buffer's quads take their bitmap in its pixels.
TEST_F(WindowPixelTest, ClipRectAndVertexBuffer) {
  ASSERT_TRUE(window_->MakeCurrent());
  auto green = std::make_shared<BitmapBufferBase<int>>(4, 4);
  std::fill_n(green->pixels(), 16, static_cast<int>(Pack(255, 0, 255, 0)));
  BitmapPtr texture = Bitmap::CreateFromBuffer(green, false, 0);
  ASSERT_NE(texture, nullptr);
  // Two glyph-like records: rectangle, then the texture corners (left,
  // bottom), (right, bottom), (right, top), (left, top).
  const float records[2][12] = {{8, 60, 10, 10, 0, 4, 4, 4, 4, 0, 0, 0},
                                {30, 60, 10, 10, 0, 4, 4, 4, 4, 0, 0, 0}};
  VertexBuffer buffer({1, 48, records[0]}, {2, 48, records[0] + 4}, 2, TSSize{4, 4});

  DrawingLayer root([&](Window* w) {
    w->Clear(0, 0, 0, 1);
    w->PushClipRect(TSRect{{0, 0}, {64, 32}});  // the top-left quarter
    w->SetColor(TSColor{1, 0, 0, 1});
    w->FillQuad(Quad::FromRect(TSRect{{0, 0}, {128, 96}}));
    w->PopClipRect();
    w->SetAlpha(1.0f);
    w->DrawResource(&buffer, texture.get());
  });
  MakePixelRoot(&root, *window_);
  window_->SetRootLayer(&root);
  struct Detach {
    Window* w;
    ~Detach() { w->SetRootLayer(nullptr); }
  } detach{window_.get()};
  window_->Render();
  window_->Render();  // the second frame reuses the buffer's instance
  const std::vector<uint8_t> frame = window_->ReadFrame();
  EXPECT_EQ(255, Pixel(frame, 10, 10)[0]);
  EXPECT_EQ(0, Pixel(frame, 70, 10)[0]);
  EXPECT_EQ(0, Pixel(frame, 10, 40)[0]);
  EXPECT_EQ(255, Pixel(frame, 12, 64)[1]);
  EXPECT_EQ(255, Pixel(frame, 35, 64)[1]);
  EXPECT_EQ(0, Pixel(frame, 25, 64)[1]);
}

// A picture-drawing host steps the clock: each frame sees exactly the time it
// was given, however long drawing took.
TEST_F(WindowPixelTest, SteppedClockMovesOnlyWhenStepped) {
  DrawingLayer root([](Window* w) { w->Clear(0, 0, 0, 1); });
  window_->SetRootLayer(&root);
  struct Detach {
    Window* w;
    ~Detach() { w->SetRootLayer(nullptr); }
  } detach{window_.get()};
  window_->UseSteppedClock();
  window_->Tick();
  const double start = window_->GetState().time;
  window_->Render();
  window_->Tick();
  EXPECT_EQ(window_->GetState().time, start);
  EXPECT_EQ(window_->GetState().dt, 0.0f);
  window_->StepClock(1.0 / 60);
  window_->Tick();
  // The clock counts seconds since 2001: a step is exact to about 1e-7 s.
  EXPECT_NEAR(window_->GetState().time - start, 1.0 / 60, 1e-6);
  EXPECT_NEAR(window_->GetState().dt, 1.0 / 60, 1e-6);
}

}  // namespace
}  // namespace tesselo
