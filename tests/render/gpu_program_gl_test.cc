/*
 * Runs GpuProgramGL against a real GL context and reads back locals, bindings, enable flags and
 * pixels. A parameter name stands for one or more local slots, and setting it binds the program
 * and leaves it bound. Enabling the target is left to Bind, while Unbind disables it and resets
 * the binding to 0. If GL refuses the text, the program id stays 0 and later calls leave GL state
 * alone. Create comes before all this: it picks the target from the profile and gives nothing for
 * a profile that is not detected.
 */
#include "core/render/gpu_program_gl.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "core/render/render_buffer_gl.h"
#include "core/render/system_info.h"
#include "support/gl_test_context.h"

namespace tesselo {
namespace {

// Outputs the colour held in local 0 plus local 1.
constexpr const char* kColorFragmentProgram =
    "!!ARBfp1.0\n"
    "PARAM base = program.local[0];\n"
    "PARAM extra = program.local[1];\n"
    "ADD result.color, base, extra;\n"
    "END\n";

// Transforms by the rows in locals 2..5.
constexpr const char* kMatrixVertexProgram =
    "!!ARBvp1.0\n"
    "PARAM m[4] = { program.local[2..5] };\n"
    "DP4 result.position.x, vertex.position, m[0];\n"
    "DP4 result.position.y, vertex.position, m[1];\n"
    "DP4 result.position.z, vertex.position, m[2];\n"
    "DP4 result.position.w, vertex.position, m[3];\n"
    "MOV result.color, vertex.color;\n"
    "END\n";

// The header is valid but the instruction is not, so GL refuses the text when it is loaded.
constexpr const char* kRejectedProgram =
    "!!ARBfp1.0\n"
    "NOT_AN_OPCODE result.color, fragment.color;\n"
    "END\n";

class GpuProgramGLTest : public testing_support::GlContextTest {
 protected:
  // Reads from whichever program is bound to the target, so the caller must have the right one
  // bound. Setting a known parameter does that as a side effect.
  static std::array<float, 4> Local(GLenum target, GLuint index) {
    std::array<float, 4> value{};
    glGetProgramLocalParameterfvARB(target, index, value.data());
    return value;
  }

  static GLint Binding(GLenum target) {
    // Starts at -1 so that a query that writes nothing cannot be mistaken for binding 0.
    GLint binding = -1;
    glGetProgramivARB(target, GL_PROGRAM_BINDING_ARB, &binding);
    return binding;
  }
};

TEST_F(GpuProgramGLTest, AcceptedProgramSetsItsNamedLocals) {
  GpuProgramGL program(GL_FRAGMENT_PROGRAM_ARB, kColorFragmentProgram,
                       {{"gColor", MakeParameterSlots(0)}, {"gBoth", MakeParameterSlots(0, 1)}});
  ASSERT_NE(program.program(), 0u);
  EXPECT_EQ(program.parameters().size(), 2u);
  // Loading the text needs the program bound, but the constructor must leave the target disabled
  // and with nothing bound.
  EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
  EXPECT_EQ(Binding(GL_FRAGMENT_PROGRAM_ARB), 0);

  program.SetParameter("gColor", 0.25f);
  // The program stays bound after the call, and the Local() reads below depend on it.
  EXPECT_EQ(Binding(GL_FRAGMENT_PROGRAM_ARB), static_cast<GLint>(program.program()));
  EXPECT_EQ(Local(GL_FRAGMENT_PROGRAM_ARB, 0), (std::array<float, 4>{0.25f, 0, 0, 0}));
  // Components not given are written as 0 rather than left as they were, so w is 0 here.
  program.SetParameter("gColor", 1, 2, 3);
  EXPECT_EQ(Local(GL_FRAGMENT_PROGRAM_ARB, 0), (std::array<float, 4>{1, 2, 3, 0}));
  // Both slots get the value.
  program.SetParameter("gBoth", 5, 6);
  EXPECT_EQ(Local(GL_FRAGMENT_PROGRAM_ARB, 0), (std::array<float, 4>{5, 6, 0, 0}));
  EXPECT_EQ(Local(GL_FRAGMENT_PROGRAM_ARB, 1), (std::array<float, 4>{5, 6, 0, 0}));

  const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Addresses locals by index instead of name: the first slot, then the values, then a count of
  // four-float vectors. A count of 2 uses all 8 floats and fills locals 0 and 1.
  program.SetParameters(0, values, 2);
  EXPECT_EQ(Local(GL_FRAGMENT_PROGRAM_ARB, 0), (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(Local(GL_FRAGMENT_PROGRAM_ARB, 1), (std::array<float, 4>{5, 6, 7, 8}));

  program.Bind();
  EXPECT_TRUE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
  program.Unbind();
  EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
  EXPECT_EQ(Binding(GL_FRAGMENT_PROGRAM_ARB), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The 16 floats are written in order without transposing. With a first slot of 2, row 3 (13 to 16)
// goes to local 5, the last one the program text reads.
TEST_F(GpuProgramGLTest, MatrixRowsGoToFourConsecutiveLocals) {
  GpuProgramGL program(GL_VERTEX_PROGRAM_ARB, kMatrixVertexProgram,
                       {{"gWorldViewProjection", MakeParameterSlots(2)}});
  ASSERT_NE(program.program(), 0u);
  const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  program.SetMatrix("gWorldViewProjection", m);
  for (GLuint row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    const std::array<float, 4> expected = {m[4 * row], m[4 * row + 1], m[4 * row + 2],
                                           m[4 * row + 3]};
    EXPECT_EQ(Local(GL_VERTEX_PROGRAM_ARB, 2 + row), expected);
  }
}

TEST_F(GpuProgramGLTest, UnknownNameNeitherBindsNorWrites) {
  GpuProgramGL program(GL_FRAGMENT_PROGRAM_ARB, kColorFragmentProgram,
                       {{"gColor", MakeParameterSlots(0)}});
  ASSERT_NE(program.program(), 0u);
  // Puts a known value in local 0, then the binding is cleared, so a stray write or a stray bind
  // by the calls below would show.
  program.SetParameter("gColor", 9, 9, 9, 9);
  glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 0);
  const float m[16] = {};
  program.SetParameter("gMissing", 1, 1, 1, 1);
  program.SetMatrix("gMissing", m);
  // A null name is handled like an unknown one.
  program.SetParameter(nullptr, 1);
  EXPECT_EQ(Binding(GL_FRAGMENT_PROGRAM_ARB), 0);
  // Bound by hand only to read the local back, since the calls above must not have bound it.
  glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, program.program());
  EXPECT_EQ(Local(GL_FRAGMENT_PROGRAM_ARB, 0), (std::array<float, 4>{9, 9, 9, 9}));
  glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 0);
}

TEST_F(GpuProgramGLTest, RejectedProgramIsInert) {
  GpuProgramGL program(GL_FRAGMENT_PROGRAM_ARB, kRejectedProgram,
                       {{"gColor", MakeParameterSlots(0)}});
  EXPECT_EQ(program.program(), 0u);
  // The names passed in are dropped along with the text, so no later lookup by name can succeed.
  EXPECT_TRUE(program.parameters().empty());
  // Its failure leaves no error behind and no program state changed.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));

  const float m[16] = {};
  const float values[4] = {1, 1, 1, 1};
  // With no program id, Bind must not enable the target, as drawing would then run with no valid
  // program.
  program.Bind();
  EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
  EXPECT_EQ(Binding(GL_FRAGMENT_PROGRAM_ARB), 0);
  program.SetParameter("gColor", 1, 1, 1, 1);
  program.SetMatrix("gColor", m);
  // This call takes a slot index and skips the name lookup, so the empty name table alone does not
  // stop it.
  program.SetParameters(0, values, 1);
  EXPECT_EQ(Binding(GL_FRAGMENT_PROGRAM_ARB), 0);
  // Unbind must not disable a program someone else enabled.
  glEnable(GL_FRAGMENT_PROGRAM_ARB);
  program.Unbind();
  EXPECT_TRUE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// GL keeps an error flag until it is read. If the constructor judged its load by a flag left from
// an earlier call, it would reject a good text, so the old error must not count.
TEST_F(GpuProgramGLTest, StaleErrorDoesNotRejectAGoodProgram) {
  glEnable(0xFFFF);  // leaves GL_INVALID_ENUM pending
  GpuProgramGL program(GL_FRAGMENT_PROGRAM_ARB, kColorFragmentProgram, {});
  EXPECT_NE(program.program(), 0u);
}

TEST_F(GpuProgramGLTest, BoundProgramsDrawWithTheirParameters) {
  std::unique_ptr<RenderBufferGL> target = RenderBufferGL::Create(8, 8, false);
  ASSERT_NE(target, nullptr);
  GpuProgramGL vertex(GL_VERTEX_PROGRAM_ARB, kMatrixVertexProgram,
                      {{"gMvp", MakeParameterSlots(2)}});
  GpuProgramGL fragment(GL_FRAGMENT_PROGRAM_ARB, kColorFragmentProgram,
                        {{"gBase", MakeParameterSlots(0)}, {"gExtra", MakeParameterSlots(1)}});
  ASSERT_NE(vertex.program(), 0u);
  ASSERT_NE(fragment.program(), 0u);
  // Rows as the program reads them: x' = 0.5 x, y' = 0.5 y (left half of the
  // target only after the translation in the fourth column).
  const float mvp[16] = {0.5f, 0, 0, -0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The program takes the dot product of each row with the vertex. For x = -1 this gives 0.5 * -1
  // - 0.5 = -1 and for x = 1 it gives 0.5 - 0.5 = 0, while y, z and w pass through unchanged.
  vertex.SetMatrix("gMvp", mvp);
  fragment.SetParameter("gBase", 0, 1, 0, 1);
  // The program adds both locals: (0, 1, 0, 1) + (0, 0, 0.5, 0) = (0, 1, 0.5, 1). Each parameter
  // supplies a part the other lacks, so a lost one changes the picture.
  fragment.SetParameter("gExtra", 0, 0, 0.5f, 0);

  target->Begin();
  glViewport(0, 0, 8, 8);
  // Alpha is cleared to 1 because the untouched right half is expected to be opaque black.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_BLEND);
  // Setting the parameters has already bound both programs, but only Bind enables their targets.
  // Without it the fixed-function pipeline would draw.
  vertex.Bind();
  fragment.Bind();
  glBegin(GL_QUADS);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glVertex2f(1, 1);
  glVertex2f(-1, 1);
  glEnd();
  vertex.Unbind();
  fragment.Unbind();
  const std::vector<uint32_t> pixels = ReadPixels(8, 8);
  target->End();

  // The quad covers x from -1 to 0 in clip space: the left four columns are
  // green with half blue, the right four stay black.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      const uint32_t expected = x < 4 ? Rgba(0, 255, 128, 255) : Rgba(0, 0, 0, 255);
      const uint32_t pixel = pixels[y * 8 + x];
      EXPECT_EQ(pixel & 0xFFFF00FFu, expected & 0xFFFF00FFu) << std::hex << pixel;
      EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((expected >> 16) & 0xFF),
                  1);
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GpuProgramGLTest, CreateChoosesTheTargetByProfile) {
  SystemInfo* info = SystemInfo::Instance();
  // The fixture does not detect profiles itself, and Create refuses one that is not detected.
  info->DetectShaderProfiles();
  const struct {
    const char* profile;
    const char* source;
    bool created;
    GLenum target;
  } cases[] = {
      {"arbvp1", kMatrixVertexProgram, true, GL_VERTEX_PROGRAM_ARB},
      {"arbfp1", kColorFragmentProgram, true, GL_FRAGMENT_PROGRAM_ARB},
      {"hlsl", kColorFragmentProgram, false, 0},
  };
  // The hlsl case reuses a text that loads under arbfp1, so its refusal comes from the profile and
  // not from the source.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    GpuProgramDescription description{c.profile, c.source, {}};
    std::unique_ptr<GpuProgramGL> program = GpuProgramGL::Create(description);
    ASSERT_EQ(program != nullptr, c.created);
    // Where no program is expected there is nothing to inspect, and the 0 in the target column is
    // never compared.
    if (!program) continue;
    EXPECT_EQ(program->target(), c.target);
    EXPECT_NE(program->program(), 0u);
  }
  // A profile the renderer lacks gives no program even if the text would load.
  info->ClearShaderProfiles();
  EXPECT_EQ(GpuProgramGL::Create({"arbfp1", kColorFragmentProgram, {}}), nullptr);
}

}  // namespace
}  // namespace tesselo
