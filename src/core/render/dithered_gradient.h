// Dithered colour gradients: a gradient whose colour changes by less than one
// 8-bit step per pixel shows bands; adding a little screen-space noise to it
// breaks them up. A GLSL program adds the noise, read from a rectangle texture
// of the window's size filled from the shared noise pattern; a renderer
// without GLSL runs a pair of ARB assembly programs that compute the same.
// Where GLSL runs, the assembly programs are not loaded at all: some drivers
// read freed memory when drawing with an assembly program that samples a
// texture.
#ifndef VISTRAMA_CORE_RENDER_DITHERED_GRADIENT_H_
#define VISTRAMA_CORE_RENDER_DITHERED_GRADIENT_H_

#include <memory>
#include <string>

#include "core/render/geometry.h"
#include "core/render/transform3d.h"

namespace tesselo {

class GlslProgramGL;
class GpuProgram;
class Window;

// The program texts. The vertex program transforms the position by the
// matrix in locals 0..3 (row by row), passes the colour through and writes
// texture coordinate 0 as the device x, y times local 4.xy plus local 4.zw
// (window pixels). The fragment program adds the noise texel n as
// (n, n, n, 1) x local 0 to the colour.
extern const char kDitherVertexProgramText[];
extern const char kDitherFragmentProgramText[];
// The same as GLSL sources: uniforms rows[4] (the matrix's rows), toPixels
// (local 4 above), scale (fragment local 0) and the sampler noise (unit 0).
extern const char kDitherVertexShaderText[];
extern const char kDitherFragmentShaderText[];

// The gradient's colour change: the longer (by squared length, four
// components) of colors[2] - colors[0] and colors[3] - colors[1]; the first
// on a tie. Corners in quad order.
TSColor GradientColorDelta(const TSColor colors[4]);

// Whether a gradient is dithered: dithering is available, the colour delta is
// not zero, and the squared length of its on-screen size is greater than that
// of 255 x delta (its bands are wider than a pixel).
bool ShouldDitherGradient(bool available, const TSColor& delta, const TSSize& projected_size);

// The noise texture's size for a window of width x height pixels on a
// renderer from vendor: one row less for a portrait window 1024 rows high on
// "ATI Technologies Inc." renderers, a driver quirk.
void GetNoiseTextureSize(int width, int height, const std::string& vendor, int* texture_width,
                         int* texture_height);

// One window's dither programs and noise texture. Every call needs the
// window's context current; main thread only.
class GradientDither {
 public:
  GradientDither();
  // Deletes the programs; GL objects left by a missing Release go with the
  // context.
  ~GradientDither();
  GradientDither(const GradientDither&) = delete;
  GradientDither& operator=(const GradientDither&) = delete;

  // Makes the program (the GLSL one where the context has GLSL and takes it,
  // else the assembly pair through window's CreateGpuProgram) and a noise
  // texture covering width x height pixels, once; the texture is made again
  // only when the window outgrows it. False when the renderer lacks
  // rectangle textures, or both kinds of program, or rejects the programs;
  // that answer is kept until Release.
  bool Prepare(Window* window, int width, int height);
  // Binds the program and the noise texture (texture unit 0) for one
  // gradient: rows (locals 0..3 of the vertex program) the transpose of
  // matrix, toPixels (local 4) (w/2, h/2, w/2, h/2) with w x h the window
  // size; scale (local 0 of the fragment program) -delta / 32.
  void Bind(const Transform3D& matrix, const TSColor& delta, float window_width,
            float window_height);
  // Unbinds what Bind bound.
  void Unbind();
  // Frees the programs and the texture; a later Prepare makes them again.
  void Release();

  // The noise texture's GL name (0 when none) and size, and how many times
  // its pixels were defined (tests, statistics).
  unsigned int noise_texture() const { return noiseTexture_; }
  int noise_width() const { return noiseWidth_; }
  int noise_height() const { return noiseHeight_; }
  int noise_builds() const { return noiseBuilds_; }
  // The noise is one byte a pixel (false: 32-bit grey pixels).
  bool noise_is_luminance() const { return luminance_; }
  // The GLSL program draws the dither (false: the assembly pair, or none).
  bool uses_glsl() const { return glsl_ != nullptr; }

 private:
  bool MakeGlslProgram();
  bool MakeAssemblyPrograms(Window* window);
  bool BuildNoiseTexture(int width, int height);

  enum class State { kUnknown, kAvailable, kUnavailable };
  State state_ = State::kUnknown;
  std::unique_ptr<GpuProgram> vertexProgram_;
  std::unique_ptr<GpuProgram> fragmentProgram_;
  std::unique_ptr<GlslProgramGL> glsl_;
  int rowsLocation_ = -1;
  int toPixelsLocation_ = -1;
  int scaleLocation_ = -1;
  unsigned int noiseTexture_ = 0;
  int noiseWidth_ = 0;
  int noiseHeight_ = 0;
  int noiseBuilds_ = 0;
  bool luminance_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_DITHERED_GRADIENT_H_
