/*
 * Builds effects from descriptions put into the global effect table and checks which technique is
 * chosen, which programs a pass binds and where parameters land. A test stores a description under
 * a name, then GpuEffect::Create looks the name up and asks the given window for the programs of
 * the chosen technique. The table and the detected shader profiles are shared by the whole
 * process, so the fixture clears both after each test. The programs only copy a local to the
 * colour output, which lets a parameter be checked by reading the local or by drawing.
 */
#include "core/render/gpu_effect.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/render/gpu_program_gl.h"
#include "core/render/render_buffer_gl.h"
#include "core/render/system_info.h"
#include "core/render/window.h"
#include "render/fake_window.h"
#include "support/gl_test_context.h"

namespace tesselo {
namespace {

// Passes the position through untransformed, so vertices drawn with it must already be in clip
// space.
constexpr const char* kVertexProgram =
    "!!ARBvp1.0\n"
    "MOV result.position, vertex.position;\n"
    "MOV result.color, program.local[0];\n"
    "END\n";

// Local 3 must stay the slot that Fragment() gives to gAlpha, or the drawn colour no longer shows
// that parameter.
constexpr const char* kFragmentProgram =
    "!!ARBfp1.0\n"
    "MOV result.color, program.local[3];\n"
    "END\n";

// A window that makes GL programs the way the platform window does and
// remembers what it was asked for.
class ProgramWindow : public RecordingWindow {
 public:
  GpuProgram* CreateGpuProgram(const GpuProgramDescription& description) override {
    // Recorded before the program is made, so a request that yields nothing still counts.
    requested.push_back(description.profile);
    return GpuProgramGL::Create(description).release();
  }
  std::vector<std::string> requested;
};

// Runs without the fixture and so without its GL setup: no name is found, so no program is ever
// requested. It relies on other tests leaving the table empty.
TEST(GpuEffectTable, EmptyTableGivesNoEffect) {
  ProgramWindow window;
  ASSERT_TRUE(GetGpuEffectTable().empty());
  for (const char* name : {"WallBg", "VerticalGradient", "WallMotionBlur", "WallSelection", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(GpuEffect::Create(&window, name), nullptr);
  }
  EXPECT_EQ(GpuEffect::Create(&window, nullptr), nullptr);
  EXPECT_TRUE(window.requested.empty());
}

class GpuEffectTest : public testing_support::GlContextTest {
 protected:
  void SetUp() override {
    GlContextTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here before going on to the profiles.
    if (IsSkipped() || HasFatalFailure()) return;
    SystemInfo::Instance()->DetectShaderProfiles();
  }
  void TearDown() override {
    // Shared state goes first and the base teardown last. An entry left behind would break the
    // empty table test when it runs later in the same process.
    GetGpuEffectTable().clear();
    SystemInfo::Instance()->ClearShaderProfiles();
    GlContextTest::TearDown();
  }

  static GpuProgramDescription Vertex(const char* profile) {
    return {profile, kVertexProgram, {{"gColor", MakeParameterSlots(0)}}};
  }
  // The matrix starts at slot 4 and takes one local per row, 4 to 7, so it does not overlap gAlpha
  // in 3. The program text never reads those four, but they can still be read back.
  static GpuProgramDescription Fragment(const char* profile) {
    return {profile,
            kFragmentProgram,
            {{"gAlpha", MakeParameterSlots(3)}, {"gMatrix", MakeParameterSlots(4)}}};
  }

  // GL reads locals from the program bound to the target, so this binds the asked one first. It
  // leaves the target at binding 0 and does not restore what was bound before.
  static std::array<float, 4> Local(GLenum target, GLuint program, GLuint index) {
    std::array<float, 4> value{};
    glBindProgramARB(target, program);
    glGetProgramLocalParameterfvARB(target, index, value.data());
    glBindProgramARB(target, 0);
    return value;
  }

  // Effects are locals of the test bodies, so they are gone before TearDown runs and before this
  // window is destroyed.
  ProgramWindow window_;
};

TEST_F(GpuEffectTest, FallsBackToTheFirstSupportedTechnique) {
  // The fallback is only exercised if this made-up profile is really unsupported.
  ASSERT_FALSE(SystemInfo::Instance()->HasShaderProfile("nv99", true));
  GpuEffectDescription description;
  description.techniques.push_back({"OpenGL", {{Vertex("arbvp1"), Fragment("nv99")}}});
  description.techniques.push_back(
      {"OpenGL", {{Vertex("arbvp1"), Fragment("arbfp1")}, {std::nullopt, Fragment("arbfp1")}}});
  GetGpuEffectTable()["WallBg"] = description;

  std::unique_ptr<GpuEffect> effect(GpuEffect::Create(&window_, "WallBg"));
  ASSERT_NE(effect, nullptr);
  // All three requests come from the second technique. The first one's arbvp1 is supported, yet it
  // was not requested: one unsupported profile rules out the whole technique before any program is
  // made.
  EXPECT_EQ(window_.requested, (std::vector<std::string>{"arbvp1", "arbfp1", "arbfp1"}));
  ASSERT_EQ(effect->pass_count(), 2);
  // -1 stands for no current pass.
  EXPECT_EQ(effect->current_pass(), -1);
  EXPECT_NE(effect->pass(0).first, nullptr);
  EXPECT_NE(effect->pass(0).second, nullptr);
  EXPECT_EQ(effect->pass(1).first, nullptr);
  EXPECT_NE(effect->pass(1).second, nullptr);

  // Names are compared bytewise.
  EXPECT_EQ(GpuEffect::Create(&window_, "wallbg"), nullptr);
}

// An absent program does not count against a technique, so each one here fails through its single
// unsupported profile, once on the vertex side and once on the fragment side.
TEST_F(GpuEffectTest, NoSupportedTechniqueGivesNoEffect) {
  GpuEffectDescription description;
  description.techniques.push_back({"OpenGL", {{Vertex("nv99"), std::nullopt}}});
  description.techniques.push_back({"OpenGL", {{std::nullopt, Fragment("fp99")}}});
  GetGpuEffectTable()["WallSelection"] = description;
  EXPECT_EQ(GpuEffect::Create(&window_, "WallSelection"), nullptr);
  EXPECT_TRUE(window_.requested.empty());
}

TEST_F(GpuEffectTest, PassesBindOnlyTheirPrograms) {
  GpuEffectDescription description;
  description.techniques.push_back(
      {"OpenGL", {{Vertex("arbvp1"), Fragment("arbfp1")}, {std::nullopt, Fragment("arbfp1")}}});
  GetGpuEffectTable()["WallMotionBlur"] = description;
  std::unique_ptr<GpuEffect> effect(GpuEffect::Create(&window_, "WallMotionBlur"));
  ASSERT_NE(effect, nullptr);

  // Without a current pass EndPass changes nothing.
  glEnable(GL_VERTEX_PROGRAM_ARB);
  effect->EndPass();
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
  glDisable(GL_VERTEX_PROGRAM_ARB);
  EXPECT_EQ(effect->current_pass(), -1);

  // Pass 1 has no vertex program, so beginning it must leave that target disabled.
  effect->BeginPass(1);
  EXPECT_EQ(effect->current_pass(), 1);
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
  EXPECT_TRUE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
  effect->EndPass();
  EXPECT_EQ(effect->current_pass(), -1);
  EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));

  effect->BeginPass(0);
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
  EXPECT_TRUE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
  effect->EndPass();
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
  EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));

  // A pass that does not exist is ignored.
  effect->BeginPass(2);
  // With two passes, 2 is the first index past the end, and -1 is the value that marks no pass.
  effect->BeginPass(-1);
  EXPECT_EQ(effect->current_pass(), -1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GpuEffectTest, ParametersReachEveryPassAndDrawing) {
  GpuEffectDescription description;
  description.techniques.push_back(
      {"OpenGL", {{Vertex("arbvp1"), Fragment("arbfp1")}, {std::nullopt, Fragment("arbfp1")}}});
  GetGpuEffectTable()["VerticalGradient"] = description;
  std::unique_ptr<GpuEffect> effect(GpuEffect::Create(&window_, "VerticalGradient"));
  ASSERT_NE(effect, nullptr);
  // The cast holds because ProgramWindow makes its programs with GpuProgramGL::Create.
  auto* fragment0 = static_cast<GpuProgramGL*>(effect->pass(0).second);
  auto* fragment1 = static_cast<GpuProgramGL*>(effect->pass(1).second);

  // One call on the effect must reach the fragment programs of both passes. The two components not
  // given become 0.
  effect->SetParameter("gAlpha", 0.5f, 0.25f);
  const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  effect->SetMatrix("gMatrix", m);
  for (GpuProgramGL* fragment : {fragment0, fragment1}) {
    EXPECT_EQ(Local(GL_FRAGMENT_PROGRAM_ARB, fragment->program(), 3),
              (std::array<float, 4>{0.5f, 0.25f, 0, 0}));
    // Row 3 of the matrix lands in local 4 + 3 = 7 and holds m[12] to m[15], which are 13 to 16.
    EXPECT_EQ(Local(GL_FRAGMENT_PROGRAM_ARB, fragment->program(), 7),
              (std::array<float, 4>{13, 14, 15, 16}));
  }

  // Drawn through pass 1, a quad takes the colour of gAlpha.
  effect->SetParameter("gAlpha", 1.0f);
  std::unique_ptr<RenderBufferGL> target = RenderBufferGL::Create(4, 4, false);
  ASSERT_NE(target, nullptr);
  target->Begin();
  glViewport(0, 0, 4, 4);
  // Pass 1 leaves vertices to the fixed-function transform, so both matrices must be identity for
  // the quad from -1 to 1 to fill the target.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  // The colour drawn is (1, 0, 0, 0). Its alpha of 0 could make it vanish if blending were on.
  glDisable(GL_BLEND);
  effect->BeginPass(1);
  glBegin(GL_QUADS);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glVertex2f(1, 1);
  glVertex2f(-1, 1);
  glEnd();
  effect->EndPass();
  const std::vector<uint32_t> pixels = ReadPixels(4, 4);
  target->End();
  for (uint32_t pixel : pixels) EXPECT_EQ(pixel, Rgba(255, 0, 0, 0)) << std::hex << pixel;
}

TEST_F(GpuEffectTest, ProgramTheWindowCannotMakeStaysEmpty) {
  GpuEffectDescription description;
  // The driver rejects this text; the pass keeps its vertex program only.
  GpuProgramDescription broken = Fragment("arbfp1");
  broken.source = "!!ARBfp1.0\nBROKEN;\nEND\n";
  description.techniques.push_back({"OpenGL", {{Vertex("arbvp1"), broken}}});
  GetGpuEffectTable()["WallBg"] = description;
  // A technique is chosen by its profiles, not by whether its text loads, so the effect exists
  // even with a rejected program.
  std::unique_ptr<GpuEffect> effect(GpuEffect::Create(&window_, "WallBg"));
  ASSERT_NE(effect, nullptr);
  auto* fragment = static_cast<GpuProgramGL*>(effect->pass(0).second);
  ASSERT_NE(fragment, nullptr);
  EXPECT_EQ(fragment->program(), 0u);
  effect->BeginPass(0);
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
  EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
  effect->SetParameter("gAlpha", 1.0f);
  effect->EndPass();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // The base window makes no programs at all: the pair stays empty.
  RecordingWindow plain;
  std::unique_ptr<GpuEffect> bare(GpuEffect::Create(&plain, "WallBg"));
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->pass(0).first, nullptr);
  EXPECT_EQ(bare->pass(0).second, nullptr);
  // Both pointers of this pass are null, and beginning and ending it must cope with that.
  bare->BeginPass(0);
  bare->EndPass();
}

}  // namespace
}  // namespace tesselo
