// What the offscreen pixel tests of interface parts share: the image server,
// the atlas the build drew (VISTRAMA_RESOURCE_DIR) and an offscreen window of
// the fixture's size. Tests skip when the machine has no EGL device.
#ifndef VISTRAMA_TESTS_UI_ATLAS_PIXEL_FIXTURE_H_
#define VISTRAMA_TESTS_UI_ATLAS_PIXEL_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/foundation/resolve_url.h"
#include "core/foundation/utf.h"
#include "core/render/bitmap.h"
#include "platform/linux/egl_headless_context.h"
#include "platform/linux/window_offscreen.h"
#include "render/frame_clock.h"
#include "render/image_server_fixture.h"
#include "support/process_atlas.h"
#include "ui/atlas_fixture.h"

namespace tesselo::testing_support {

class AtlasPixelTest : public ImageServerTest {
 protected:
  // Window pixels.
  AtlasPixelTest(int width, int height) : width_(width), height_(height) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ImageServerTest::SetUp());
    if (!EglHeadlessContext::IsDeviceAvailable()) GTEST_SKIP() << "no EGL device";
    // The window's stepped clock starts at the wall clock, as the frame
    // clock does only before any window ticked.
    ResetFrameTime();
    SetResourceFolder(Utf8ToUtf16(VISTRAMA_RESOURCE_DIR));
    BitmapManager::SetResourcePathResolver(&ResolveInResourceFolder);
    ASSERT_TRUE(processAtlas_.Load());
    std::string error;
    window_ = WindowOffscreen::Create(nullptr, width_, height_, &error);
    ASSERT_NE(window_, nullptr) << error;
  }
  void TearDown() override {
    window_.reset();
    BitmapManager::SetResourcePathResolver(nullptr);
    SetResourceFolder(string16());
    ImageServerTest::TearDown();
  }

  const int width_;
  const int height_;
  ScopedProcessAtlas processAtlas_;
  std::unique_ptr<WindowOffscreen> window_;
};

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_UI_ATLAS_PIXEL_FIXTURE_H_
