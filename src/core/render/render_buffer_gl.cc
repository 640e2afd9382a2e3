/*
 * Renders into an off-screen framebuffer and leaves the result in a colour texture. Create checks
 * driver support and size, and the constructor picks a multisample mode and allocates the GL
 * objects. Without multisampling the texture is attached to framebuffer_ and drawn into directly;
 * with it, drawing goes to a renderbuffer and End copies the result into the texture through
 * resolveFramebuffer_. Begin stores the current bindings in the object and End puts them back, so
 * a second Begin on the same object before End overwrites what was saved.
 */
#include "core/render/render_buffer_gl.h"

#include <cstdio>

#include "core/foundation/thread_check.h"

namespace tesselo {
namespace {

// Bound on the coverage-mode list read from the driver.
constexpr int kMaxCoverageModes = 64;
// Sample count for storage made without a coverage mode. The driver's maximum only decides whether
// multisampling is used at all.
constexpr int kPlainMultisampleSamples = 2;

}  // namespace

// coverage_modes is a flat list of pairs, coverage samples first. For {4,4, 8,4, 16,4, 16,8} the
// first pair is skipped, 8/4 is taken, 16/4 replaces it, and 16/8 does not because its coverage is
// no higher; the result is 16 coverage and 4 colour samples.
MultisampleMode ChooseMultisampleMode(int max_samples, bool has_coverage_extension,
                                      const std::vector<int>& coverage_modes) {
  MultisampleMode mode;
  if (has_coverage_extension) {
    // The mode with the most coverage samples among those that have more
    // coverage than colour samples.
    bool found = false;
    // Testing i + 1 keeps the pair read in bounds and ignores an odd value at the end.
    for (size_t i = 0; i + 1 < coverage_modes.size(); i += 2) {
      const int coverage = coverage_modes[i];
      const int color = coverage_modes[i + 1];
      if (coverage <= color) continue;
      if (!found || coverage > mode.coverageSamples) {
        mode.coverageSamples = coverage;
        mode.colorSamples = color;
        found = true;
      }
    }
    // With the extension present but no usable pair, or an empty list, the default mode is
    // returned; max_samples is not used as a fallback.
    if (!found) return MultisampleMode();
  } else {
    mode.colorSamples = max_samples;
  }
  mode.multisample = mode.colorSamples > 0;
  mode.coverage = mode.coverageSamples > mode.colorSamples;
  if (!mode.coverage) mode.coverageSamples = 0;
  return mode;
}

std::string FramebufferStatusText(GLenum status) {
  switch (status) {
    case GL_FRAMEBUFFER_COMPLETE_EXT:
      return std::string();
    case 0x8CD6:
      return "Framebuffer incomplete attachment";
    case 0x8CD7:
      return "Framebuffer incomplete, missing attachment";
    case 0x8CD9:
      return "Framebuffer incomplete, attached images must have same dimensions";
    case 0x8CDA:
      return "Framebuffer incomplete, attached images must have same format";
    case 0x8CDB:
      return "Framebuffer incomplete, missing draw buffer";
    case 0x8CDC:
      return "Framebuffer incomplete, missing read buffer";
    case 0x8CDD:
      return "Unsupported framebuffer format";
    default:
      // Statuses without a case appear in decimal, so 0x8CD8 would read "Unknown error 36056".
      return "Unknown error " + std::to_string(static_cast<int>(status));
  }
}

bool CheckFramebufferStatus(GLenum target) {
  const GLenum status = glCheckFramebufferStatusEXT(target);
  if (status == GL_FRAMEBUFFER_COMPLETE_EXT) return true;
  std::printf("%s\n", FramebufferStatusText(status).c_str());
  // Flushed at once so that the message is not lost in the buffer if the process ends abnormally.
  std::fflush(stdout);
  return false;
}

std::unique_ptr<RenderBufferGL> RenderBufferGL::Create(int width, int height, bool multisample) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!GLEW_EXT_framebuffer_object) return nullptr;
  // The sides are used as given, not rounded up to powers of two, so the driver needs the
  // extension or OpenGL 2.0, where this is core.
  if (!GLEW_ARB_texture_non_power_of_two && !GLEW_VERSION_2_0) return nullptr;
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  // Must come before the cast to uint32_t below, which would turn a negative width into a huge
  // one.
  if (width <= 0 || height <= 0 || width > max_size || height > max_size) return nullptr;
  return std::make_unique<RenderBufferGL>(static_cast<uint32_t>(width), height, multisample);
}

RenderBufferGL::RenderBufferGL(uint32_t width, int32_t height, bool multisample)
    : width_(width), height_(height) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Both extensions are needed: one provides the multisampled storage, the other the blit with
  // which End resolves it. If either is absent, mode_ is left as it was initialised.
  if (multisample && GLEW_EXT_framebuffer_blit && GLEW_EXT_framebuffer_multisample) {
    GLint max_samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES_EXT, &max_samples);
    std::vector<int> coverage_modes;
    const bool has_coverage = GLEW_NV_framebuffer_multisample_coverage;
    if (has_coverage) {
      GLint count = 0;
      glGetIntegerv(GL_MAX_MULTISAMPLE_COVERAGE_MODES_NV, &count);
      // Each mode takes two integers, hence the doubled size below. A count outside 1 to 64 leaves
      // the list empty, and ChooseMultisampleMode then returns its default.
      if (count > 0 && count <= kMaxCoverageModes) {
        std::vector<GLint> modes(2 * count);
        glGetIntegerv(GL_MULTISAMPLE_COVERAGE_MODES_NV, modes.data());
        coverage_modes.assign(modes.begin(), modes.end());
      }
    }
    mode_ = ChooseMultisampleMode(max_samples, has_coverage, coverage_modes);
  }

  glGenFramebuffersEXT(1, &framebuffer_);

  // Client storage exists only on Apple's drivers; elsewhere the enum is an error.
  const bool client_storage = GLEW_APPLE_client_storage;
  if (client_storage) glPixelStorei(GL_UNPACK_CLIENT_STORAGE_APPLE, GL_FALSE);
  glGenTextures(1, &colorTexture_);
  glBindTexture(GL_TEXTURE_2D, colorTexture_);
  // The texture has only level 0, and GL's default minification filter expects mipmaps, without
  // which the texture would be incomplete and not sample properly.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A null pointer allocates storage without filling it, so the contents are undefined until
  // something is drawn or cleared.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width_), height_, 0, GL_BGRA,
               GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (client_storage) glPixelStorei(GL_UNPACK_CLIENT_STORAGE_APPLE, GL_TRUE);

  if (!mode_.multisample) {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer_);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                              colorTexture_, 0);
  } else {
    glGenFramebuffersEXT(1, &resolveFramebuffer_);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, resolveFramebuffer_);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                              colorTexture_, 0);
    glGenRenderbuffersEXT(1, &colorRenderbuffer_);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, colorRenderbuffer_);
    if (mode_.coverage) {
      glRenderbufferStorageMultisampleCoverageNV(GL_RENDERBUFFER_EXT, mode_.coverageSamples,
                                                 mode_.colorSamples, GL_RGBA8,
                                                 static_cast<GLsizei>(width_), height_);
    } else {
      glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, kPlainMultisampleSamples, GL_RGBA8,
                                          static_cast<GLsizei>(width_), height_);
    }
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer_);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                 colorRenderbuffer_);
  }
  // Leaves framebuffer 0 bound, not the one bound on entry; code that was drawing into another
  // framebuffer has to bind it again.
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

RenderBufferGL::~RenderBufferGL() {
  if (framebuffer_) glDeleteFramebuffersEXT(1, &framebuffer_);
  // This framebuffer and the renderbuffer are created only for a multisampled target, hence the
  // tests.
  if (resolveFramebuffer_) glDeleteFramebuffersEXT(1, &resolveFramebuffer_);
  if (colorRenderbuffer_) glDeleteRenderbuffersEXT(1, &colorRenderbuffer_);
  if (colorTexture_) glDeleteTextures(1, &colorTexture_);
}

void RenderBufferGL::Begin() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  GLint draw = 0;
  GLint read = 0;
  // Draw and read bindings can differ, so they are saved separately; the bind below replaces both.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &draw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &read);
  previousDraw_ = static_cast<GLuint>(draw);
  previousRead_ = static_cast<GLuint>(read);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer_);
}

void RenderBufferGL::End() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (mode_.multisample) {
    glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, framebuffer_);
    glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, resolveFramebuffer_);
    // Both checks run before the test, so each incomplete framebuffer gets its message. If either
    // fails, the blit is skipped and the texture keeps its previous contents, but the bindings are
    // still restored.
    const bool read_complete = CheckFramebufferStatus(GL_READ_FRAMEBUFFER_EXT);
    const bool draw_complete = CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER_EXT);
    // Blitting from or into an incomplete framebuffer is an error at best.
    if (read_complete && draw_complete) {
      glDisable(GL_BLEND);
      // Source and destination rectangles are the same size because a multisampled blit cannot
      // scale.
      glBlitFramebufferEXT(0, 0, static_cast<GLint>(width_), height_, 0, 0,
                           static_cast<GLint>(width_), height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      // Blending is on after a resolve, whatever its state was before.
      glEnable(GL_BLEND);
    }
  }
  // Without multisampling this is all End does, since the drawing already went into the texture.
  glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, previousDraw_);
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, previousRead_);
}

// Unlike End, this neither resolves nor returns to the framebuffer saved by Begin.
void RenderBufferGL::Unbind() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

}  // namespace tesselo
