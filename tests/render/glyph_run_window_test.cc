// Glyph runs drawn by the offscreen window: a font's page becomes a bitmap
// texture of the window, and glyphs added later are uploaded by their cells
// only, also in the middle of a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/render/bitmap.h"
#include "core/render/glyph_font.h"
#include "core/render/mip_textures.h"
#include "core/render/window_gl.h"
#include "platform/linux/egl_headless_context.h"
#include "platform/linux/font_files_fontconfig.h"
#include "platform/linux/window_offscreen.h"

namespace tesselo {
namespace {

class GlyphRunWindowTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 160;
  static constexpr int kHeight = 48;

  void SetUp() override {
    if (!EglHeadlessContext::IsDeviceAvailable()) GTEST_SKIP() << "no EGL device";
    InitTextRenderer();
    std::string error;
    window_ = WindowOffscreen::Create(nullptr, kWidth, kHeight, &error);
    ASSERT_NE(window_, nullptr) << error;
  }

  // One frame at two pixels a layout unit, origin top-left.
  std::vector<uint8_t> Frame(const std::vector<GlyphRun*>& runs) {
    return Frame([&runs](Window* window) {
      for (GlyphRun* run : runs) run->Draw(window);
    });
  }
  std::vector<uint8_t> Frame(const std::function<void(Window*)>& draw) {
    EXPECT_TRUE(window_->BeginFrame());
    window_->Clear(0, 0, 0, 1);
    const WindowState& state = window_->GetState();
    Transform3D m = Transform3D::Identity;
    m.Translate(-state.aspect, -1.0f, -1.0f);
    const float s = 2.0f / state.devicePixelRatio;
    m.Scale(s, s, 1.0f);
    window_->PushTransform(m);
    draw(window_.get());
    window_->PopTransform();
    window_->EndFrame();
    return window_->ReadFrame();
  }

  // The brightest red value in a rectangle of window pixels.
  static int Brightest(const std::vector<uint8_t>& frame, int x0, int y0, int x1, int y1) {
    int best = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) best = std::max<int>(best, frame[(y * kWidth + x) * 4]);
    }
    return best;
  }

  std::unique_ptr<WindowOffscreen> window_;

  FontFilesFontconfig fontFiles_;
  FontFiles::ScopedInstall fontFilesInstalled_{&fontFiles_};
};

TEST_F(GlyphRunWindowTest, PagesUploadOnlyTheirNewCells) {
  FontSpec spec;
  spec.family = "DejaVu Sans";
  // A size no other test (nor an earlier run of this one) makes: fonts live
  // until exit, and the page must be fresh.
  static int runs = 0;
  spec.size = 13.25f + 0.125f * runs++;
  GlyphFont* font = GlyphFont::Acquire(spec);
  ASSERT_NE(font, nullptr);
  const TSColor white{1, 1, 1, 1};
  GlyphRun first;
  font->LayoutText("Hi", 0, 2, TSPoint{2, 2}, white, false, false, nullptr, &first);
  ASSERT_EQ(first.batches().size(), 1u);
  GlyphPage* page = first.batches()[0]->page();
  Bitmap* bitmap = page->bitmap();

  const std::vector<uint8_t> hi = Frame({&first});
  EXPECT_GT(Brightest(hi, 4, 4, 40, 40), 200);
  MipWindowTextures* record = bitmap->textures()->GetWindowTextures(window_.get());
  ASSERT_NE(record, nullptr);
  // Two texels a unit shown at two pixels a unit: level 0, uploaded whole.
  auto* level0 = static_cast<BitmapTextureGL*>(record->textures[0]);
  ASSERT_NE(level0, nullptr);
  EXPECT_EQ(level0->upload_count(), 1);
  EXPECT_EQ(record->dirty[0], TSRect{});

  // A new glyph laid out in the middle of a frame, after the page's texture
  // was bound: its upload must not leave the frame drawing from another
  // binding. The picture equals the next frame's, which uploads nothing.
  GlyphRun second;
  const GlyphCell* w = nullptr;
  const std::vector<uint8_t> mid_frame = Frame([&](Window* window) {
    first.Draw(window);
    font->LayoutText("W", 0, 1, TSPoint{40, 2}, white, false, false, nullptr, &second);
    ASSERT_EQ(second.placements().size(), 1u);
    w = second.placements()[0].glyph;
    EXPECT_EQ(page->dirty(), (TSRect{{w->x, w->y}, {w->w, w->h}}));
    second.Draw(window);
  });
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->page, page);
  EXPECT_EQ(level0->upload_count(), 2);
  EXPECT_EQ(page->dirty(), TSRect{});
  EXPECT_EQ(record->dirty[0], TSRect{});
  const std::vector<uint8_t> next_frame = Frame({&first, &second});
  EXPECT_EQ(level0->upload_count(), 2);
  EXPECT_GT(Brightest(next_frame, 80, 4, 120, 40), 200);
  EXPECT_TRUE(mid_frame == next_frame) << "the frame with the upload drew something else";

  // Flushed, a new glyph's cell is all that waits for the drawn level; levels
  // never drawn in this window still wait whole.
  GlyphRun third;
  font->LayoutText("Z", 0, 1, TSPoint{60, 2}, white, false, false, nullptr, &third);
  font->Release();
  ASSERT_EQ(third.placements().size(), 1u);
  const GlyphCell* z = third.placements()[0].glyph;
  page->FlushDirty();
  EXPECT_EQ(page->dirty(), TSRect{});
  EXPECT_EQ(record->dirty[0], (TSRect{{z->x, z->y}, {z->w, z->h}}));
  EXPECT_EQ(record->dirty[1], record->fullRect);
  Frame({&third});
  EXPECT_EQ(level0->upload_count(), 3);
  EXPECT_EQ(record->dirty[0], TSRect{});

  // The texture holds the page's pixels of the new cells.
  const BitmapBufferPtr texels = level0->GetPixels();
  const BitmapBufferPtr pixels = bitmap->GetLevelBuffer(0);
  ASSERT_NE(texels, nullptr);
  for (const GlyphCell* cell : {w, z}) {
    int ink = 0;
    for (int y = int(cell->y); y < int(cell->y + cell->h); ++y) {
      for (int x = int(cell->x); x < int(cell->x + cell->w); ++x) {
        ASSERT_EQ(texels->row(y)[x], pixels->row(y)[x]) << x << "," << y;
        ink += pixels->row(y)[x] != 0;
      }
    }
    EXPECT_GT(ink, 0);
  }
}

}  // namespace
}  // namespace tesselo
