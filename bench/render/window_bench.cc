// 500 textured layers of 256x256 covering a 1280x800 offscreen window, drawn
// through the engine's window (layer tree, matrix stack, drawing primitives)
// against raw OpenGL drawing the same textured quads in the same context.
// Each layer draws a 256x256 mip chain (four reduced levels) through the
// window's level choice and lazy uploads; raw GL binds the same level-0
// textures. Both draw through the same perspective camera.
#include <GL/glew.h>

#include <memory>
#include <vector>

#include "baseline.h"
#include "core/render/layer_2d.h"
#include "core/render/mip_textures.h"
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
    window->DrawMipTextures(Quad::FromRect(GetBounds()), textures, coords);
  }
  MipTextureSet* textures = nullptr;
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
    for (int i = 0; i < kLayers; ++i) {
      const uint32_t color =
          0xFF000000u | ((i * 97) & 0xFF) << 16 | ((i * 57) & 0xFF) << 8 | ((i * 31) & 0xFF);
      auto set = std::make_unique<MipTextureSet>();
      auto level0 = std::make_shared<BitmapBufferBase<int>>(kSide, kSide);
      std::fill(level0->pixels(), level0->pixels() + kSide * kSide, static_cast<int>(color));
      set->chain().levels[0] = level0;
      BuildMipLevels(&set->chain(), true, 0, true);
      textures.push_back(std::move(set));
      layers.push_back(std::make_unique<TextureLayer>());
      TextureLayer& layer = *layers.back();
      layer.textures = textures.back().get();
      const float x = static_cast<float>((i * 37) % (kWidth - kSide + 1));
      const float y = static_cast<float>((i * 53) % (kHeight - kSide + 1));
      layer.SetFrame({{x, y}, {kSide, kSide}});
      root.AddChild(&layer);
    }
    window->SetRootLayer(&root);
    window->Tick();
    window->Render();  // makes and uploads the level-0 textures
  }

  std::unique_ptr<WindowOffscreen> window;
  Layer2D root;
  std::vector<std::unique_ptr<TextureLayer>> layers;
  std::vector<std::unique_ptr<MipTextureSet>> textures;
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
  for (const auto& set : scene.textures) {
    MipWindowTextures* record = set->GetWindowTextures(&window);
    names.push_back(static_cast<BitmapTextureGL*>(record->textures[0])->name());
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
