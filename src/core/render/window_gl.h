// The drawing primitives of Window on OpenGL's fixed-function pipeline
// (compatibility profile), shared by the platform windows: an X11 window and
// an offscreen framebuffer.
#ifndef VISTRAMA_CORE_RENDER_WINDOW_GL_H_
#define VISTRAMA_CORE_RENDER_WINDOW_GL_H_

#include <cstdint>
#include <vector>

#include "core/render/dithered_gradient.h"
#include "core/render/mip_textures.h"
#include "core/render/window.h"

namespace tesselo {

// A 2D RGBA texture of premultiplied pixels. Deleted while its window's
// context is current.
class TextureGL : public WindowTexture {
 public:
  // Rows top first, 0xAARRGGBB words; pixels may be null (contents undefined).
  // Context current.
  TextureGL(int width, int height, const uint32_t* pixels);
  ~TextureGL() override;
  TextureGL(const TextureGL&) = delete;
  TextureGL& operator=(const TextureGL&) = delete;

  TSSize GetSize() const override;
  unsigned int name() const { return name_; }
  // Replaces the contents (same size). Context current.
  void Upload(const uint32_t* pixels);

 private:
  unsigned int name_ = 0;
  int width_;
  int height_;
};

// One level of a mip chain as a 2D texture. Storage is made at once; the
// pixels arrive through UploadRegion (the record's first GetTexture uploads
// the whole level).
class BitmapTextureGL : public BitmapTextureInstance {
 public:
  // Context current.
  BitmapTextureGL(Window* window, MipTextureSet* set, int level);
  ~BitmapTextureGL() override;

  void ReleaseGpu(bool context_going) override;
  void Restore() override {}
  bool UploadRegion(const TSRect& rect) override;
  bool IsRectangleTexture() const override { return false; }
  BitmapBufferPtr GetPixels() override;

  unsigned int name() const { return name_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Uploads done so far (tests, statistics).
  int upload_count() const { return uploadCount_; }

 private:
  unsigned int name_ = 0;
  int width_ = 0;
  int height_ = 0;
  int uploadCount_ = 0;
};

// Main thread; every primitive needs the context current, which BeginFrame
// of the platform subclass ensures.
class WindowGL : public Window {
 public:
  explicit WindowGL(WindowOwner* owner = nullptr) : Window(owner) {}

  void SetBlendMode(int mode) override;
  using Window::SetColor;
  void SetColor(float r, float g, float b, float a) override;
  void SetAlpha(float a) override;
  void Clear(float r, float g, float b, float a) override;
  void FillQuad(const Quad& quad) override;
  // Dithered (when the preference is on) where the colour changes by less
  // than an 8-bit step per pixel.
  void FillQuadColors(const Quad& quad, const TSColor colors[4]) override;
  void DrawTexture(const Quad& quad, WindowTexture* texture, const TexQuad& coords) override;
  WindowTexture* CreateTexture(int width, int height, const uint32_t* pixels) override;
  BitmapTextureInstance* CreateBitmapTexture(MipTextureSet* set, int level) override;
  // Draws the chosen level, mixed with the next smaller one by the blend when
  // three texture units exist.
  void DrawMipTextures(const Quad& quad, MipTextureSet* set, const TexQuad& coords) override;
  // Runs of quads that take the same levels go down in one draw, their
  // colours in a colour array.
  void DrawMipTexturesTinted(MipTextureSet* set, const Quad* quads, const TexQuad* coords,
                             const TSColor* colors, int count) override;
  GpuProgram* CreateGpuProgram(const GpuProgramDescription& description) override;
  RenderBuffer* CreateRenderBuffer(int width, int height, bool multisample) override;
  void DrawRenderBuffer(const Quad& quad, RenderBuffer* buffer) override;
  // The texture bound on unit 0 (by the caller, or the effect it began) over
  // vertices (x0,y0) (x0,y1) (x1,y1) (x1,y0) under the current matrix, with
  // texture coordinates (0,0) (0,1) (1,1) (1,0). The client arrays, the
  // binding and the enables are as before afterwards.
  void DrawTexturedRect(float x0, float y0, float x1, float y1) override;
  void LoadTransform() override;

  // Rectangle textures (GL_TEXTURE_RECTANGLE_ARB, coordinates in pixels) of
  // premultiplied BGRA pixels, for a cell that uploads a page's surface
  // itself. Names are owned by the caller, who hands them back through
  // DeleteTextureLater. Context current for all but DeleteTextureLater.
  // A new texture with linear filters and clamped edges, no storage yet; 0
  // when none can be made.
  unsigned int CreateRectangleTexture();
  // Defines the whole texture (`define`: storage GL_RGBA8 of width x height)
  // or replaces its whole image from `pixels` (GL_BGRA,
  // GL_UNSIGNED_INT_8_8_8_8_REV), rows top first, `row_pixels` apart.
  void UploadRectangleTexture(unsigned int name, int width, int height, int row_pixels,
                              const void* pixels, bool define);
  // The texture over `rect` (current units) as one triangle strip, texture
  // coordinates (0, 0) to `texture_pixels`, tinted by the current colour.
  void DrawRectangleTexture(unsigned int name, const TSRect& rect, const TSSize& texture_pixels);
  // Any time: deleted at the next PrepareFrame (context current); a window
  // destroyed first takes it with its context.
  void DeleteTextureLater(unsigned int name);
  // Uploads of rectangle textures so far (defined, replaced).
  int rectangle_defines() const { return rectangleDefines_; }
  int rectangle_replaces() const { return rectangleReplaces_; }

  VertexBufferInstance* CreateVertexBufferInstance(VertexBuffer* buffer,
                                                   uint32_t resource_id) override;
  // The level comes from the buffer's bounds on screen; levels above 3 are
  // drawn from level 3, the last the vertices carry coordinates for.
  void DrawVertexBuffer(VertexBufferInstance* instance, Bitmap* bitmap) override;
  void SetClipRect(const TSRect& rect) override;
  void DisableClipRect() override;

  // Frees the GL objects the window made for itself (the gradient dither
  // programs and noise texture). The platform window calls it with the
  // context current before the context goes; drawing again makes them anew.
  void ReleaseGlResources();
  const GradientDither& gradient_dither() const { return dither_; }

 protected:
  // Sets the GL state a frame starts from (viewport, blending, matrices) and
  // forgets cached bindings. Subclasses call it from BeginFrame with the
  // context current.
  void PrepareFrame();
  // Forgets the cached texture binding (after others used the context).
  void ResetTextureState();

 private:
  // Binds a 2D texture on unit 0; 0 unbinds. Cached.
  void BindTexture(unsigned int name);
  void BindTexture(TextureGL* texture) { BindTexture(texture != nullptr ? texture->name() : 0u); }
  // Quads are transformed here, into clip space, and drawn with an identity
  // model-view: a matrix change per layer would otherwise cost the driver a
  // state validation per quad. Vertex buffers (many quads) load the matrix.
  void TransformQuad(const Quad& quad, float out[16]);
  void UseIdentityModelView();
  void UseCurrentModelView();

  // The textures a quad of a mip chain is drawn from: its level and, mixed
  // in by the blend, the next smaller one.
  struct MipPick {
    BitmapTextureGL* texture = nullptr;
    BitmapTextureGL* next = nullptr;
    int level = 0;
    float blend = 0.0f;
    bool SameLevels(const MipPick& o) const {
      return texture == o.texture && next == o.next && (next == nullptr || blend == o.blend);
    }
  };
  // False when the level cannot be made ready (the quad is not drawn).
  bool PickMipTextures(const Quad& quad, MipTextureSet* set, const TexQuad& coords, MipPick* pick);
  // Binds the pick's level on unit 0 and mixes in or stops mixing the next;
  // points the vertex array at `clip` and each level's coordinates at its
  // own array (`uv1` is read only when the next level is mixed).
  void BindMipPick(const MipPick& pick, const float* clip, const float* uv0, const float* uv1);
  // Level-0 pixels to each level's texture units.
  static void MipCoords(const MipPick& pick, const TexQuad& coords, float uv0[8], float uv1[8]);
  // Three texture units exist (two levels mixed, then the vertex colour).
  bool CanCrossfade();
  // Sets units 1 and 2 to mix `next` into unit 0's texture by `blend`. The
  // setup stays until StopMixing, which every other kind of drawing calls
  // first, so consecutive mixed draws pay for it once.
  void MixNextLevel(unsigned int next, float blend);
  void StopMixing();
  // Whether a gradient with this colour change is drawn dithered; makes the
  // dither resources on first need.
  bool ShouldDither(const Quad& quad, const TSColor& delta);

  enum class ModelView { kUnknown, kIdentity, kCurrent };
  int crossfade_ = -1;
  bool mixing_ = false;
  float mixBlend_ = 0.0f;
  ModelView modelView_ = ModelView::kUnknown;
  unsigned int boundTexture_ = 0;
  bool texturing_ = false;
  float color_[4] = {1, 1, 1, 1};
  GradientDither dither_;
  std::vector<unsigned int> texturesToDelete_;
  int rectangleDefines_ = 0;
  int rectangleReplaces_ = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_WINDOW_GL_H_
