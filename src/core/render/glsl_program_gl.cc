/*
 * Turns a vertex and a fragment source into a linked GL program. Create compiles, attaches, links
 * and detaches in that order and deletes what it made on failure, so an existing object holds a
 * nonzero program name. Use and Unuse then switch the context's current program around drawing.
 */
#include "core/render/glsl_program_gl.h"

#include "core/foundation/thread_check.h"

namespace tesselo {
namespace {

// The compiled shader, or 0 when the driver rejected the source.
GLuint CompileShader(GLenum type, const char* source) {
  const GLuint shader = glCreateShader(type);
  if (shader == 0) return 0;
  // With a null length array GL reads the source up to its terminating zero.
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled != GL_TRUE) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

bool GlslProgramGL::IsAvailable() { return GLEW_VERSION_2_0; }

std::unique_ptr<GlslProgramGL> GlslProgramGL::Create(const char* vertex_source,
                                                     const char* fragment_source) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!IsAvailable() || vertex_source == nullptr || fragment_source == nullptr) return nullptr;
  // An error left by earlier calls must not count against this program.
  while (glGetError() != GL_NO_ERROR) {
  }
  const GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertex_source);
  const GLuint fragment = vertex != 0 ? CompileShader(GL_FRAGMENT_SHADER, fragment_source) : 0;
  GLuint program = 0;
  if (vertex != 0 && fragment != 0) program = glCreateProgram();
  if (program != 0) {
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // The program keeps what it linked; the shaders go now.
    glDetachShader(program, vertex);
    glDetachShader(program, fragment);
    // The error queue was emptied above, so an error here comes from this build and rejects even a
    // linked program.
    if (linked != GL_TRUE || glGetError() != GL_NO_ERROR) {
      glDeleteProgram(program);
      program = 0;
    }
  }
  if (vertex != 0) glDeleteShader(vertex);
  if (fragment != 0) glDeleteShader(fragment);
  if (program == 0) return nullptr;
  // std::make_unique cannot reach the private constructor.
  return std::unique_ptr<GlslProgramGL>(new GlslProgramGL(program));
}

// GL puts off deleting a program that is still current until it is no longer in use.
GlslProgramGL::~GlslProgramGL() { glDeleteProgram(program_); }

GLint GlslProgramGL::UniformLocation(const char* name) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return glGetUniformLocation(program_, name);
}

void GlslProgramGL::Use() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  glUseProgram(program_);
}

void GlslProgramGL::Unuse() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Selects program 0 and does not restore one that was current before Use.
  glUseProgram(0);
}

}  // namespace tesselo
