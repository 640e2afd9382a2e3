// Textured rectangles and the scissor rectangle of the GL window, read back
// from an offscreen window's pixels.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/render/layer_2d.h"
#include "core/render/window_gl.h"
#include "platform/linux/egl_headless_context.h"
#include "platform/linux/window_offscreen.h"
#include "render/pixel_scene.h"
#include "support/reference_image.h"

namespace tesselo {
namespace {

using testing_support::DrawingLayer;
using testing_support::DrawSceneFrame;
using testing_support::MakePixelRoot;

// Holds one small offscreen window per test. The tests draw a scene into it and compare single
// pixels of the returned frame, so every expected position is a whole window pixel counted from
// the top-left corner.
class TexturedRectTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;

  // A skip or a failed assertion here keeps the test body from running, so the bodies use window_
  // without a null check.
  void SetUp() override {
    if (!EglHeadlessContext::IsDeviceAvailable()) GTEST_SKIP() << "no EGL device";
    std::string error;
    window_ = WindowOffscreen::Create(nullptr, kWidth, kHeight, &error);
    ASSERT_NE(window_, nullptr) << error;
  }

  // Copies the four bytes so that EXPECT_EQ compares and prints a whole pixel. Nothing here checks
  // the frame's length, so callers assert on the frame first.
  std::vector<uint8_t> Pixel(const std::vector<uint8_t>& frame, int x, int y) {
    const uint8_t* p = testing_support::FramePixel(frame, kWidth, x, y);
    return {p[0], p[1], p[2], p[3]};
  }

  std::unique_ptr<WindowOffscreen> window_;
};

using Rgba = std::vector<uint8_t>;

// A 2 x 2 texture, rows top first: red, green / blue, white. Drawn over
// (8, 8) to (40, 40) in window pixels, its first row lands at the top: the
// coordinates (0,0) (0,1) (1,1) (1,0) go with (x0,y0) (x0,y1) (x1,y1) (x1,y0).
TEST_F(TexturedRectTest, BoundTextureOverTheRectangle) {
  ASSERT_TRUE(window_->MakeCurrent());
  // Each texel is packed as alpha, red, green, blue from the high byte down: 0xFFFF0000 reads back
  // as {255, 0, 0, 255}.
  const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  TextureGL texture(2, 2, texels);
  // These four start as the opposite of what is expected at the end, so the checks also fail if
  // the layer is never drawn.
  GLboolean vertex_array = GL_FALSE;
  GLboolean coord_array = GL_TRUE;
  GLboolean texturing = GL_TRUE;
  const void* after_pointer = nullptr;
  // Only the address matters: it shows whether the vertex pointer set before the draw is back
  // afterwards.
  static const float kMarker[2] = {0, 0};
  DrawingLayer root([](Window* w) { w->Clear(0, 0, 0, 1); });
  MakePixelRoot(&root, *window_);
  // Runs inside DrawSceneFrame and captures by reference. The GL state is read straight after the
  // draw, before other layers can change it.
  DrawingLayer rect([&](Window* w) {
    glBindTexture(GL_TEXTURE_2D, texture.name());
    // Nearest filtering keeps texel colours unmixed. The 32 pixel wide rectangle changes texel at
    // 24, so 12 and 36 fall in different ones.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glVertexPointer(2, GL_FLOAT, 0, kMarker);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    w->SetAlpha(1.0f);
    w->DrawTexturedRect(8, 8, 40, 40);
    vertex_array = glIsEnabled(GL_VERTEX_ARRAY);
    coord_array = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    texturing = glIsEnabled(GL_TEXTURE_2D);
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, const_cast<void**>(&after_pointer));
    glBindTexture(GL_TEXTURE_2D, 0);
  });
  root.AddChild(&rect);
  const std::vector<uint8_t> frame = DrawSceneFrame(window_.get(), &root);
  ASSERT_EQ(static_cast<size_t>(kWidth * kHeight * 4), frame.size());
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
  // The first four points lie one in each quarter; the last three lie 4 pixels beyond the left and
  // top, right, and bottom edges.
  const struct {
    int x, y;
    Rgba rgba;
  } cases[] = {
      {12, 12, {255, 0, 0, 255}},     {36, 12, {0, 255, 0, 255}}, {12, 36, {0, 0, 255, 255}},
      {36, 36, {255, 255, 255, 255}}, {4, 4, {0, 0, 0, 255}},     {44, 24, {0, 0, 0, 255}},
      {24, 44, {0, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(c.rgba, Pixel(frame, c.x, c.y));
  }
  // The client arrays and the enables are as they were.
  EXPECT_TRUE(vertex_array);
  EXPECT_FALSE(coord_array);
  EXPECT_FALSE(texturing);
  EXPECT_EQ(static_cast<const void*>(kMarker), after_pointer);
}

// The scissor rectangle is in window pixels from the top-left corner and
// clips exactly to it.
TEST_F(TexturedRectTest, ClipRectCutsExactlyTheRectangle) {
  DrawingLayer root([](Window* w) {
    w->Clear(0, 0, 0, 1);
    // Origin (10, 5) and size 20 x 12 cover columns 10 to 29 and rows 5 to 16. The second clear is
    // cut to them, because glClear obeys the scissor test.
    w->SetClipRect(TSRect{{10, 5}, {20, 12}});
    w->Clear(1, 0, 0, 1);
    w->DisableClipRect();
  });
  MakePixelRoot(&root, *window_);
  const std::vector<uint8_t> frame = DrawSceneFrame(window_.get(), &root);
  ASSERT_FALSE(frame.empty());
  const Rgba red{255, 0, 0, 255};
  const Rgba black{0, 0, 0, 255};
  // Four corner pixels inside, then one pixel beyond each edge. Counted from the bottom, the
  // rectangle would cover rows 31 to 42 and the red cases would fail.
  const struct {
    int x, y;
    const Rgba& rgba;
  } cases[] = {{10, 5, red},  {29, 5, red},   {10, 16, red},  {29, 16, red},
               {9, 5, black}, {30, 5, black}, {10, 4, black}, {10, 17, black}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(c.rgba, Pixel(frame, c.x, c.y));
  }
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

}  // namespace
}  // namespace tesselo
