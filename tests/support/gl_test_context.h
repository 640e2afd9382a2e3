// A real OpenGL context for tests: a headless EGL context on Mesa's
// surfaceless platform, current on the test thread. Tests skip only when the
// machine has no EGL device at all; a device that fails to give a context is a
// failure.
#ifndef VISTRAMA_TESTS_SUPPORT_GL_TEST_CONTEXT_H_
#define VISTRAMA_TESTS_SUPPORT_GL_TEST_CONTEXT_H_

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/egl_headless_context.h"

namespace tesselo {
namespace testing_support {

class GlContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EglHeadlessContext::IsDeviceAvailable()) {
      GTEST_SKIP() << "no EGL device on this machine";
    }
    std::string error;
    context_ = EglHeadlessContext::Create(&error);
    ASSERT_NE(context_, nullptr) << error;
  }

  void TearDown() override { context_.reset(); }

  // Reads width x height RGBA pixels of the bound read framebuffer, bottom row
  // first, as 0xAABBGGRR words (bytes R, G, B, A in memory).
  static std::vector<uint32_t> ReadPixels(int width, int height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  static uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(a) << 24;
  }

  std::unique_ptr<EglHeadlessContext> context_;
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_GL_TEST_CONTEXT_H_
