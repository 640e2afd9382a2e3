// GLSL programs on a real context: a linked pair with its uniforms, the
// sources and links the driver refuses, and the state Use and Unuse leave.
#include "core/render/glsl_program_gl.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/render/render_buffer_gl.h"
#include "support/gl_test_context.h"

namespace tesselo {
namespace {

// gl_Vertex reaches gl_Position without any matrix, so the test's corners at -1 and 1 cover the
// whole viewport whatever the matrix state is.
constexpr const char* kGlslPassVertex =
    "#version 110\n"
    "varying vec4 tint;\n"
    "void main() {\n"
    "  gl_Position = gl_Vertex;\n"
    "  tint = vec4(0.0, 1.0, 0.0, 1.0);\n"
    "}\n";

// The tint plus the uniform extra.
constexpr const char* kGlslTintFragment =
    "#version 110\n"
    "varying vec4 tint;\n"
    "uniform vec4 extra;\n"
    "void main() { gl_FragColor = tint + extra; }\n";

class GlslProgramGLTest : public testing_support::GlContextTest {
 protected:
  // Starts at -1 so that a query that writes nothing isn't mistaken for 0, which means no program
  // is in use.
  static GLint CurrentProgram() {
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    return current;
  }
};

TEST_F(GlslProgramGLTest, LinkedProgramDrawsWithItsUniform) {
  if (!GlslProgramGL::IsAvailable()) GTEST_SKIP() << "no GLSL in this context";
  std::unique_ptr<GlslProgramGL> program =
      GlslProgramGL::Create(kGlslPassVertex, kGlslTintFragment);
  ASSERT_NE(program, nullptr);
  EXPECT_NE(program->program(), 0u);
  const GLint extra = program->UniformLocation("extra");
  // The fragment shader's output depends on extra, so the linker has to keep it and give it a
  // location of 0 or more; a name the program lacks gives -1.
  EXPECT_GE(extra, 0);
  EXPECT_EQ(program->UniformLocation("missing"), -1);

  std::unique_ptr<RenderBufferGL> target = RenderBufferGL::Create(4, 4, false);
  ASSERT_NE(target, nullptr);
  // Clearing, drawing and reading back all happen between Begin and End, so that they concern this
  // 4 by 4 target.
  target->Begin();
  glViewport(0, 0, 4, 4);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // With blending off the shader's output replaces the cleared black, and the pixels can be
  // compared exactly.
  glDisable(GL_BLEND);
  program->Use();
  EXPECT_EQ(CurrentProgram(), static_cast<GLint>(program->program()));
  // glUniform4f writes to the program in use, so it has to come after Use and before Unuse.
  glUniform4f(extra, 1.0f, 0.0f, 0.0f, 0.0f);
  glBegin(GL_QUADS);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glVertex2f(1, 1);
  glVertex2f(-1, 1);
  glEnd();
  program->Unuse();
  EXPECT_EQ(CurrentProgram(), 0);
  const std::vector<uint32_t> pixels = ReadPixels(4, 4);
  target->End();

  // Green from the vertex shader plus red from the uniform: yellow.
  for (size_t i = 0; i < pixels.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pixels[i], Rgba(255, 255, 0, 255));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlslProgramGLTest, RefusedSourcesAndLinksGiveNoProgramAndNoError) {
  if (!GlslProgramGL::IsAvailable()) GTEST_SKIP() << "no GLSL in this context";
  // Reads a varying the vertex shader never declares: each compiles, the
  // link fails.
  constexpr const char* kUnmatchedFragment =
      "#version 110\n"
      "varying vec4 other;\n"
      "void main() { gl_FragColor = other; }\n";
  struct Case {
    const char* name;
    const char* vertex;
    const char* fragment;
  };
  // The rows fail at different stages: compiling either shader, linking two shaders that compile,
  // and a null source on either side.
  const Case cases[] = {
      {"vertex does not compile", "#version 110\nvoid main() { nonsense; }\n", kGlslTintFragment},
      {"fragment does not compile", kGlslPassVertex, "#version 110\nvoid main() { 1 = 2; }\n"},
      {"link fails", kGlslPassVertex, kUnmatchedFragment},
      {"no vertex source", nullptr, kGlslTintFragment},
      {"no fragment source", kGlslPassVertex, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GlslProgramGL::Create(c.vertex, c.fragment), nullptr);
    // Checked after each row, because a GL error stays pending until it is read and would
    // otherwise be blamed on a later row.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(CurrentProgram(), 0);
  }
}

TEST_F(GlslProgramGLTest, StaleErrorDoesNotRefuseAGoodProgram) {
  if (!GlslProgramGL::IsAvailable()) GTEST_SKIP() << "no GLSL in this context";
  glEnable(0xFFFF);  // leaves GL_INVALID_ENUM pending
  // An error left by earlier GL calls says nothing about these shaders, so Create must not take it
  // for its own failure.
  EXPECT_NE(GlslProgramGL::Create(kGlslPassVertex, kGlslTintFragment), nullptr);
}

}  // namespace
}  // namespace tesselo
