/*
 * Checks an offscreen render target, first its pure helpers and then the target itself on a real
 * GL context. The helper tests feed in made-up driver answers and status codes, so they need no
 * context. The others create a buffer, draw a two-colour scene between Begin and End, and read the
 * colour texture back through a separate framebuffer. A multisampled buffer fills that texture
 * only in End, which blits the samples into it, so the pixels are read after End. Framebuffer
 * bindings and the GL error state are shared by all these steps and are checked along the way.
 */
#include "core/render/render_buffer_gl.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gl_test_context.h"

namespace tesselo {
namespace {

TEST(ChooseMultisampleMode, FromTheDriversAnswers) {
  // The modes list holds pairs of coverage and colour samples. A pair counts only if its coverage
  // exceeds its colour samples, so {4, 4, 8, 8} gives no multisampling at all. In the last case
  // 16/4 and 16/8 tie on coverage and the earlier pair is kept. Without the coverage extension the
  // driver's maximum becomes the colour sample count.
  const struct {
    const char* name;
    int maxSamples;
    bool coverageExtension;
    std::vector<int> modes;
    bool multisample;
    bool coverage;
    int coverageSamples;
    int colorSamples;
  } cases[] = {
      {"blit and multisample only", 4, false, {}, true, false, 0, 4},
      {"no samples", 0, false, {}, false, false, 0, 0},
      {"coverage modes all equal to colour", 8, true, {4, 4, 8, 8}, false, false, 0, 0},
      {"coverage list empty", 8, true, {}, false, false, 0, 0},
      {"most coverage wins", 8, true, {8, 4, 16, 4, 4, 4, 16, 8}, true, true, 16, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MultisampleMode mode = ChooseMultisampleMode(c.maxSamples, c.coverageExtension, c.modes);
    EXPECT_EQ(mode.multisample, c.multisample);
    EXPECT_EQ(mode.coverage, c.coverage);
    EXPECT_EQ(mode.coverageSamples, c.coverageSamples);
    EXPECT_EQ(mode.colorSamples, c.colorSamples);
  }
}

TEST(FramebufferStatusText, FixedTexts) {
  // A complete framebuffer gives an empty text. Codes without a text of their own are printed in
  // decimal, so 0x8CD8 appears as 36056.
  const struct {
    GLenum status;
    const char* text;
  } cases[] = {
      {0x8CD5, ""},
      {0x8CD6, "Framebuffer incomplete attachment"},
      {0x8CD7, "Framebuffer incomplete, missing attachment"},
      {0x8CD9, "Framebuffer incomplete, attached images must have same dimensions"},
      {0x8CDA, "Framebuffer incomplete, attached images must have same format"},
      {0x8CDB, "Framebuffer incomplete, missing draw buffer"},
      {0x8CDC, "Framebuffer incomplete, missing read buffer"},
      {0x8CDD, "Unsupported framebuffer format"},
      {0x8CD8, "Unknown error 36056"},
      {0, "Unknown error 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(FramebufferStatusText(c.status), c.text);
  }
}

class RenderBufferGLTest : public testing_support::GlContextTest {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 32;

  // Clears to opaque blue and fills the triangle below the diagonal from the
  // bottom-left to the top-right corner with opaque red.
  static void DrawScene() {
    // The viewport and identity matrices make the vertices span the whole target from -1 to 1,
    // whatever state was set before.
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // This stays off after the call, so a test that checks blending around End has to enable it
    // again.
    glDisable(GL_BLEND);
    glColor4f(1, 0, 0, 1);
    glBegin(GL_TRIANGLES);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glEnd();
  }

  // The colour texture's pixels, bottom row first, read with glReadPixels
  // through a framebuffer of our own.
  static std::vector<uint32_t> TexturePixels(GLuint texture) {
    GLuint reader = 0;
    glGenFramebuffersEXT(1, &reader);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, reader);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture,
                              0);
    EXPECT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT),
              static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_EXT));
    std::vector<uint32_t> pixels = ReadPixels(kWidth, kHeight);
    // Framebuffer 0 is left bound, not the one the caller had, so callers that go on drawing
    // elsewhere must bind their own again.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &reader);
    return pixels;
  }

  static GLint BoundFramebuffer() {
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    return bound;
  }
};

TEST_F(RenderBufferGLTest, PlainTargetRendersIntoItsTexture) {
  std::unique_ptr<RenderBufferGL> buffer = RenderBufferGL::Create(kWidth, kHeight, false);
  ASSERT_NE(buffer, nullptr);
  EXPECT_FALSE(buffer->mode().multisample);
  EXPECT_EQ(buffer->resolve_framebuffer(), 0u);
  EXPECT_EQ(buffer->color_renderbuffer(), 0u);
  // Create has to leave no framebuffer of its own bound; only Begin switches the target.
  EXPECT_EQ(BoundFramebuffer(), 0);

  buffer->Begin();
  EXPECT_EQ(BoundFramebuffer(), static_cast<GLint>(buffer->framebuffer()));
  ASSERT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT),
            static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_EXT));
  DrawScene();
  buffer->End();
  EXPECT_EQ(BoundFramebuffer(), 0);

  const std::vector<uint32_t> pixels = TexturePixels(buffer->color_texture());
  // Bottom-right corner red, top-left corner blue, no blended pixels.
  EXPECT_EQ(pixels[kWidth - 1], Rgba(255, 0, 0, 255));
  EXPECT_EQ(pixels[(kHeight - 1) * kWidth], Rgba(0, 0, 255, 255));
  // With one sample per pixel the edge is hard, so each pixel has exactly one of the two colours.
  for (uint32_t pixel : pixels) {
    ASSERT_TRUE(pixel == Rgba(255, 0, 0, 255) || pixel == Rgba(0, 0, 255, 255))
        << std::hex << pixel;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderBufferGLTest, MultisampledTargetResolvesIntoItsTexture) {
  ASSERT_TRUE(GLEW_EXT_framebuffer_blit && GLEW_EXT_framebuffer_multisample);
  std::unique_ptr<RenderBufferGL> buffer = RenderBufferGL::Create(kWidth, kHeight, true);
  ASSERT_NE(buffer, nullptr);
  ASSERT_TRUE(buffer->mode().multisample);
  EXPECT_NE(buffer->resolve_framebuffer(), 0u);
  ASSERT_NE(buffer->color_renderbuffer(), 0u);
  GLint samples = 0;
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, buffer->color_renderbuffer());
  glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_SAMPLES_EXT, &samples);
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
  // GL may allocate more samples than were asked for, so only a lower bound is checked.
  EXPECT_GE(samples, 2);

  // Blending is switched off for the blit and on again afterwards.
  glEnable(GL_BLEND);
  buffer->Begin();
  DrawScene();
  // DrawScene switched blending off. Without this line End would find it disabled, and the check
  // below could not show that End restores it.
  glEnable(GL_BLEND);
  buffer->End();
  EXPECT_EQ(BoundFramebuffer(), 0);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));

  const std::vector<uint32_t> pixels = TexturePixels(buffer->color_texture());
  EXPECT_EQ(pixels[kWidth - 1], Rgba(255, 0, 0, 255));
  EXPECT_EQ(pixels[(kHeight - 1) * kWidth], Rgba(0, 0, 255, 255));
  // Samples along the diagonal edge resolve to a mix of red and blue.
  int mixed = 0;
  for (uint32_t pixel : pixels) {
    // Red sits in the lowest byte of a packed pixel and blue in the third.
    const uint32_t red = pixel & 0xFF;
    const uint32_t blue = (pixel >> 16) & 0xFF;
    if (red > 0 && red < 255 && blue > 0 && blue < 255) ++mixed;
  }
  // The edge rises 32 rows over 64 columns and so cuts about one pixel in each column. Asking for
  // more than 16 mixed pixels leaves room for drivers that place their samples differently.
  EXPECT_GT(mixed, kWidth / 4);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderBufferGLTest, IncompleteTargetSkipsTheBlitAndPrintsItsStatus) {
  std::unique_ptr<RenderBufferGL> buffer = RenderBufferGL::Create(kWidth, kHeight, true);
  ASSERT_NE(buffer, nullptr);
  ASSERT_TRUE(buffer->mode().multisample);
  buffer->Begin();
  DrawScene();
  // Take the texture away from the resolve framebuffer.
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, buffer->resolve_framebuffer());
  // Attaching texture 0 detaches the colour texture and leaves the resolve framebuffer with no
  // image, which makes it incomplete.
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
  // End expects the binding that Begin left, so the buffer's own framebuffer is put back before
  // the call.
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, buffer->framebuffer());

  ::testing::internal::CaptureStdout();
  buffer->End();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "Framebuffer incomplete, missing attachment\n");
  // A blit into an incomplete framebuffer would raise an error.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(BoundFramebuffer(), 0);
}

// A window drawing into a framebuffer of its own keeps drawing there after a
// pass through the buffer: End binds again what Begin found, not 0.
TEST_F(RenderBufferGLTest, EndRebindsTheFramebufferBoundAtBegin) {
  GLuint outer_texture = 0;
  glGenTextures(1, &outer_texture);
  glBindTexture(GL_TEXTURE_2D, outer_texture);
  // The null pointer allocates storage without filling it; an attachment with no storage would
  // make the outer framebuffer incomplete.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  GLuint outer = 0;
  glGenFramebuffersEXT(1, &outer);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, outer);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                            outer_texture, 0);
  for (bool multisample : {false, true}) {
    SCOPED_TRACE(multisample ? "multisampled" : "plain");
    std::unique_ptr<RenderBufferGL> buffer = RenderBufferGL::Create(kWidth, kHeight, multisample);
    ASSERT_NE(buffer, nullptr);
    // TexturePixels leaves framebuffer 0 bound at the end of each pass, so the second pass must
    // bind the outer one again for Begin to find it.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, outer);
    buffer->Begin();
    EXPECT_EQ(BoundFramebuffer(), static_cast<GLint>(buffer->framebuffer()));
    DrawScene();
    buffer->End();
    // A blit uses separate draw and read bindings, and GL_FRAMEBUFFER_BINDING_EXT reports only the
    // draw one. Querying both catches an End that restores just half.
    GLint draw = -1;
    GLint read = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &read);
    EXPECT_EQ(draw, static_cast<GLint>(outer));
    EXPECT_EQ(read, static_cast<GLint>(outer));
    // What is drawn next lands in the outer framebuffer.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(ReadPixels(kWidth, kHeight)[0], Rgba(0, 255, 0, 255));
    // The buffer kept its own picture.
    EXPECT_EQ(TexturePixels(buffer->color_texture())[kWidth - 1], Rgba(255, 0, 0, 255));
  }
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glDeleteFramebuffersEXT(1, &outer);
  glDeleteTextures(1, &outer_texture);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderBufferGLTest, UnbindLeavesFramebufferZero) {
  std::unique_ptr<RenderBufferGL> buffer = RenderBufferGL::Create(8, 8, false);
  ASSERT_NE(buffer, nullptr);
  buffer->Begin();
  // Unlike End, this goes to framebuffer 0 directly.
  buffer->Unbind();
  EXPECT_EQ(BoundFramebuffer(), 0);
}

TEST_F(RenderBufferGLTest, CreateRefusesImpossibleSizes) {
  GLint max_size = 0;
  // The limit differs between drivers, so the oversized cases are built from it at run time, one
  // past the maximum on either axis.
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  const struct {
    int width;
    int height;
  } cases[] = {{0, 16}, {16, 0}, {-4, 16}, {16, -4}, {max_size + 1, 16}, {16, max_size + 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    EXPECT_EQ(RenderBufferGL::Create(c.width, c.height, false), nullptr);
  }
  // A refused size must not leave a GL error behind for later checks to pick up.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace tesselo
