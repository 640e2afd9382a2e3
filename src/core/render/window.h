// The platform-neutral half of one wall window. Only the operations that the
// render resources and GPU effects call are declared here so far.
#ifndef VISTRAMA_CORE_RENDER_WINDOW_H_
#define VISTRAMA_CORE_RENDER_WINDOW_H_

#include "core/render/gpu_program.h"
#include "core/render/render_buffer.h"

namespace tesselo {

class Window {
 public:
  virtual ~Window() = default;

  // A program for the description's profile in this window's context; the
  // caller owns it. The base has none.
  virtual GpuProgram* CreateGpuProgram(const GpuProgramDescription& description) { return nullptr; }
  // An off-screen target of width by height pixels; the caller owns it. The
  // base has none.
  virtual RenderBuffer* CreateRenderBuffer(int width, int height, bool multisample) {
    return nullptr;
  }
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_WINDOW_H_
