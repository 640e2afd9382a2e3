// RenderBuffer over framebuffer objects, optionally multisampled and resolved
// into a colour texture with a blit.
#ifndef VISTRAMA_CORE_RENDER_RENDER_BUFFER_GL_H_
#define VISTRAMA_CORE_RENDER_RENDER_BUFFER_GL_H_

#include <GL/glew.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/render/render_buffer.h"

namespace tesselo {

// The multisampling a target gets.
struct MultisampleMode {
  bool multisample = false;
  bool coverage = false;
  int coverageSamples = 0;
  int colorSamples = 0;
};

// Decides the mode from the driver's answers: max_samples is
// GL_MAX_SAMPLES_EXT; with the coverage extension, coverage_modes holds the
// (coverage samples, colour samples) pairs it lists.
MultisampleMode ChooseMultisampleMode(int max_samples, bool has_coverage_extension,
                                      const std::vector<int>& coverage_modes);

// The status text of a framebuffer status: empty for complete (0x8CD5), one of
// the fixed texts, or "Unknown error <status>".
std::string FramebufferStatusText(GLenum status);

// Checks the status of the framebuffer bound to target; prints its text on
// standard output when incomplete. True when complete.
bool CheckFramebufferStatus(GLenum target);

class RenderBufferGL : public RenderBuffer {
 public:
  // What a window's CreateRenderBuffer does: null unless framebuffer objects
  // and either non-power-of-two textures or OpenGL 2.0 are present, or when a
  // side is not positive or exceeds the texture limit. Context current.
  static std::unique_ptr<RenderBufferGL> Create(int width, int height, bool multisample);

  // Context current. Samples 2 (or the coverage mode) when multisampling is
  // asked for and the blit and multisample extensions exist; otherwise a
  // plain texture target.
  RenderBufferGL(uint32_t width, int32_t height, bool multisample);
  ~RenderBufferGL() override;

  void Begin() override;
  // For a multisampled target: blits the samples into the colour texture,
  // skipping the blit when either framebuffer is incomplete (the status text
  // is printed). The draw and read framebuffers bound at Begin are bound
  // again at the end in every case.
  void End() override;
  void Unbind() override;

  uint32_t width() const { return width_; }
  int32_t height() const { return height_; }
  GLuint framebuffer() const { return framebuffer_; }
  GLuint resolve_framebuffer() const { return resolveFramebuffer_; }
  GLuint color_renderbuffer() const { return colorRenderbuffer_; }
  GLuint color_texture() const { return colorTexture_; }
  const MultisampleMode& mode() const { return mode_; }

 private:
  uint32_t width_;
  int32_t height_;
  GLuint framebuffer_ = 0;
  GLuint resolveFramebuffer_ = 0;
  GLuint colorRenderbuffer_ = 0;
  GLuint colorTexture_ = 0;
  // What Begin found bound, for End.
  GLuint previousDraw_ = 0;
  GLuint previousRead_ = 0;
  MultisampleMode mode_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_RENDER_BUFFER_GL_H_
