// An off-screen render target: draw between Begin and End, then draw its
// colour texture (Window::DrawRenderBuffer).
#ifndef VISTRAMA_CORE_RENDER_RENDER_BUFFER_H_
#define VISTRAMA_CORE_RENDER_RENDER_BUFFER_H_

namespace tesselo {

// Every call needs the creating window's context current; main thread only.
class RenderBuffer {
 public:
  // Deleted by its owner with the context current.
  virtual ~RenderBuffer() = default;
  // Binds the drawing framebuffer, remembering the one bound before (a
  // window may draw into a framebuffer of its own).
  virtual void Begin() = 0;
  // Resolves a multisampled target into the colour texture; binds again the
  // framebuffer bound at Begin (0 when Begin was not called).
  virtual void End() = 0;
  // Binds framebuffer 0.
  virtual void Unbind() = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_RENDER_BUFFER_H_
