#ifndef VISTRAMA_TESTS_RENDER_FAKE_WINDOW_H_
#define VISTRAMA_TESTS_RENDER_FAKE_WINDOW_H_

#include <string>
#include <vector>

#include "core/render/window.h"

namespace tesselo {

// A window without a platform: drawing calls are recorded, the clock is set
// by the test.
class RecordingWindow : public Window {
 public:
  explicit RecordingWindow(WindowOwner* owner = nullptr) : Window(owner) {}

  struct DrawCall {
    std::string op;
    Quad quad;
    TexQuad coords;
    float opacity = 0.0f;
  };

  void Close() override {}
  void SetCursorHidden(bool) override {}
  void EnterFullScreen() override {}
  void ExitFullScreen() override {}
  void ToggleFullScreen() override {}
  bool IsFullScreen() override { return false; }
  bool IsRenderTimerRunning() override { return false; }
  void SetCursor(int) override {}
  void SetBlendMode(int) override {}
  using Window::SetColor;
  void SetColor(float, float, float, float) override {}
  void SetAlpha(float) override {}
  void Clear(float, float, float, float) override {}
  void FillQuad(const Quad& quad) override { calls.push_back({"fill", quad, {}, GetOpacity()}); }
  void FillQuadColors(const Quad& quad, const TSColor colors[4]) override {
    calls.push_back({"colors", quad, {}, GetOpacity()});
    for (int i = 0; i < 4; ++i) last_colors[i] = colors[i];
  }
  void DrawTexture(const Quad& quad, WindowTexture*, const TexQuad& coords) override {
    calls.push_back({"texture", quad, coords, GetOpacity()});
  }
  void DrawMipTextures(const Quad& quad, MipTextureSet*, const TexQuad& coords) override {
    calls.push_back({"bitmap", quad, coords, GetOpacity()});
  }
  WindowTexture* CreateTexture(int, int, const uint32_t*) override { return nullptr; }
  bool BeginFrame() override { return begin_result; }
  void EndFrame() override { ++frames_ended; }
  void LoadTransform() override { ++transform_loads; }
  VertexBufferInstance* CreateVertexBufferInstance(VertexBuffer*, uint32_t) override {
    return nullptr;
  }
  void DrawVertexBuffer(VertexBufferInstance*, Bitmap*) override {}
  void SetClipRect(const TSRect& rect) override { clips.push_back(rect); }
  void DisableClipRect() override { ++clip_disables; }

  double Now() const override { return now; }

  void SetHitTestMatrix(const Transform3D& m) { hitTestMatrix_ = m; }
  // A hit-test matrix that puts the root's plane at depth 1 without
  // perspective, so window points equal root coordinates.
  void UseFlatHitTest() {
    Transform3D m = Transform3D::Identity;
    m.Translate(0, 0, 1);
    hitTestMatrix_ = m;
  }

  double now = 1000.0;
  bool begin_result = true;
  int frames_ended = 0;
  int transform_loads = 0;
  int clip_disables = 0;
  std::vector<TSRect> clips;
  std::vector<DrawCall> calls;
  TSColor last_colors[4];
};

// A window without a platform whose focus requests are recorded and granted
// at once; the camera can be set directly.
class FakeWindow : public RecordingWindow {
 public:
  bool SetFocus(Layer* layer) override {
    focus_requests.push_back(layer);
    state_.focus = layer;
    return true;
  }

  // The camera of a viewport.
  void SetViewport(float width, float height) { SetViewportSize(TSSize{width, height}); }

  std::vector<Layer*> focus_requests;
};

}  // namespace tesselo

#endif  // VISTRAMA_TESTS_RENDER_FAKE_WINDOW_H_
