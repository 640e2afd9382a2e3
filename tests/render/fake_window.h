#ifndef VISTRAMA_TESTS_RENDER_FAKE_WINDOW_H_
#define VISTRAMA_TESTS_RENDER_FAKE_WINDOW_H_

#include <vector>

#include "core/render/window.h"

namespace tesselo {

// A window without a platform: focus requests are recorded and granted at
// once; the camera can be set directly.
class FakeWindow : public Window {
 public:
  bool SetFocus(Layer* layer) override {
    focus_requests.push_back(layer);
    state_.focus = layer;
    return true;
  }

  void SetHitTestMatrix(const Transform3D& m) { hit_test_matrix_ = m; }

  // The camera of a viewport: projection scaled so that the plane at
  // distance 1 is in camera units with y pointing down.
  void SetViewport(float width, float height) {
    const float aspect = width / height;
    Transform3D m = Transform3D::Frustum(-0.0001f * aspect, 0.0001f * aspect, 0.0001f, -0.0001f,
                                         0.0001f, 50.0f);
    m.Scale(aspect, -1.0f, 1.0f);
    hit_test_matrix_ = m;
    state_.aspect = aspect;
    state_.cameraBounds = {{-aspect, -1.0f}, {2 * aspect, 2.0f}};
    state_.devicePixelRatio = width / (2 * aspect);
  }

  std::vector<Layer*> focus_requests;
};

}  // namespace tesselo

#endif  // VISTRAMA_TESTS_RENDER_FAKE_WINDOW_H_
