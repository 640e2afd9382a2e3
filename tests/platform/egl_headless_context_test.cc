/*
 * Exercises OpenGL contexts that have no window: what kind of context it is, whether it can draw,
 * and how two of them coexist. The fixture must have a context current before a test body runs,
 * since the first two tests issue GL calls at once. Drawing goes through a texture-backed
 * framebuffer. The last test moves the current context back and forth, and each GL call there acts
 * on whichever context was made current last.
 */
#include "platform/linux/egl_headless_context.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/gl_test_context.h"

namespace tesselo {
namespace {

using EglHeadlessContextTest = testing_support::GlContextTest;

TEST_F(EglHeadlessContextTest, CompatibilityContextWithLoadedEntryPoints) {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  ASSERT_NE(version, nullptr);
  // A compatibility context keeps the fixed-function pipeline and ARB programs.
  GLint profile = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  EXPECT_EQ(profile & GL_CONTEXT_CORE_PROFILE_BIT, 0) << version;
  EXPECT_TRUE(GLEW_VERSION_2_1) << version;
  EXPECT_TRUE(GLEW_EXT_framebuffer_object);
  EXPECT_NE(glGenFramebuffersEXT, nullptr);
  EXPECT_NE(glProgramStringARB, nullptr);
  // The profile mask query exists from OpenGL 3.2 on. An older context would leave profile at 0
  // and pass the check above, but the query would raise GL_INVALID_ENUM, which is caught here.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(EglHeadlessContextTest, DrawsIntoAFramebufferWithoutASurface) {
  GLuint texture = 0;
  GLuint framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The null pointer allocates 4 by 4 texels with undefined contents, so the colour read back has
  // to come from the clear.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffersEXT(1, &framebuffer);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture,
                            0);
  ASSERT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT),
            static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_EXT));
  glViewport(0, 0, 4, 4);
  glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  for (uint32_t pixel : ReadPixels(4, 4)) EXPECT_EQ(pixel, Rgba(255, 0, 255, 255));
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glDeleteFramebuffersEXT(1, &framebuffer);
  glDeleteTextures(1, &texture);
}

TEST_F(EglHeadlessContextTest, SecondContextIsIndependentAndSwitchable) {
  std::string error;
  // Create leaves the new context current: the texture calls below go to it without a MakeCurrent.
  std::unique_ptr<EglHeadlessContext> second = EglHeadlessContext::Create(&error);
  ASSERT_NE(second, nullptr) << error;
  // Objects of the second context are not visible in the first.
  GLuint texture = 0;
  glGenTextures(1, &texture);
  // glGenTextures merely reserves a name; glIsTexture reports true once the name has been bound.
  glBindTexture(GL_TEXTURE_2D, texture);
  ASSERT_TRUE(glIsTexture(texture));
  ASSERT_TRUE(context_->MakeCurrent());
  EXPECT_FALSE(glIsTexture(texture));
  ASSERT_TRUE(second->MakeCurrent());
  EXPECT_TRUE(glIsTexture(texture));
  // This destroys the context that is current, so the first one must be made current again before
  // the next GL call.
  second.reset();
  ASSERT_TRUE(context_->MakeCurrent());
  EXPECT_NE(glGetString(GL_VERSION), nullptr);
}

}  // namespace
}  // namespace tesselo
