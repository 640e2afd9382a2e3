// A linked pair of GLSL shaders (vertex and fragment) over the compatibility
// profile's built-in inputs, for drawing that must not go through ARB
// assembly programs.
#ifndef VISTRAMA_CORE_RENDER_GLSL_PROGRAM_GL_H_
#define VISTRAMA_CORE_RENDER_GLSL_PROGRAM_GL_H_

#include <GL/glew.h>

#include <memory>

namespace tesselo {

class GlslProgramGL {
 public:
  // Whether the current context runs GLSL programs (OpenGL 2.0).
  static bool IsAvailable();
  // Compiles and links the two sources; null when the context lacks GLSL or
  // the driver rejects either source or the link. Context current; main
  // thread only.
  static std::unique_ptr<GlslProgramGL> Create(const char* vertex_source,
                                               const char* fragment_source);
  // Deletes the program with the creating context current.
  ~GlslProgramGL();
  GlslProgramGL(const GlslProgramGL&) = delete;
  GlslProgramGL& operator=(const GlslProgramGL&) = delete;

  // The uniform's location; -1 when the program has no such active uniform.
  GLint UniformLocation(const char* name) const;
  // Makes it the current program; Unuse goes back to fixed function (or to
  // whatever assembly programs are enabled).
  void Use();
  void Unuse();

  GLuint program() const { return program_; }

 private:
  explicit GlslProgramGL(GLuint program) : program_(program) {}

  GLuint program_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_GLSL_PROGRAM_GL_H_
