// 500 textured layers of 256x256 covering a 1280x800 offscreen window, drawn
// through the engine's window (layer tree, matrix stack, drawing primitives)
// against raw OpenGL drawing the same textured quads in the same context.
// The textures are solid-colour 256x256 textures (bitmaps do not carry
// mip-mapped textures yet). Both draw through the same perspective camera.
#include <GL/glew.h>

#include <memory>
#include <vector>

#include "baseline.h"
#include "core/render/layer_2d.h"
#include "platform/linux/window_offscreen.h"

namespace tesselo {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kLayers = 500;
constexpr int kSide = 256;

class TextureLayer : public Layer2D {
 public:
  void Draw(Window* window) override {
    TexQuad coords;
    coords.Set(0, 0, kSide, kSide);
    window->DrawTexture(Quad::FromRect(GetBounds()), texture, coords);
  }
  WindowTexture* texture = nullptr;
};

// One window, its textures and its tree, shared by both benchmarks.
struct Scene {
  Scene() {
    window = WindowOffscreen::Create(nullptr, kWidth, kHeight);
    if (window == nullptr) return;
    const WindowState& state = window->GetState();
    root.SetPosition(-state.aspect, -1.0f, -1.0f);
    Transform3D scale = Transform3D::Identity;
    scale.Scale(1.0f / state.devicePixelRatio, 1.0f / state.devicePixelRatio, 1.0f);
    root.SetTransform(scale);
    std::vector<uint32_t> pixels(kSide * kSide);
    for (int i = 0; i < kLayers; ++i) {
      const uint32_t color =
          0xFF000000u | ((i * 97) & 0xFF) << 16 | ((i * 57) & 0xFF) << 8 | ((i * 31) & 0xFF);
      std::fill(pixels.begin(), pixels.end(), color);
      textures.emplace_back(window->CreateTexture(kSide, kSide, pixels.data()));
      layers.push_back(std::make_unique<TextureLayer>());
      TextureLayer& layer = *layers.back();
      layer.texture = textures.back().get();
      const float x = static_cast<float>((i * 37) % (kWidth - kSide + 1));
      const float y = static_cast<float>((i * 53) % (kHeight - kSide + 1));
      layer.SetFrame({{x, y}, {kSide, kSide}});
      root.AddChild(&layer);
    }
    window->SetRootLayer(&root);
    window->Tick();
  }

  std::unique_ptr<WindowOffscreen> window;
  Layer2D root;
  std::vector<std::unique_ptr<TextureLayer>> layers;
  std::vector<std::unique_ptr<WindowTexture>> textures;
};

Scene& GetScene() {
  static Scene* scene = new Scene();
  return *scene;
}

void EngineDraw(benchmark::State& state) {
  Scene& scene = GetScene();
  if (scene.window == nullptr) {
    state.SkipWithError("no offscreen window");
    return;
  }
  for (auto _ : state) {
    scene.window->SetNeedsRedraw();
    scene.window->Tick();
    scene.window->Render();  // ends with glFinish
  }
  state.SetItemsProcessed(state.iterations() * kLayers);
}

void RawGlDraw(benchmark::State& state) {
  Scene& scene = GetScene();
  if (scene.window == nullptr) {
    state.SkipWithError("no offscreen window");
    return;
  }
  WindowOffscreen& window = *scene.window;
  // The same frame set-up as the engine's, then one matrix for all quads.
  window.BeginFrame();
  window.EndFrame();
  // The same camera as the engine's: the root's pixel mapping, then the
  // perspective projection, loaded once for all quads.
  Transform3D root_matrix = Transform3D::Identity;
  scene.root.ApplyTransform(root_matrix);
  const Transform3D m = Transform3D::Multiply(root_matrix, window.GetProjection());
  static const float kCoords[8] = {0, 1, 1, 1, 1, 0, 0, 0};
  std::vector<GLuint> names;
  for (const auto& texture : scene.textures) {
    names.push_back(static_cast<TextureGL*>(texture.get())->name());
  }
  for (auto _ : state) {
    window.BeginFrame();
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m.m);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
    glTexCoordPointer(2, GL_FLOAT, 0, kCoords);
    for (int i = 0; i < kLayers; ++i) {
      const TSRect frame = scene.layers[i]->GetFrame();
      const float x1 = frame.origin.x, y1 = frame.origin.y;
      const float x2 = x1 + frame.size.w, y2 = y1 + frame.size.h;
      const float quad[12] = {x1, y2, 0, x2, y2, 0, x2, y1, 0, x1, y1, 0};
      glBindTexture(GL_TEXTURE_2D, names[i]);
      glVertexPointer(3, GL_FLOAT, 0, quad);
      glDrawArrays(GL_QUADS, 0, 4);
    }
    glFinish();
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  state.SetItemsProcessed(state.iterations() * kLayers);
}

VISTRAMA_BENCHMARK_WITH_BASELINE("Window/500TexturedLayers", EngineDraw, "raw GL", RawGlDraw);

}  // namespace
}  // namespace tesselo
