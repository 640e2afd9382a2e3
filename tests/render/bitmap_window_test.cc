// Bitmaps drawn by the offscreen window: their per-window textures are made
// on first use, uploaded once, uploaded again only after new pixels, and go
// with the bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/render/bitmap.h"
#include "core/render/render_resource.h"
#include "core/render/window_gl.h"
#include "platform/linux/egl_headless_context.h"
#include "platform/linux/main_loop_linux.h"
#include "platform/linux/window_offscreen.h"
#include "render/solid_buffer.h"
#include "support/patience.h"

namespace tesselo {
namespace {

constexpr int kSide = 32;

using testing_support::SolidBuffer;

class BitmapWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EglHeadlessContext::IsDeviceAvailable()) GTEST_SKIP() << "no EGL device";
    std::string error;
    window_ = WindowOffscreen::Create(nullptr, kSide, kSide, &error);
    ASSERT_NE(window_, nullptr) << error;
  }

  // A black frame whose units run from 0 to 2 across the window.
  void BeginBlackFrame() {
    window_->BeginFrame();
    window_->Clear(0, 0, 0, 1);
    Transform3D m = Transform3D::Identity;
    m.Translate(-1, -1, -1);  // camera units: the window spans -1..1
    window_->PushTransform(m);
  }
  // Ends the frame; its pixels, top row first.
  std::vector<uint8_t> EndBlackFrame() {
    window_->PopTransform();
    window_->EndFrame();
    return window_->ReadFrame();
  }

  // Draws the whole bitmap over the whole window and reads the centre pixel
  // (R, G, B, A).
  std::vector<uint8_t> Draw(Bitmap* bitmap) {
    BeginBlackFrame();
    window_->SetAlpha(1);
    window_->DrawBitmap(Quad::FromRect({{0, 0}, {2, 2}}), bitmap);
    const std::vector<uint8_t> frame = EndBlackFrame();
    const size_t at = (static_cast<size_t>(kSide / 2) * kSide + kSide / 2) * 4;
    return {frame[at], frame[at + 1], frame[at + 2], frame[at + 3]};
  }

  BitmapTextureGL* Level0(Bitmap* bitmap) {
    MipWindowTextures* record = bitmap->textures()->GetWindowTextures(window_.get());
    return record == nullptr ? nullptr : static_cast<BitmapTextureGL*>(record->textures[0]);
  }

  MainLoopLinux loop_;
  std::unique_ptr<WindowOffscreen> window_;
};

TEST_F(BitmapWindowTest, UploadsOnceThenOnlyAfterNewPixels) {
  BitmapPtr bitmap = Bitmap::CreateFromBuffer(SolidBuffer(kSide, kSide, 0xFFFF0000u), false, 0);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(nullptr, Level0(bitmap.get()));

  EXPECT_EQ(255, Draw(bitmap.get())[0]);
  BitmapTextureGL* texture = Level0(bitmap.get());
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(1, texture->upload_count());
  Draw(bitmap.get());
  Draw(bitmap.get());
  EXPECT_EQ(1, texture->upload_count()) << "unchanged pixels are not uploaded again";

  // New pixels through UpdatePixels: the same texture, uploaded once more.
  bitmap->UpdatePixels(SolidBuffer(kSide, kSide, 0xFF00FF00u));
  const std::vector<uint8_t> green = Draw(bitmap.get());
  EXPECT_EQ(0, green[0]);
  EXPECT_EQ(255, green[1]);
  EXPECT_EQ(texture, Level0(bitmap.get()));
  EXPECT_EQ(2, texture->upload_count());
  Draw(bitmap.get());
  EXPECT_EQ(2, texture->upload_count());

  // SetPixels of the same size marks the levels dirty as well.
  bitmap->SetPixels(SolidBuffer(kSide, kSide, 0xFF0000FFu), false);
  EXPECT_EQ(255, Draw(bitmap.get())[2]);
  EXPECT_EQ(3, Level0(bitmap.get())->upload_count());
}

TEST_F(BitmapWindowTest, NewPixelsOfAnotherSizeGetNewTextures) {
  BitmapPtr bitmap = Bitmap::CreateFromBuffer(SolidBuffer(8, 8, 0xFFFF0000u), false, 0);
  Draw(bitmap.get());
  ASSERT_NE(Level0(bitmap.get()), nullptr);
  EXPECT_EQ(8, Level0(bitmap.get())->width());
  // Larger pixels must not be uploaded into the old, smaller texture.
  bitmap->SetPixels(SolidBuffer(16, 4, 0xFF00FF00u), false);
  EXPECT_EQ(255, Draw(bitmap.get())[1]);
  ASSERT_NE(Level0(bitmap.get()), nullptr);
  EXPECT_EQ(16, Level0(bitmap.get())->width());
  EXPECT_EQ(4, Level0(bitmap.get())->height());
}

TEST_F(BitmapWindowTest, MipmappedBitmapDrawsFromTheLevelForItsSize) {
  BitmapPtr bitmap = Bitmap::CreateFromBuffer(SolidBuffer(256, 256, 0xFFFF0000u), false,
                                              Bitmap::kBitmapMipmaps | Bitmap::kBitmapFillLevels);
  ASSERT_GT(bitmap->level_count(), 0);
  // 256 texels over a 32-pixel window: a reduced level is drawn.
  EXPECT_EQ(255, Draw(bitmap.get())[0]);
  MipWindowTextures* record = bitmap->textures()->GetWindowTextures(window_.get());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(nullptr, record->textures[0]);
  bool any_reduced = false;
  for (int level = 1; level <= MipChain::kMaxLevels; ++level) {
    any_reduced = any_reduced || record->textures[level] != nullptr;
  }
  EXPECT_TRUE(any_reduced);
}

// Bitmaps drawn between two mip levels mix them on extra texture units, a
// set-up left in place from one such draw to the next. Each quad must still
// show its own bitmap in its own colour, and other drawing must not see the
// set-up.
TEST_F(BitmapWindowTest, MixedLevelsLeaveNoStateToLaterDraws) {
  const int flags = Bitmap::kBitmapMipmaps | Bitmap::kBitmapFillLevels;
  BitmapPtr red = Bitmap::CreateFromBuffer(SolidBuffer(kSide, kSide, 0xFFFF0000u), false, flags);
  BitmapPtr green = Bitmap::CreateFromBuffer(SolidBuffer(kSide, kSide, 0xFF00FF00u), false, flags);
  BitmapPtr white = Bitmap::CreateFromBuffer(SolidBuffer(4, 4, 0xFFFFFFFFu), false, 0);
  ASSERT_GT(red->level_count(), 1);
  // 12 pixels of a 32-texel bitmap lie between two reduced levels.
  constexpr float kUnit = 2.0f / kSide;
  auto quad = [](int x, int y) {
    return Quad::FromRect({{x * kUnit, y * kUnit}, {12 * kUnit, 12 * kUnit}});
  };
  // Twice: the second frame finds every texture made, so nothing resets the
  // units between the draws.
  std::vector<uint8_t> frame;
  for (int pass = 0; pass < 2; ++pass) {
    BeginBlackFrame();
    window_->SetAlpha(1);
    window_->DrawBitmap(quad(2, 2), red.get());
    window_->SetAlpha(0.5f);
    window_->DrawBitmap(quad(18, 2), green.get());
    window_->SetColor(0, 0, 1, 1);
    window_->FillQuad(quad(2, 18));
    window_->SetAlpha(0.5f);
    window_->DrawBitmap(quad(18, 18), white.get());
    frame = EndBlackFrame();
  }
  auto rgb = [&](int x, int y) {
    const size_t at = (static_cast<size_t>(y) * kSide + x) * 4;
    return std::vector<int>{frame[at], frame[at + 1], frame[at + 2]};
  };
  struct Case {
    const char* what;
    int x, y;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"mixed red", 8, 8, {255, 0, 0}},
      {"mixed green at half alpha, after red", 24, 8, {0, 128, 0}},
      {"blue fill after mixed draws", 8, 24, {0, 0, 255}},
      {"plain white at half alpha after mixed draws", 24, 24, {128, 128, 128}},
  };
  for (const Case& c : cases) {
    const std::vector<int> got = rgb(c.x, c.y);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(c.expected[i], got[i], 2) << c.what << ", channel " << i;
    }
  }
}

// A blend whose weight is all but 0 or 1 draws one level alone (the same
// picture); a weight between them mixes two.
TEST_F(BitmapWindowTest, BlendAtAnEndDrawsOneLevel) {
  struct Case {
    const char* what;
    float w, h;  // pixels on screen of a 64-texel bitmap
    std::vector<int> made;
    std::vector<int> not_made;
  };
  const Case cases[] = {
      {"weight 1 between levels 1 and 2: level 2 alone", 15, 16, {2}, {1, 3}},
      {"weight 1/2 between levels 2 and 3: both", 12, 12, {2, 3}, {1}},
  };
  constexpr float kUnit = 2.0f / kSide;
  for (const Case& c : cases) {
    BitmapPtr bitmap = Bitmap::CreateFromBuffer(SolidBuffer(64, 64, 0xFF20C040u), false,
                                                Bitmap::kBitmapMipmaps | Bitmap::kBitmapFillLevels);
    BeginBlackFrame();
    window_->SetAlpha(1);
    window_->DrawBitmap(Quad::FromRect({{0, 0}, {c.w * kUnit, c.h * kUnit}}), bitmap.get());
    const std::vector<uint8_t> frame = EndBlackFrame();
    const size_t at = (4 * kSide + 4) * 4;
    EXPECT_EQ((std::vector<uint8_t>{0x20, 0xC0, 0x40}),
              std::vector<uint8_t>(frame.begin() + at, frame.begin() + at + 3))
        << c.what;
    MipWindowTextures* record = bitmap->textures()->GetWindowTextures(window_.get());
    ASSERT_NE(record, nullptr) << c.what;
    for (int level : c.made) EXPECT_NE(nullptr, record->textures[level]) << c.what << " " << level;
    for (int level : c.not_made)
      EXPECT_EQ(nullptr, record->textures[level]) << c.what << " " << level;
  }
}

// Tinted quads of one bitmap drawn in one call (runs of them in one draw)
// show what SetColor and DrawBitmap for each in turn show: plain, mixed
// between two levels, and strips of different heights that take different
// levels within the call.
TEST_F(BitmapWindowTest, TintedQuadsDrawAsEachInTurn) {
  auto quadrants = [] {
    auto buffer = std::make_shared<BitmapBufferBase<int>>(64, 64);
    for (uint32_t y = 0; y < 64; ++y) {
      for (uint32_t x = 0; x < 64; ++x) {
        const uint32_t pixel =
            y < 32 ? (x < 32 ? 0xFFD04030u : 0xFF30A050u) : (x < 32 ? 0xFF3060D0u : 0x80706020u);
        buffer->pixels()[y * 64 + x] = static_cast<int>(pixel);
      }
    }
    return buffer;
  };
  const int mips = Bitmap::kBitmapMipmaps | Bitmap::kBitmapFillLevels;
  struct Case {
    const char* what;
    int flags;
    std::vector<float> heights;  // pixels, top to bottom
  };
  const Case cases[] = {
      {"plain", 0, {6, 6, 6, 6}},
      {"mixed levels", mips, {6, 6, 6, 6}},
      {"levels differ by strip", mips, {2, 4, 8, 10}},
  };
  const TSColor colours[] = {
      {1, 1, 1, 0.3f}, {0.5f, 0.5f, 0.5f, 0.5f}, {1, 0, 0, 1}, {0.2f, 0.4f, 1, 0.8f}};
  constexpr float kUnit = 2.0f / kSide;
  for (const Case& c : cases) {
    BitmapPtr bitmap = Bitmap::CreateFromBuffer(quadrants(), false, c.flags);
    ASSERT_NE(bitmap, nullptr) << c.what;
    // Each strip takes a quarter of the bitmap, flipped as a reflection is.
    std::vector<Quad> quads;
    std::vector<TexQuad> coords;
    float y = 4;
    for (size_t i = 0; i < c.heights.size(); ++i) {
      quads.push_back(Quad::FromRect({{4 * kUnit, y * kUnit}, {24 * kUnit, c.heights[i] * kUnit}}));
      y += c.heights[i];
      TexQuad tex;
      tex.Set(0, 16.0f * i, 64, 16.0f * (i + 1));
      tex.FlipVertical();
      coords.push_back(tex);
    }
    auto frame = [&](bool tinted) {
      BeginBlackFrame();
      if (tinted) {
        window_->DrawBitmapTinted(bitmap.get(), quads.data(), coords.data(), colours,
                                  static_cast<int>(quads.size()));
      } else {
        for (size_t i = 0; i < quads.size(); ++i) {
          window_->SetColor(colours[i]);
          window_->DrawBitmap(quads[i], bitmap.get(), coords[i]);
        }
      }
      // The last colour stays current for what follows.
      window_->FillQuad(Quad::FromRect({{28 * kUnit, 28 * kUnit}, {4 * kUnit, 4 * kUnit}}));
      return EndBlackFrame();
    };
    // Twice each way: the second frame finds every level's texture made.
    frame(false);
    const std::vector<uint8_t> each = frame(false);
    frame(true);
    const std::vector<uint8_t> tinted = frame(true);
    ASSERT_EQ(each.size(), tinted.size());
    int worst = 0;
    int lit = 0;
    for (size_t i = 0; i < each.size(); ++i) {
      worst = std::max(worst, std::abs(each[i] - tinted[i]));
      if (i % 4 != 3 && each[i] > 8) ++lit;
    }
    EXPECT_LE(worst, 1) << c.what;
    EXPECT_GT(lit, 24 * 24) << c.what << ": the strips are drawn";
  }
}

TEST_F(BitmapWindowTest, ReleasedBitmapDeletesItsWindowTextures) {
  const int live = Bitmap::live_count();
  // Not parked for reuse: deleted once released.
  BitmapPtr bitmap = Bitmap::CreateFromBuffer(SolidBuffer(kSide, kSide, 0xFFFF0000u), false,
                                              Bitmap::kBitmapNoCache);
  Draw(bitmap.get());
  BitmapTextureGL* texture = Level0(bitmap.get());
  ASSERT_NE(texture, nullptr);
  const uint32_t texture_id = texture->resource_id();
  const uint32_t mip_id = bitmap->textures()->resource().id();
  EXPECT_EQ(1u, RenderResourceRegistry::Instance()->InstanceCount(texture_id));
  EXPECT_EQ(1u, RenderResourceRegistry::Instance()->InstanceCount(mip_id));
  bitmap.reset();
  ASSERT_TRUE(loop_.RunUntil([&] { return Bitmap::live_count() <= live; },
                             testing_support::kPatienceSeconds));
  EXPECT_EQ(0u, RenderResourceRegistry::Instance()->InstanceCount(texture_id));
  EXPECT_EQ(0u, RenderResourceRegistry::Instance()->InstanceCount(mip_id));
}

}  // namespace
}  // namespace tesselo
