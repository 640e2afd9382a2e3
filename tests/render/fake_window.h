#ifndef VISTRAMA_TESTS_RENDER_FAKE_WINDOW_H_
#define VISTRAMA_TESTS_RENDER_FAKE_WINDOW_H_

#include <string>
#include <vector>

#include "core/render/window.h"

namespace tesselo {

// A window without a platform: drawing calls and drawing state changes
// (colour, alpha, blend mode, clip pushes and pops, cursor) are recorded, the
// clock is set by the test.
class RecordingWindow : public Window {
 public:
  explicit RecordingWindow(WindowOwner* owner = nullptr) : Window(owner) {}

  // One drawing, with the state it was drawn in.
  struct DrawCall {
    std::string op;
    Quad quad;
    TexQuad coords;
    float opacity = 0.0f;
    TSColor color;       // The last SetColor (SetAlpha: white at that alpha).
    int blendMode = -1;  // The last SetBlendMode; -1 before any.
    bool clipped = false;
    TSRect clip;  // Window pixels, when clipped.
  };

  // A change of the clip: "push", "pop" (the rectangle is the one restored,
  // all zero when none is left) or "set" (a direct SetClipRect at the same
  // depth).
  struct ClipEvent {
    std::string op;
    TSRect rect;
    size_t depth = 0;
  };

  void Close() override {}
  void SetCursorHidden(bool) override {}
  void EnterFullScreen() override {}
  void ExitFullScreen() override {}
  void ToggleFullScreen() override {}
  bool IsFullScreen() override { return false; }
  bool IsRenderTimerRunning() override { return false; }
  void SetCursor(int kind) override { cursors.push_back(kind); }
  void SetBlendMode(int mode) override {
    blend_mode = mode;
    blend_modes.push_back(mode);
  }
  using Window::SetColor;
  void SetColor(float r, float g, float b, float a) override {
    color = TSColor{r, g, b, a};
    colors.push_back(color);
  }
  void SetAlpha(float a) override {
    color = TSColor{1, 1, 1, a};
    colors.push_back(color);
    alphas.push_back(a);
  }
  void Clear(float, float, float, float) override {}
  void FillQuad(const Quad& quad) override { Record("fill", quad, {}); }
  void FillQuadColors(const Quad& quad, const TSColor colors[4]) override {
    Record("colors", quad, {});
    for (int i = 0; i < 4; ++i) last_colors[i] = colors[i];
  }
  void DrawTexture(const Quad& quad, WindowTexture*, const TexQuad& coords) override {
    Record("texture", quad, coords);
  }
  void DrawMipTextures(const Quad& quad, MipTextureSet*, const TexQuad& coords) override {
    Record("bitmap", quad, coords);
  }
  WindowTexture* CreateTexture(int, int, const uint32_t*) override { return nullptr; }
  bool BeginFrame() override { return begin_result; }
  void EndFrame() override { ++frames_ended; }
  void LoadTransform() override { ++transform_loads; }
  VertexBufferInstance* CreateVertexBufferInstance(VertexBuffer*, uint32_t) override {
    return nullptr;
  }
  void DrawVertexBuffer(VertexBufferInstance*, Bitmap*) override {}
  void SetClipRect(const TSRect& rect) override {
    clips.push_back(rect);
    const size_t depth = GetClipDepth();
    clip_events.push_back({depth > clip_depth_   ? "push"
                           : depth < clip_depth_ ? "pop"
                                                 : "set",
                           rect, depth});
    clip_depth_ = depth;
    clipped_ = true;
    clip_ = rect;
  }
  void DisableClipRect() override {
    ++clip_disables;
    clip_events.push_back({"pop", TSRect{}, 0});
    clip_depth_ = 0;
    clipped_ = false;
  }

  double Now() const override { return now; }

  void SetHitTestMatrix(const Transform3D& m) { hitTestMatrix_ = m; }
  // A hit-test matrix that puts the root's plane at depth 1 without
  // perspective, so window points equal root coordinates.
  void UseFlatHitTest() {
    Transform3D m = Transform3D::Identity;
    m.Translate(0, 0, 1);
    hitTestMatrix_ = m;
  }

  // Drops what was recorded so far (a benchmark drawing many frames would
  // otherwise time the lists' growth).
  void ForgetRecords() {
    clips.clear();
    clip_events.clear();
    calls.clear();
    colors.clear();
    alphas.clear();
    blend_modes.clear();
    cursors.clear();
  }

  double now = 1000.0;
  bool begin_result = true;
  int frames_ended = 0;
  int transform_loads = 0;
  int clip_disables = 0;
  std::vector<TSRect> clips;
  std::vector<ClipEvent> clip_events;
  std::vector<DrawCall> calls;
  TSColor last_colors[4];
  // State changes in call order, and the current colour and blend mode.
  std::vector<TSColor> colors;
  std::vector<float> alphas;
  std::vector<int> blend_modes;
  std::vector<int> cursors;
  TSColor color{1, 1, 1, 1};
  int blend_mode = -1;

 private:
  void Record(const char* op, const Quad& quad, const TexQuad& coords) {
    DrawCall call;
    call.op = op;
    call.quad = quad;
    call.coords = coords;
    call.opacity = GetOpacity();
    call.color = color;
    call.blendMode = blend_mode;
    call.clipped = clipped_;
    call.clip = clip_;
    calls.push_back(call);
  }

  size_t clip_depth_ = 0;
  bool clipped_ = false;
  TSRect clip_;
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
