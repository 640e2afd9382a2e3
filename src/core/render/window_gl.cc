/*
 * Draws a window's quads, bitmaps, vertex buffers and render buffers with fixed-function OpenGL,
 * and mirrors the bound texture, texture-unit setup and model-view in members so that repeated GL
 * calls can be skipped. PrepareFrame puts GL and these members into a known state for a frame.
 * Plain quads are transformed on the CPU and drawn under an identity model-view, while buffers
 * load the current matrix. Bitmaps first pick and upload their mip levels, then bind them, because
 * creating a texture resets the bindings. Two levels may be crossfaded through extra texture
 * units, which StopMixing must undo before a draw of another kind.
 */
#include "core/render/window_gl.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "core/foundation/thread_check.h"
#include "core/render/bitmap.h"
#include "core/render/gpu_program_gl.h"
#include "core/render/render_buffer_gl.h"
#include "core/render/vertex_buffer.h"

namespace tesselo {
namespace {

// A colour for GL: channels premultiplied by alpha, alpha by the opacity.
void Premultiply(const TSColor& color, float opacity, float out[4]) {
  const float a = color.a * opacity;
  out[0] = color.r * a;
  out[1] = color.g * a;
  out[2] = color.b * a;
  out[3] = a;
}

}  // namespace

// Fills the texture from tightly packed pixels, or leaves the contents undefined when pixels is
// null. It ends with no texture bound, so the caller must bring the window's binding cache back in
// line, as CreateTexture does.
TextureGL::TextureGL(int width, int height, const uint32_t* pixels)
    : width_(width), height_(height) {
  glGenTextures(1, &name_);
  glBindTexture(GL_TEXTURE_2D, name_);
  // GL's default minifying filter expects mip levels, and a texture with level 0 alone would then
  // be incomplete and not sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
               pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
}

TextureGL::~TextureGL() {
  if (name_ != 0) glDeleteTextures(1, &name_);
}

TSSize TextureGL::GetSize() const {
  return TSSize{static_cast<float>(width_), static_cast<float>(height_)};
}

void TextureGL::Upload(const uint32_t* pixels) {
  glBindTexture(GL_TEXTURE_2D, name_);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                  pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void WindowGL::PrepareFrame() {
  const TSSize size = GetViewport().size;
  // Rounded as the drawables round a fractional size.
  glViewport(0, 0, static_cast<GLsizei>(std::lround(size.w)),
             static_cast<GLsizei>(std::lround(size.h)));
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  // Colours are premultiplied.
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // The projection stays identity: the current matrix already carries a point to clip space,
  // whether TransformQuad or the model-view applies it.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  modelView_ = ModelView::kIdentity;
  glEnableClientState(GL_VERTEX_ARRAY);
  // Reset before the deletions below, so that boundTexture_ does not keep a name that GL may hand
  // out again.
  ResetTextureState();
  if (!texturesToDelete_.empty()) {
    glDeleteTextures(static_cast<GLsizei>(texturesToDelete_.size()), texturesToDelete_.data());
    texturesToDelete_.clear();
  }
}

// Issues its calls unconditionally, since code that bypasses BindTexture may have changed the GL
// state. StopMixing comes first because units 1 and 2 need their own clean-up; afterwards unit 0
// is active, untextured and unbound, just as the members say.
void WindowGL::ResetTextureState() {
  StopMixing();
  glActiveTexture(GL_TEXTURE0);
  glClientActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  boundTexture_ = 0;
  texturing_ = false;
}

// Expects texture unit 0 to be active. Zero only switches texturing off and keeps boundTexture_,
// so the sequence 7, 0, 7 binds once: the second 7 merely enables texturing again, and
// frameTextures_ counts one bind.
void WindowGL::BindTexture(unsigned int texture) {
  if (texture == 0) {
    if (texturing_) {
      glDisable(GL_TEXTURE_2D);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      texturing_ = false;
    }
    return;
  }
  if (!texturing_) {
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    texturing_ = true;
  }
  if (texture == boundTexture_) return;
  glBindTexture(GL_TEXTURE_2D, texture);
  boundTexture_ = texture;
  ++frameTextures_;
}

// Multiplies each corner as a row vector with the current matrix, so translation sits in m41 to
// m43; x = 0.2 under an identity matrix with m41 = 0.5 gives 0.7. The w component is kept rather
// than divided out, which lets GL clip and interpolate with correct perspective.
void WindowGL::TransformQuad(const Quad& quad, float out[16]) {
  FlushTransform();
  const Transform3D& m = GetCurrentMatrix();
  for (int i = 0; i < 4; ++i) {
    const Quad::Vertex& v = quad.v[i];
    out[4 * i] = v.x * m.m11 + v.y * m.m21 + v.z * m.m31 + m.m41;
    out[4 * i + 1] = v.x * m.m12 + v.y * m.m22 + v.z * m.m32 + m.m42;
    out[4 * i + 2] = v.x * m.m13 + v.y * m.m23 + v.z * m.m33 + m.m43;
    out[4 * i + 3] = v.x * m.m14 + v.y * m.m24 + v.z * m.m34 + m.m44;
  }
  // The corners are already in clip space; a loaded model-view would transform them a second time.
  UseIdentityModelView();
}

void WindowGL::UseIdentityModelView() {
  if (modelView_ == ModelView::kIdentity) return;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  modelView_ = ModelView::kIdentity;
}

// The flush precedes the test so that a matrix marked out of date by LoadTransform is noticed and
// loaded again.
void WindowGL::UseCurrentModelView() {
  FlushTransform();
  if (modelView_ == ModelView::kCurrent) return;
  // Row-vector matrices read column-major are the transpose OpenGL wants.
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(GetCurrentMatrix().m);
  modelView_ = ModelView::kCurrent;
}

void WindowGL::SetBlendMode(int mode) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const BlendFactors factors = GetBlendFactors(mode);
  glBlendFunc(factors.source, factors.destination);
}

// Opacity is taken in at the call. The result is kept in color_ so that draws with a colour array
// can set it again afterwards.
void WindowGL::SetColor(float r, float g, float b, float a) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Premultiply(TSColor{r, g, b, a}, GetOpacity(), color_);
  glColor4fv(color_);
}

// All four channels get the same value, which is premultiplied white: textures modulated by it
// fade evenly without a tint. a = 0.5 at opacity 0.5 gives 0.25 in each.
void WindowGL::SetAlpha(float a) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const float alpha = a * GetOpacity();
  for (float& c : color_) c = alpha;
  glColor4fv(color_);
}

// Takes the colour as it is, neither premultiplied nor scaled by the opacity. glClear obeys the
// scissor, so under SetClipRect only that rectangle is cleared.
void WindowGL::Clear(float r, float g, float b, float a) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  glClearColor(r, g, b, a);
  glClear(GL_COLOR_BUFFER_BIT);
}

void WindowGL::FillQuad(const Quad& quad) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  StopMixing();
  BindTexture(nullptr);
  float clip[16];
  TransformQuad(quad, clip);
  glVertexPointer(4, GL_FLOAT, 0, clip);
  glDrawArrays(GL_QUADS, 0, 4);
  ++frameQuads_;
}

void WindowGL::FillQuadColors(const Quad& quad, const TSColor colors[4]) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  StopMixing();
  BindTexture(nullptr);
  const float o = GetOpacity();
  float rgba[16];
  for (int i = 0; i < 4; ++i) Premultiply(colors[i], o, rgba + 4 * i);
  const TSColor delta = GradientColorDelta(colors);
  const bool dither = ShouldDither(quad, delta);
  float clip[16];
  if (dither) {
    // The dither vertex program applies the matrix itself.
    const TSSize size = GetViewport().size;
    dither_.Bind(GetCurrentMatrix(), delta, size.w, size.h);
    glVertexPointer(3, GL_FLOAT, 0, quad.v);
  } else {
    TransformQuad(quad, clip);
    glVertexPointer(4, GL_FLOAT, 0, clip);
  }
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(4, GL_FLOAT, 0, rgba);
  glDrawArrays(GL_QUADS, 0, 4);
  glDisableClientState(GL_COLOR_ARRAY);
  // Other code binds its own assembly programs between the window's draws,
  // so the dither programs do not stay bound.
  if (dither) dither_.Unbind();
  // The current colour is undefined after drawing with a colour array.
  glColor4fv(color_);
  ++frameQuads_;
}

// Each test can settle for the plain path: the window's setting, then the colour range and the
// size on screen, then whether the dither programs can be prepared. The flush keeps
// ProjectQuadSize on the current matrix.
bool WindowGL::ShouldDither(const Quad& quad, const TSColor& delta) {
  if (!GetDitheredGradients()) return false;
  FlushTransform();
  if (!ShouldDitherGradient(true, delta, ProjectQuadSize(quad))) return false;
  const TSSize size = GetViewport().size;
  return dither_.Prepare(this, static_cast<int>(size.w), static_cast<int>(size.h));
}

void WindowGL::ReleaseGlResources() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  dither_.Release();
}

// The cast requires a texture that CreateTexture made. The current colour modulates the texture,
// so SetAlpha or SetColor must come first for a fade or tint.
void WindowGL::DrawTexture(const Quad& quad, WindowTexture* texture, const TexQuad& coords) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (texture == nullptr) return;
  StopMixing();
  TextureGL* gl_texture = static_cast<TextureGL*>(texture);
  BindTexture(gl_texture->name());
  float clip[16];
  TransformQuad(quad, clip);
  // Coordinates arrive in the texture's pixels.
  const TSSize size = gl_texture->GetSize();
  const float su = 1.0f / size.w, sv = 1.0f / size.h;
  const float uv[8] = {coords.c[0].u * su, coords.c[0].v * sv, coords.c[1].u * su,
                       coords.c[1].v * sv, coords.c[2].u * su, coords.c[2].v * sv,
                       coords.c[3].u * su, coords.c[3].v * sv};
  glTexCoordPointer(2, GL_FLOAT, 0, uv);
  glVertexPointer(4, GL_FLOAT, 0, clip);
  glDrawArrays(GL_QUADS, 0, 4);
  ++frameQuads_;
}

WindowTexture* WindowGL::CreateTexture(int width, int height, const uint32_t* pixels) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  if (width <= 0 || height <= 0 || width > max_size || height > max_size) return nullptr;
  TextureGL* texture = new TextureGL(width, height, pixels);
  // The binding cache may name whatever texture the constructor displaced.
  ResetTextureState();
  return texture;
}

// Null means that the level cannot be drawn: out of range, without pixels, empty or larger than GL
// allows. These checks also cover the BitmapTextureGL constructor, which reads the level's buffer
// without testing it.
BitmapTextureInstance* WindowGL::CreateBitmapTexture(MipTextureSet* set, int level) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (level < 0 || level > MipChain::kMaxLevels) return nullptr;
  const BitmapBufferPtr& buffer = set->chain().levels[level];
  if (buffer == nullptr || buffer->width() == 0 || buffer->height() == 0 ||
      buffer->pixels() == nullptr) {
    return nullptr;
  }
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  if (buffer->width() > static_cast<uint32_t>(max_size) ||
      buffer->height() > static_cast<uint32_t>(max_size)) {
    return nullptr;
  }
  BitmapTextureInstance* texture = new BitmapTextureGL(this, set, level);
  ResetTextureState();
  return texture;
}

// Chooses the level for the quad's size on screen, makes sure its texture exists and, when
// blending is possible, the next one too. levelCount does not include level 0, so with levelCount
// 3 the levels are 0 to 3. Returns false if the main level has no texture; a missing next level
// only loses the blend.
bool WindowGL::PickMipTextures(const Quad& quad, MipTextureSet* set, const TexQuad& coords,
                               MipPick* pick) {
  const MipChain& chain = set->chain();
  int level = 0;
  float blend = 0.0f;
  if (chain.levelCount > 0) {
    FlushTransform();
    level = ChooseMipLevel(chain.levelCount, chain.levelsBuiltEmpty, ProjectQuadSize(quad), coords,
                           &blend);
  }
  // All of the next level is that level alone: the same picture for half
  // the sampling.
  if (blend >= 1.0f && level < chain.levelCount && CanCrossfade() &&
      EnsureBitmapTexture(set, level + 1)) {
    ++level;
    blend = 0.0f;
  }
  if (!EnsureBitmapTexture(set, level)) return false;
  BitmapTextureGL* next = nullptr;
  if (blend > 0.0f && level < chain.levelCount && CanCrossfade() &&
      EnsureBitmapTexture(set, level + 1)) {
    next = static_cast<BitmapTextureGL*>(set->GetWindowTextures(this)->GetTexture(level + 1));
  }
  MipWindowTextures* record = set->GetWindowTextures(this);
  BitmapTextureGL* texture = static_cast<BitmapTextureGL*>(record->GetTexture(level));
  if (texture == nullptr || texture->name() == 0) return false;
  pick->texture = texture;
  pick->next = next != nullptr && next->name() != 0 ? next : nullptr;
  pick->level = level;
  pick->blend = pick->next != nullptr ? blend : 0.0f;
  return true;
}

// Coordinates arrive in level-0 pixels. On level 2, 100 texels wide, u = 200 gives 200 / 4 / 100 =
// 0.5. Without a next level uv1 stays unwritten, and BindMipPick does not use it.
void WindowGL::MipCoords(const MipPick& pick, const TexQuad& coords, float uv0[8], float uv1[8]) {
  BitmapTextureGL* levels[2] = {pick.texture, pick.next};
  float* out[2] = {uv0, uv1};
  for (int t = 0; t < 2 && levels[t] != nullptr; ++t) {
    const float scale = 1.0f / static_cast<float>(1 << (pick.level + t));
    const float su = scale / levels[t]->width(), sv = scale / levels[t]->height();
    for (int i = 0; i < 4; ++i) {
      out[t][2 * i] = coords.c[i].u * su;
      out[t][2 * i + 1] = coords.c[i].v * sv;
    }
  }
}

// BindTexture must precede MixNextLevel: when it turns texturing on it sets unit 0 to GL_MODULATE,
// which would overwrite the GL_REPLACE that mixing needs. The arrays are only pointed at here, so
// the caller keeps them alive until its draw.
void WindowGL::BindMipPick(const MipPick& pick, const float* clip, const float* uv0,
                           const float* uv1) {
  BindTexture(pick.texture->name());
  if (pick.next != nullptr) {
    MixNextLevel(pick.next->name(), pick.blend);
  } else {
    StopMixing();
  }
  glTexCoordPointer(2, GL_FLOAT, 0, uv0);
  glVertexPointer(4, GL_FLOAT, 0, clip);
  if (pick.next != nullptr) {
    glClientActiveTexture(GL_TEXTURE1);
    glTexCoordPointer(2, GL_FLOAT, 0, uv1);
    glClientActiveTexture(GL_TEXTURE0);
  }
}

void WindowGL::DrawMipTextures(const Quad& quad, MipTextureSet* set, const TexQuad& coords) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (set == nullptr) return;
  MipPick pick;
  if (!PickMipTextures(quad, set, coords, &pick)) return;
  float clip[16];
  TransformQuad(quad, clip);
  float uv[2][8];
  MipCoords(pick, coords, uv[0], uv[1]);
  BindMipPick(pick, clip, uv[0], uv[1]);
  glDrawArrays(GL_QUADS, 0, 4);
  ++frameQuads_;
}

// Draws neighbouring quads that use the same levels in one call, each with its own colour. With
// count = 70 the chunks hold 32, 32 and 6 quads.
void WindowGL::DrawMipTexturesTinted(MipTextureSet* set, const Quad* quads, const TexQuad* coords,
                                     const TSColor* colors, int count) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (set == nullptr || count <= 0) return;
  // Picked a chunk at a time before any binding: making a level's texture
  // resets the binding cache.
  constexpr int kChunk = 32;
  MipPick picks[kChunk];
  bool drawn[kChunk];
  float clip[kChunk][16];
  float uv[2][kChunk][8];
  float rgba[kChunk][16];
  const float opacity = GetOpacity();
  for (int first = 0; first < count; first += kChunk) {
    const int n = std::min(kChunk, count - first);
    for (int i = 0; i < n; ++i) {
      drawn[i] = PickMipTextures(quads[first + i], set, coords[first + i], &picks[i]);
    }
    int i = 0;
    while (i < n) {
      // A quad that could not be picked also ends the run before it: levels A, A, none, A, B give
      // runs of 2, 1 and 1.
      if (!drawn[i]) {
        ++i;
        continue;
      }
      // A run of quads drawn from the same levels.
      int end = i + 1;
      while (end < n && drawn[end] && picks[end].SameLevels(picks[i])) ++end;
      const int run = end - i;
      for (int k = 0; k < run; ++k) {
        TransformQuad(quads[first + i + k], clip[k]);
        MipCoords(picks[i], coords[first + i + k], uv[0][k], uv[1][k]);
        // The same colour at each corner, as SetColor would set it.
        for (int v = 0; v < 4; ++v) Premultiply(colors[first + i + k], opacity, rgba[k] + 4 * v);
      }
      BindMipPick(picks[i], &clip[0][0], &uv[0][0][0], &uv[1][0][0]);
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(4, GL_FLOAT, 0, rgba);
      glDrawArrays(GL_QUADS, 0, 4 * run);
      glDisableClientState(GL_COLOR_ARRAY);
      frameQuads_ += run;
      i = end;
    }
  }
  // The current colour is undefined after a colour array; the last one stays.
  SetColor(colors[count - 1]);
}

void WindowGL::MixNextLevel(unsigned int next, float blend) {
  if (mixing_) {
    // Consecutive mixed draws (a reflection's strips) keep the units set up.
    // The level is bound again each time: a texture deleted since may have
    // left its name to another.
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, next);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, next);
    // The constant belongs to the active unit, here 1, so this has to come before unit 0 is
    // selected.
    if (blend != mixBlend_) {
      const float constant[4] = {blend, blend, blend, blend};
      glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
      mixBlend_ = blend;
    }
    glActiveTexture(GL_TEXTURE0);
    return;
  }
  // Unit 1 mixes the smaller level in by the blend; unit 2 applies the
  // vertex colour, which unit 0 no longer does.
  const float constant[4] = {blend, blend, blend, blend};
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glActiveTexture(GL_TEXTURE1);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, next);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_INTERPOLATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC2_RGB, GL_CONSTANT);
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC2_ALPHA, GL_CONSTANT);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_ALPHA, GL_SRC_ALPHA);
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
  glClientActiveTexture(GL_TEXTURE1);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTexture(GL_TEXTURE0);
  glActiveTexture(GL_TEXTURE2);
  glEnable(GL_TEXTURE_2D);
  // The combiner of unit 2 does not use this texture, but GL treats an enabled unit without a
  // complete texture as disabled, and the vertex colour would be lost.
  glBindTexture(GL_TEXTURE_2D, next);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GL_PRIMARY_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_PRIMARY_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  mixing_ = true;
  mixBlend_ = blend;
}

// Leaves unit 0 active for both server and client state, as BindTexture and the draws expect, and
// gives it back the multiplication by the vertex colour. Does nothing when no mix is set up.
void WindowGL::StopMixing() {
  if (!mixing_) return;
  glActiveTexture(GL_TEXTURE2);
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE1);
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  glClientActiveTexture(GL_TEXTURE1);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTexture(GL_TEXTURE0);
  glActiveTexture(GL_TEXTURE0);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  mixing_ = false;
}

// Crossfading takes three units. A negative crossfade_ means not asked yet; the driver's answer is
// then kept, so later calls do not query GL again.
bool WindowGL::CanCrossfade() {
  if (crossfade_ < 0) {
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    crossfade_ = units > 2 ? 1 : 0;
  }
  return crossfade_ == 1;
}

// Allocates the level's storage without contents; UploadRegion fills it. The level's buffer must
// exist, which CreateBitmapTexture checks first.
BitmapTextureGL::BitmapTextureGL(Window* window, MipTextureSet* set, int level)
    : BitmapTextureInstance(window, set, level) {
  const BitmapBufferPtr& buffer = set->chain().levels[level];
  width_ = static_cast<int>(buffer->width());
  height_ = static_cast<int>(buffer->height());
  glGenTextures(1, &name_);
  glBindTexture(GL_TEXTURE_2D, name_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
               nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
}

BitmapTextureGL::~BitmapTextureGL() { ReleaseGpu(false); }

// Zeroing the name keeps a second call from deleting again and tells UploadRegion, GetPixels and
// PickMipTextures that there is nothing to use.
void BitmapTextureGL::ReleaseGpu(bool) {
  if (name_ != 0) glDeleteTextures(1, &name_);
  name_ = 0;
}

// Uploads the part of this level covered by a rectangle in level-0 pixels. Having nothing to send
// also returns true.
bool BitmapTextureGL::UploadRegion(const TSRect& rect) {
  const BitmapBufferPtr& buffer = set_->chain().levels[level_];
  if (name_ == 0 || buffer == nullptr || buffer->pixels() == nullptr) return true;
  // Every texel of the level that the rectangle touches.
  const float scale = 1.0f / static_cast<float>(1 << level_);
  // Near edges round down and far edges up: at level 2, x = 5 and width 6 span 1.25 to 2.75, so
  // texels 1 and 2 are sent.
  int x = static_cast<int>(std::floor(rect.origin.x * scale));
  int y = static_cast<int>(std::floor(rect.origin.y * scale));
  int w = static_cast<int>(std::ceil((rect.origin.x + rect.size.w) * scale)) - x;
  int h = static_cast<int>(std::ceil((rect.origin.y + rect.size.h) * scale)) - y;
  // Only what lies on both the texture and the level: a rectangle from
  // level 0 may round past them, and new pixels may be smaller.
  const int right = std::min(width_, static_cast<int>(buffer->width()));
  const int bottom = std::min(height_, static_cast<int>(buffer->height()));
  // On a level 25 wide, x = 24 and w = 3 shrink to w = 1; a rectangle wholly past the right edge
  // ends with w = 0 and is skipped.
  x = std::max(0, std::min(x, right));
  y = std::max(0, std::min(y, bottom));
  w = std::max(0, std::min(w, right - x));
  h = std::max(0, std::min(h, bottom - y));
  if (w == 0 || h == 0) return true;
  // Uploads happen in the middle of drawing: the window's cached binding must
  // stay true.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, name_);
  // The buffer's rows may be allocated wider than the level, so GL is told the step between rows.
  // The setting belongs to the whole context and goes back to 0 below for uploads of tightly
  // packed pixels.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(buffer->allocated_width()));
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                  buffer->row(static_cast<uint32_t>(y)) + x);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  needsUpload_ = false;
  ++uploadCount_;
  return true;
}

// Reads the texture back from the GPU in the pixel layout used for uploads; null when the texture
// was released or the new buffer has no memory.
BitmapBufferPtr BitmapTextureGL::GetPixels() {
  if (name_ == 0) return nullptr;
  auto pixels = std::make_shared<BitmapBufferBase<int>>(width_, height_);
  if (pixels->pixels() == nullptr) return nullptr;
  glBindTexture(GL_TEXTURE_2D, name_);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels->pixels());
  glBindTexture(GL_TEXTURE_2D, 0);
  return pixels;
}

GpuProgram* WindowGL::CreateGpuProgram(const GpuProgramDescription& description) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return GpuProgramGL::Create(description).release();
}

RenderBuffer* WindowGL::CreateRenderBuffer(int width, int height, bool multisample) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return RenderBufferGL::Create(width, height, multisample).release();
}

// Binds its texture without BindTexture, so the cache is cleared before and after; otherwise a
// later BindTexture could skip a bind that is needed.
void WindowGL::DrawRenderBuffer(const Quad& quad, RenderBuffer* buffer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (buffer == nullptr) return;
  ResetTextureState();
  UseCurrentModelView();
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, static_cast<RenderBufferGL*>(buffer)->color_texture());
  // v is flipped because a rendered texture has its first row at the bottom.
  static const float kCoords[8] = {0, 1, 1, 1, 1, 0, 0, 0};
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, 0, kCoords);
  glVertexPointer(3, GL_FLOAT, 0, quad.v);
  glDrawArrays(GL_QUADS, 0, 4);
  ResetTextureState();
}

// Draws with the texture already bound to GL_TEXTURE_2D, stretched once over the rectangle; the
// caller binds it.
void WindowGL::DrawTexturedRect(float x0, float y0, float x1, float y1) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  StopMixing();
  UseCurrentModelView();
  const float vertices[8] = {x0, y0, x0, y1, x1, y1, x1, y0};
  static const float kCoords[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  // Saves the array pointers and enables, which the pop restores. The GL_TEXTURE_2D switch is
  // server state and not covered, so it is restored by hand.
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  const GLboolean texturing = glIsEnabled(GL_TEXTURE_2D);
  glEnable(GL_TEXTURE_2D);
  glClientActiveTexture(GL_TEXTURE0);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, vertices);
  glTexCoordPointer(2, GL_FLOAT, 0, kCoords);
  glDrawArrays(GL_QUADS, 0, 4);
  if (!texturing) glDisable(GL_TEXTURE_2D);
  glPopClientAttrib();
  ++frameQuads_;
}

// The new texture has no storage until UploadRectangleTexture is called with define set. Its
// binding point is separate from GL_TEXTURE_2D, so boundTexture_ stays true.
unsigned int WindowGL::CreateRectangleTexture() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  GLuint name = 0;
  glGenTextures(1, &name);
  if (name == 0) return 0;
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  return name;
}

// define must be set for the first upload and whenever the size grows, since replacing needs
// storage that is already there. row_pixels is the step between rows, at least width.
void WindowGL::UploadRectangleTexture(unsigned int name, int width, int height, int row_pixels,
                                      const void* pixels, bool define) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (name == 0 || pixels == nullptr || width <= 0 || height <= 0 || row_pixels < width) return;
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, row_pixels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (define) {
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, width, height, 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    ++rectangleDefines_;
  } else {
    glTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, width, height, GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    ++rectangleReplaces_;
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
}

void WindowGL::DrawRectangleTexture(unsigned int name, const TSRect& rect,
                                    const TSSize& texture_pixels) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (name == 0) return;
  StopMixing();
  UseCurrentModelView();
  const float x0 = rect.origin.x;
  const float y0 = rect.origin.y;
  const float x1 = rect.origin.x + rect.size.w;
  const float y1 = rect.origin.y + rect.size.h;
  const float vertices[8] = {x0, y0, x0, y1, x1, y0, x1, y1};
  const float tw = texture_pixels.w;
  const float th = texture_pixels.h;
  // Rectangle textures are addressed in texels, so a picture 640 wide runs from 0 to 640.
  const float coords[8] = {0, 0, 0, th, tw, 0, tw, th};
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  const GLboolean texturing_2d = glIsEnabled(GL_TEXTURE_2D);
  if (texturing_2d) glDisable(GL_TEXTURE_2D);
  glActiveTexture(GL_TEXTURE0);
  glClientActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
  glEnable(GL_TEXTURE_RECTANGLE_ARB);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, vertices);
  glTexCoordPointer(2, GL_FLOAT, 0, coords);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisable(GL_TEXTURE_RECTANGLE_ARB);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  if (texturing_2d) glEnable(GL_TEXTURE_2D);
  glPopClientAttrib();
  ++frameQuads_;
}

// The texture stays alive until the next PrepareFrame, so draws of the present frame may still use
// it. Name 0 is ignored.
void WindowGL::DeleteTextureLater(unsigned int name) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (name != 0) texturesToDelete_.push_back(name);
}

void WindowGL::LoadTransform() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Quads take the new matrix at once; the GL model-view follows only when a
  // vertex buffer or render buffer is drawn.
  if (modelView_ == ModelView::kCurrent) modelView_ = ModelView::kUnknown;
}

VertexBufferInstance* WindowGL::CreateVertexBufferInstance(VertexBuffer* buffer,
                                                           uint32_t resource_id) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return new VertexBufferInstanceGL(this, resource_id, buffer->rects(), buffer->tex_rects(),
                                    buffer->count(), buffer->size());
}

// Draws the whole buffer from one mip level, chosen by its bounding quad's size on screen; the
// blend is ignored, since no second level is bound. Nothing is drawn unless the bitmap is loaded.
void WindowGL::DrawVertexBuffer(VertexBufferInstance* instance, Bitmap* bitmap) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (instance == nullptr || bitmap == nullptr || bitmap->state() != Bitmap::kStateLoaded) return;
  StopMixing();
  MipTextureSet* set = bitmap->textures();
  const MipChain& chain = set->chain();
  FlushTransform();
  int level = 0;
  if (chain.levelCount > 0) {
    const std::array<float, 12>& b = instance->bounds_quad();
    const std::array<float, 8>& t = instance->tex_quad();
    Quad bounds;
    TexQuad coords;
    for (int i = 0; i < 4; ++i) {
      bounds.v[i] = Quad::Vertex{b[3 * i], b[3 * i + 1], b[3 * i + 2]};
      coords.c[i] = TexQuad::Coord{t[2 * i], t[2 * i + 1]};
    }
    float blend = 0.0f;
    level = ChooseMipLevel(chain.levelCount, chain.levelsBuiltEmpty, ProjectQuadSize(bounds),
                           coords, &blend);
    // Keeps the level within the kMipLevels that the instance draws; a very small picture uses the
    // last of them.
    level = std::min(level, VertexBufferInstanceGL::kMipLevels - 1);
  }
  if (!EnsureBitmapTexture(set, level)) return;
  // Uploads what changed of the level since it was last drawn.
  BitmapTextureGL* texture =
      static_cast<BitmapTextureGL*>(set->GetWindowTextures(this)->GetTexture(level));
  if (texture == nullptr || texture->name() == 0) return;
  BindTexture(texture->name());
  UseCurrentModelView();
  // The level's coordinates are level-0 pixels scaled to the level.
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glScalef(1.0f / texture->width(), 1.0f / texture->height(), 1.0f);
  static_cast<VertexBufferInstanceGL*>(instance)->Draw(level);
  // Other draws pass normalised coordinates, which a leftover scale would shrink again.
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  // Draw restores the client arrays it changed, texture coordinates included.
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

// Takes a rectangle with a top-left origin and flips it, as glScissor measures from the bottom: at
// height 600, y = 100 and h = 50 give 450. It lasts until DisableClipRect or PrepareFrame.
void WindowGL::SetClipRect(const TSRect& rect) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  glEnable(GL_SCISSOR_TEST);
  const float height = GetViewport().size.h;
  glScissor(static_cast<GLint>(rect.origin.x),
            static_cast<GLint>(height - rect.origin.y - rect.size.h),
            static_cast<GLsizei>(rect.size.w), static_cast<GLsizei>(rect.size.h));
}

void WindowGL::DisableClipRect() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace tesselo
