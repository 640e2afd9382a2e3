#ifndef VISTRAMA_CORE_RENDER_WINDOW_H_
#define VISTRAMA_CORE_RENDER_WINDOW_H_

#include "core/render/aligned.h"
#include "core/render/geometry.h"
#include "core/render/gpu_program.h"
#include "core/render/render_buffer.h"
#include "core/render/transform3d.h"

namespace tesselo {

class Layer;

// Per-frame state a window shares with its layers (the part the layer tree
// reads so far).
struct WindowState {
  // Visible rectangle in camera units: {-aspect, -1, 2 * aspect, 2}.
  TSRect cameraBounds;
  float aspect = 0.0f;
  // Pixels per camera unit (half the viewport height in pixels).
  float devicePixelRatio = 0.0f;
  // Layer under the mouse, layer that accepted the current press, layer with
  // keyboard focus. Raw links; a layer clears them when it leaves the window.
  Layer* hit = nullptr;
  Layer* active = nullptr;
  Layer* focus = nullptr;
};

// One wall window: owns the root of a layer tree (it does not delete layers).
// Main thread only. So far only what the layer tree calls on it.
class Window : public Aligned<16u> {
 public:
  virtual ~Window() = default;

  WindowState& GetState() { return state_; }
  const WindowState& GetState() const { return state_; }

  // Maps the scene to camera units on the plane at distance 1, the space of
  // the mouse location.
  const Transform3D& GetHitTestMatrix() const { return hit_test_matrix_; }

  // Camera units to window pixels (origin top-left).
  TSPoint CameraToPixel(const TSPoint& c) const {
    const double w = static_cast<double>(state_.devicePixelRatio) * state_.cameraBounds.size.w;
    const double h = static_cast<double>(state_.devicePixelRatio) * state_.cameraBounds.size.h;
    const double a = w / h;
    return TSPoint{static_cast<float>(w / (2 * a) * (a + c.x)),
                   static_cast<float>((c.y + 1) * h / 2)};
  }

  // Asks the focus manager to give keyboard focus to layer (none removes it).
  // Without a focus manager (so far) nothing changes and the result is false.
  virtual bool SetFocus(Layer* layer) { return false; }

  // A program for the description's profile in this window's context; the
  // caller owns it. The base has none.
  virtual GpuProgram* CreateGpuProgram(const GpuProgramDescription& description) { return nullptr; }
  // An off-screen target of width by height pixels; the caller owns it. The
  // base has none.
  virtual RenderBuffer* CreateRenderBuffer(int width, int height, bool multisample) {
    return nullptr;
  }

 protected:
  WindowState state_;
  Transform3D hit_test_matrix_ = Transform3D::Identity;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_WINDOW_H_
