// GpuProgram over ARB assembly programs (GL_ARB_vertex_program and
// GL_ARB_fragment_program).
#ifndef VISTRAMA_CORE_RENDER_GPU_PROGRAM_GL_H_
#define VISTRAMA_CORE_RENDER_GPU_PROGRAM_GL_H_

#include <GL/glew.h>

#include <memory>

#include "core/render/gpu_program.h"

namespace tesselo {

class GpuProgramGL : public GpuProgram {
 public:
  // What a window's CreateGpuProgram does: a vertex program when SystemInfo
  // has the profile as a vertex profile, else a fragment program when it has
  // it as a fragment profile, else null. Needs the window's context current.
  static std::unique_ptr<GpuProgramGL> Create(const GpuProgramDescription& description);

  // Loads source for target (GL_VERTEX_PROGRAM_ARB or GL_FRAGMENT_PROGRAM_ARB).
  // A target without its extension, or text the driver rejects, gives an
  // inert program (program() == 0, no parameters). Context current.
  GpuProgramGL(GLenum target, const char* source, const GpuParameterMap& parameters);
  ~GpuProgramGL() override;

  using GpuProgram::SetParameter;
  void SetParameter(const char* name, float x, float y, float z, float w) override;
  void SetMatrix(const char* name, const float m[16]) override;
  void SetParameters(uint32_t first_index, const float* values, uint32_t count) override;
  void Bind() override;
  void Unbind() override;

  GLenum target() const { return target_; }
  // 0 when the program is not usable.
  GLuint program() const { return program_; }
  const GpuParameterMap& parameters() const { return parameters_; }

 private:
  // The slots of name, or null (and nothing bound) when unusable or unknown.
  const uint64_t* FindAndBind(const char* name);

  GLenum target_;
  GLuint program_ = 0;
  GpuParameterMap parameters_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_GPU_PROGRAM_GL_H_
