#include "core/render/mip_textures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/render/window_gl.h"
#include "platform/linux/egl_headless_context.h"
#include "platform/linux/window_offscreen.h"
#include "render/solid_buffer.h"

namespace tesselo {
namespace {

using testing_support::SolidBuffer;

class MipTexturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EglHeadlessContext::IsDeviceAvailable()) GTEST_SKIP() << "no EGL device";
    std::string error;
    window_ = WindowOffscreen::Create(nullptr, 64, 64, &error);
    ASSERT_NE(window_, nullptr) << error;
    set_ = std::make_unique<MipTextureSet>();
    set_->chain().levels[0] = SolidBuffer(64, 64, 0xFFFF0000u);
    BuildMipLevels(&set_->chain(), true, 0, true);
  }

  // Draws the set over the whole window (level 0) and reads the centre.
  const uint8_t* DrawFull() {
    window_->BeginFrame();
    window_->Clear(0, 0, 0, 1);
    Transform3D m = Transform3D::Identity;
    m.Translate(-1, -1, -1);  // camera units: the window spans -1..1
    window_->PushTransform(m);
    TexQuad coords;
    coords.Set(0, 0, 64, 64);
    window_->SetAlpha(1);
    window_->DrawMipTextures(Quad::FromRect({{0, 0}, {2, 2}}), set_.get(), coords);
    window_->PopTransform();
    window_->EndFrame();
    frame_ = window_->ReadFrame();
    return &frame_[(32 * 64 + 32) * 4];
  }

  BitmapTextureGL* Level(int level) {
    MipWindowTextures* record = set_->GetWindowTextures(window_.get());
    return record == nullptr ? nullptr : static_cast<BitmapTextureGL*>(record->textures[level]);
  }

  void TearDown() override {
    // The set's textures go while the context is current.
    if (window_ != nullptr) window_->MakeCurrent();
    set_.reset();
  }

  std::unique_ptr<WindowOffscreen> window_;
  std::unique_ptr<MipTextureSet> set_;
  std::vector<uint8_t> frame_;
};

TEST_F(MipTexturesTest, UploadOnceThenNothingUntilPixelsChange) {
  const uint8_t* centre = DrawFull();
  EXPECT_EQ(255, centre[0]);
  EXPECT_EQ(0, centre[1]);
  ASSERT_NE(nullptr, Level(0));
  EXPECT_EQ(1, Level(0)->upload_count());
  EXPECT_FALSE(Level(0)->needs_upload());
  DrawFull();
  EXPECT_EQ(1, Level(0)->upload_count());

  std::fill(set_->chain().levels[0]->pixels(), set_->chain().levels[0]->pixels() + 64 * 64,
            static_cast<int>(0xFF00FF00u));
  set_->MarkLevelsDirty();
  centre = DrawFull();
  EXPECT_EQ(0, centre[0]);
  EXPECT_EQ(255, centre[1]);
  EXPECT_EQ(2, Level(0)->upload_count());
  DrawFull();
  EXPECT_EQ(2, Level(0)->upload_count());
}

TEST_F(MipTexturesTest, SmallQuadDrawsFromAReducedLevel) {
  window_->BeginFrame();
  Transform3D m = Transform3D::Identity;
  m.Translate(0, 0, -1);
  window_->PushTransform(m);
  TexQuad coords;
  coords.Set(0, 0, 64, 64);
  // 0.25 camera units of a 64-pixel-high window: 8 pixels for 64 texels,
  // the smallest level still larger than that (16 pixels) fully blended
  // toward the next one (8 pixels): that next level alone is drawn.
  window_->DrawMipTextures(Quad::FromRect({{0, 0}, {0.25f, 0.25f}}), set_.get(), coords);
  window_->PopTransform();
  window_->EndFrame();
  EXPECT_EQ(nullptr, Level(0));
  EXPECT_EQ(nullptr, Level(1));
  EXPECT_EQ(nullptr, Level(2));
  ASSERT_NE(nullptr, Level(3));
  EXPECT_EQ(8, Level(3)->width());
}

TEST_F(MipTexturesTest, ReleasingAWindowDropsOnlyItsRecord) {
  DrawFull();
  std::string error;
  std::unique_ptr<WindowOffscreen> other = WindowOffscreen::Create(nullptr, 16, 16, &error);
  ASSERT_NE(other, nullptr) << error;
  ASSERT_TRUE(other->EnsureBitmapTexture(set_.get(), 1));
  ASSERT_NE(nullptr, set_->GetWindowTextures(other.get()));
  const uint32_t id = set_->resource().id();
  EXPECT_EQ(2u, RenderResourceRegistry::Instance()->InstanceCount(id));

  other.reset();  // releases the window's GPU objects through the registry
  EXPECT_EQ(nullptr, set_->GetWindowTextures(other.get()));
  EXPECT_NE(nullptr, set_->GetWindowTextures(window_.get()));
  EXPECT_EQ(1u, RenderResourceRegistry::Instance()->InstanceCount(id));
  window_->MakeCurrent();
  EXPECT_NE(nullptr, Level(0));
  EXPECT_NE(0u, Level(0)->name());
}

// Drawn between two level sizes, the quad mixes the larger level with the
// next smaller one by the blend: red level 1 and green level 2 at blend 0.5
// give an even mix.
TEST_F(MipTexturesTest, BlendMixesTheNextLevel) {
  BitmapBufferBase<int>& level2 = *set_->chain().levels[2];
  std::fill(level2.pixels(), level2.pixels() + level2.allocated_width() * level2.allocated_height(),
            static_cast<int>(0xFF00FF00u));
  window_->BeginFrame();
  window_->Clear(0, 0, 0, 1);
  Transform3D m = Transform3D::Identity;
  m.Translate(-1, -1, -1);
  window_->PushTransform(m);
  TexQuad coords;
  coords.Set(0, 0, 64, 64);
  window_->SetAlpha(1);
  // 24 pixels on screen: level 1 (32) toward level 2 (16) by 0.5.
  window_->DrawMipTextures(Quad::FromRect({{0, 0}, {0.75f, 0.75f}}), set_.get(), coords);
  window_->PopTransform();
  window_->EndFrame();
  const std::vector<uint8_t> frame = window_->ReadFrame();
  const uint8_t* p = &frame[(12 * 64 + 12) * 4];
  EXPECT_NEAR(128, p[0], 3);
  EXPECT_NEAR(128, p[1], 3);
  EXPECT_EQ(0, p[2]);
  EXPECT_EQ(nullptr, Level(0));
  EXPECT_NE(nullptr, Level(1));
  EXPECT_NE(nullptr, Level(2));
}

TEST_F(MipTexturesTest, EmptyImageGetsNoTexture) {
  MipTextureSet empty;
  EXPECT_FALSE(window_->EnsureBitmapTexture(&empty, 0));
  EXPECT_EQ(nullptr, empty.GetWindowTextures(window_.get()));
}

}  // namespace
}  // namespace tesselo
