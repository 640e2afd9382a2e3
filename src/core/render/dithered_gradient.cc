/*
 * Adds faint noise to gradients whose colour steps would show as bands. Free functions measure the
 * colour change and decide whether noise is worthwhile, and the class holds one window's programs
 * and noise texture. Prepare has to succeed before Bind, the gradient is drawn between Bind and
 * Unbind, and Release returns the object to its unprobed state. The state value remembers a failed
 * setup, and a non-null glsl_ selects the GLSL path over the assembly pair.
 */
#include "core/render/dithered_gradient.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/thread_check.h"
#include "core/render/glsl_program_gl.h"
#include "core/render/gpu_program.h"
#include "core/render/gpu_program_gl.h"
#include "core/render/mip_levels.h"
#include "core/render/system_info.h"
#include "core/render/window.h"

namespace tesselo {

// The clip position is written out before R0.xy is divided by w, because GL does its own division
// later while the texture coordinate needs device x and y now. Swapping those two steps would
// divide the position twice.
const char kDitherVertexProgramText[] =
    "!!ARBvp1.0\n"
    "PARAM c[6] = { program.local[0..4],\n"
    "\t\t{ 1 } };\n"
    "TEMP R0;\n"
    "TEMP R1;\n"
    "DP4 R0.x, vertex.position, c[3];\n"
    "RCP R1.x, R0.x;\n"
    "MOV R0.w, R0.x;\n"
    "DP4 R0.x, vertex.position, c[0];\n"
    "DP4 R0.y, vertex.position, c[1];\n"
    "DP4 R0.z, vertex.position, c[2];\n"
    "MOV result.position, R0;\n"
    "MUL R0.xy, R0, R1.x;\n"
    "MOV result.color, vertex.color;\n"
    "MAD result.texcoord[0].xy, R0, c[4], c[4].zwzw;\n"
    "MOV result.texcoord[0].zw, c[5].x;\n"
    "END\n";

// Only red, green and blue carry the noise. The fourth component is the constant 1, so alpha moves
// by the whole of c[0].w at every pixel.
const char kDitherFragmentProgramText[] =
    "!!ARBfp1.0\n"
    "PARAM c[2] = { program.local[0],\n"
    "\t\t{ 1 } };\n"
    "TEMP R0;\n"
    "TEX R0.z, fragment.texcoord[0], texture[0], RECT;\n"
    "MOV R0.w, c[1].x;\n"
    "MOV R0.xyz, R0.z;\n"
    "MAD result.color, R0, c[0], fragment.color.primary;\n"
    "END\n";

// Takes the matrix as four rows, like the assembly locals, so that Bind can hand the same array to
// either kind of program.
const char kDitherVertexShaderText[] =
    "#version 110\n"
    "uniform vec4 rows[4];\n"
    "uniform vec4 toPixels;\n"
    "void main() {\n"
    "  vec4 clip = vec4(dot(gl_Vertex, rows[0]), dot(gl_Vertex, rows[1]),\n"
    "                   dot(gl_Vertex, rows[2]), dot(gl_Vertex, rows[3]));\n"
    "  gl_Position = clip;\n"
    "  gl_FrontColor = gl_Color;\n"
    "  gl_TexCoord[0] = vec4(clip.xy * (1.0 / clip.w) * toPixels.xy + toPixels.zw, 1.0, 1.0);\n"
    "}\n";

// The blue channel, as the assembly program reads z: the noise is grey in
// both texture formats.
const char kDitherFragmentShaderText[] =
    "#version 110\n"
    "#extension GL_ARB_texture_rectangle : require\n"
    "uniform sampler2DRect noise;\n"
    "uniform vec4 scale;\n"
    "void main() {\n"
    "  float n = texture2DRect(noise, gl_TexCoord[0].xy).b;\n"
    "  gl_FragColor = vec4(n, n, n, 1.0) * scale + gl_Color;\n"
    "}\n";

namespace {

float LengthSquared(const TSColor& c) { return c.r * c.r + c.g * c.g + c.b * c.b + c.a * c.a; }

// The result is a signed change and not a displayable colour; components may be negative and are
// not clamped.
TSColor Difference(const TSColor& a, const TSColor& b) {
  return TSColor{a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a};
}

// The program as GL holds it; 0 when the window gave none or GL refused it.
GLuint ProgramName(GpuProgram* program) {
  // The cast is unchecked, so the window's programs must really be GpuProgramGL objects.
  return program != nullptr ? static_cast<GpuProgramGL*>(program)->program() : 0u;
}

}  // namespace

// Squared lengths order the same way as lengths, so no root is needed: a change of 0.1 in red
// against -0.2 in blue compares 0.01 with 0.04 and returns the second, sign kept.
TSColor GradientColorDelta(const TSColor colors[4]) {
  const TSColor first = Difference(colors[2], colors[0]);
  const TSColor second = Difference(colors[3], colors[1]);
  return LengthSquared(second) > LengthSquared(first) ? second : first;
}

bool ShouldDitherGradient(bool available, const TSColor& delta, const TSSize& projected_size) {
  if (!available) return false;
  const float delta_squared = LengthSquared(delta);
  // A flat colour has no bands, and without this test any size above zero would pass the
  // comparison below.
  if (delta_squared == 0.0f) return false;
  const float size_squared =
      projected_size.w * projected_size.w + projected_size.h * projected_size.h;
  // For a delta of 0.5 in one channel the limit is 65025 x 0.25 = 16256.25. A gradient 100 pixels
  // long (10000) is left alone, one 200 pixels long (40000) is dithered.
  return size_squared > 255.0f * 255.0f * delta_squared;
}

void GetNoiseTextureSize(int width, int height, const std::string& vendor, int* texture_width,
                         int* texture_height) {
  *texture_width = width;
  *texture_height = height;
  // A 768 x 1024 window gets a 768 x 1023 texture; 1024 x 1024 is not portrait and keeps its
  // height.
  if (vendor == "ATI Technologies Inc." && height == 1024 && width < height) {
    *texture_height = 1023;
  }
}

GradientDither::GradientDither() = default;

// Defined here because the unique_ptr members need the complete program types to delete them, and
// the header only declares those types.
GradientDither::~GradientDither() = default;

bool GradientDither::Prepare(Window* window, int width, int height) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (state_ == State::kUnavailable || width <= 0 || height <= 0) return false;
  if (state_ == State::kUnknown) {
    // Assume failure first, so that the early returns below leave the answer recorded and later
    // calls stop at the top.
    state_ = State::kUnavailable;
    if (!GLEW_ARB_texture_rectangle) return false;
    if (!MakeGlslProgram() && !MakeAssemblyPrograms(window)) return false;
    state_ = State::kAvailable;
  }
  int texture_width = 0;
  int texture_height = 0;
  GetNoiseTextureSize(width, height, SystemInfo::Instance()->renderer_info().gpu_vendor(),
                      &texture_width, &texture_height);
  // A smaller window samples the existing texture; only a larger one needs
  // more noise.
  if (noiseTexture_ != 0 && texture_width <= noiseWidth_ && texture_height <= noiseHeight_) {
    return true;
  }
  // Neither side ever shrinks: going from 800 x 600 to 600 x 900 asks for 800 x 900, so turning
  // the window back needs no new noise.
  if (!BuildNoiseTexture(std::max(texture_width, noiseWidth_),
                         std::max(texture_height, noiseHeight_))) {
    Release();
    // Must come after Release, which resets the state to unknown and would let the next call probe
    // again.
    state_ = State::kUnavailable;
    return false;
  }
  return true;
}

bool GradientDither::MakeGlslProgram() {
  glsl_ = GlslProgramGL::Create(kDitherVertexShaderText, kDitherFragmentShaderText);
  if (glsl_ == nullptr) return false;
  rowsLocation_ = glsl_->UniformLocation("rows");
  toPixelsLocation_ = glsl_->UniformLocation("toPixels");
  scaleLocation_ = glsl_->UniformLocation("scale");
  const GLint noise = glsl_->UniformLocation("noise");
  // GL reports -1 for a uniform the linked program does not have. Dropping the program keeps glsl_
  // null, so Prepare goes on to the assembly pair.
  if (rowsLocation_ < 0 || toPixelsLocation_ < 0 || scaleLocation_ < 0 || noise < 0) {
    glsl_.reset();
    return false;
  }
  // glUniform1i acts on the program in use. The program keeps the sampler's unit, so Bind need not
  // set it again.
  glsl_->Use();
  glUniform1i(noise, 0);
  glsl_->Unuse();
  return true;
}

bool GradientDither::MakeAssemblyPrograms(Window* window) {
  if (!GLEW_ARB_vertex_program || !GLEW_ARB_fragment_program) return false;
  GpuProgramDescription vertex;
  vertex.profile = "arbvp1";
  vertex.source = kDitherVertexProgramText;
  GpuProgramDescription fragment;
  fragment.profile = "arbfp1";
  fragment.source = kDitherFragmentProgramText;
  vertexProgram_.reset(window->CreateGpuProgram(vertex));
  fragmentProgram_.reset(window->CreateGpuProgram(fragment));
  // The two programs work only as a pair, so if either has no GL name both are dropped.
  if (ProgramName(vertexProgram_.get()) == 0 || ProgramName(fragmentProgram_.get()) == 0) {
    vertexProgram_.reset();
    fragmentProgram_.reset();
    return false;
  }
  return true;
}

bool GradientDither::BuildNoiseTexture(int width, int height) {
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB, &max_size);
  width = std::min(width, static_cast<int>(max_size));
  height = std::min(height, static_cast<int>(max_size));
  if (width <= 0 || height <= 0) return false;
  // An error left by earlier calls must not count against the probe.
  while (glGetError() != GL_NO_ERROR) {
  }
  // When the texture grows, its existing name is kept and only its storage is defined again.
  if (noiseTexture_ == 0) glGenTextures(1, &noiseTexture_);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, noiseTexture_);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP);
  // One byte a pixel when the renderer takes it.
  glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_LUMINANCE8, width, height, 0, GL_LUMINANCE,
               GL_UNSIGNED_BYTE, nullptr);
  // The call above passed no pixels and only asked for storage; its error state decides between
  // one and four bytes a pixel.
  luminance_ = glGetError() == GL_NO_ERROR;
  const size_t row_bytes = static_cast<size_t>(width) * (luminance_ ? 1 : 4);
  std::vector<uint8_t> pixels(row_bytes * height);
  // Rows are tightly packed. At GL's default alignment of 4, a luminance row 801 pixels wide would
  // be read as 804 bytes, skewing the picture and running past the buffer.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (luminance_) {
    FillNoiseLuminance(pixels.data(), width, height, static_cast<int>(row_bytes));
    glTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, width, height, GL_LUMINANCE,
                    GL_UNSIGNED_BYTE, pixels.data());
  } else {
    FillNoiseRgba(pixels.data(), width, height, static_cast<int>(row_bytes));
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA, width, height, 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
  }
  // Back to GL's default, which other uploads may count on.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  const bool ok = glGetError() == GL_NO_ERROR;
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  // The recorded size changes only on success; on failure Prepare calls Release, which deletes the
  // texture name.
  if (!ok) return false;
  noiseWidth_ = width;
  noiseHeight_ = height;
  ++noiseBuilds_;
  return true;
}

void GradientDither::Bind(const Transform3D& matrix, const TSColor& delta, float window_width,
                          float window_height) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (state_ != State::kAvailable) return;
  const Transform3D transposed = matrix.Transposed();
  const float hw = window_width / 2, hh = window_height / 2;
  // Maps device coordinates from -1..1 to pixels: in a window 800 wide, x = -1 gives -400 + 400 =
  // 0 and x = 1 gives 800.
  const float to_pixels[4] = {hw, hh, hw, hh};
  // 0.03125 is 1/32. A red delta of 0.5 gives a scale of -0.015625, so a noise value of 1 lowers
  // red by about four 8-bit steps.
  const float scale[4] = {-delta.r * 0.03125f, -delta.g * 0.03125f, -delta.b * 0.03125f,
                          -delta.a * 0.03125f};
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, noiseTexture_);
  if (glsl_ != nullptr) {
    glsl_->Use();
    glUniform4fv(rowsLocation_, 4, transposed.m);
    glUniform4fv(toPixelsLocation_, 1, to_pixels);
    glUniform4fv(scaleLocation_, 1, scale);
    return;
  }
  vertexProgram_->Bind();
  vertexProgram_->SetParameters(0, transposed.m, 4);
  vertexProgram_->SetParameters(4, to_pixels, 1);
  fragmentProgram_->Bind();
  fragmentProgram_->SetParameters(0, scale, 1);
}

// Repeats the tests Bind made, so state_ and glsl_ must not change between the two calls. Texture
// unit 0 must still be the active one for the last line to clear the right binding.
void GradientDither::Unbind() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (state_ != State::kAvailable) return;
  if (glsl_ != nullptr) {
    glsl_->Unuse();
  } else {
    vertexProgram_->Unbind();
    fragmentProgram_->Unbind();
  }
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
}

void GradientDither::Release() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  vertexProgram_.reset();
  fragmentProgram_.reset();
  glsl_.reset();
  if (noiseTexture_ != 0) glDeleteTextures(1, &noiseTexture_);
  noiseTexture_ = 0;
  noiseWidth_ = 0;
  noiseHeight_ = 0;
  // Lets the next Prepare probe the renderer afresh. noiseBuilds_ is not reset, so it counts
  // across releases.
  state_ = State::kUnknown;
}

}  // namespace tesselo
