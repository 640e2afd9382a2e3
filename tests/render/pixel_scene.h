// Helpers for scenes drawn offscreen in window pixels.
#ifndef VISTRAMA_TESTS_RENDER_PIXEL_SCENE_H_
#define VISTRAMA_TESTS_RENDER_PIXEL_SCENE_H_

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/render/layer_2d.h"
#include "core/render/transform3d.h"
#include "core/render/window.h"

namespace tesselo::testing_support {

// A layer that draws through a callback, in its own units.
class DrawingLayer : public Layer2D {
 public:
  explicit DrawingLayer(std::function<void(Window*)> draw) : draw_(std::move(draw)) {}
  void Draw(Window* window) override { draw_(window); }

 private:
  std::function<void(Window*)> draw_;
};

// Maps window pixels (origin top-left) onto the scene plane, so that the
// children below it are laid out in pixels.
inline void MakePixelRoot(Layer2D* root, const Window& window) {
  const WindowState& state = window.GetState();
  root->SetPosition(-state.aspect, -1.0f, -1.0f);
  Transform3D scale = Transform3D::Identity;
  const float s = 1.0f / state.devicePixelRatio;
  scale.Scale(s, s, 1.0f);
  root->SetTransform(scale);
}

// Draws one frame of the tree under `root` in an offscreen window and reads
// it back (8-bit RGBA, rows top first). The root is detached again before the
// frame is returned, so the layers may go before the window does.
template <class OffscreenWindow>
std::vector<uint8_t> DrawSceneFrame(OffscreenWindow* window, Layer* root) {
  window->SetRootLayer(root);
  window->Tick();
  window->Render();
  std::vector<uint8_t> frame = window->ReadFrame();
  window->SetRootLayer(nullptr);
  return frame;
}

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_RENDER_PIXEL_SCENE_H_
