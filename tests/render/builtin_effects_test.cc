/*
 * Checks the built-in GPU effects first as data and then as pixels. The table tests compare what
 * RegisterBuiltInEffects writes with a hand-written list of profiles, parameter names and source
 * headers, and need no GL context. The GL tests fill the global effect table, create an effect by
 * name through a window, set its parameters, draw one quad into an offscreen target and compare
 * the pixels read back with values worked out from the effect's formula. The effect table, its
 * filler and the detected shader profiles are shared by the whole process, so the fixtures reset
 * what their tests change.
 */
#include "core/render/builtin_effects.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/render/gpu_effect.h"
#include "core/render/gpu_program_gl.h"
#include "core/render/render_buffer_gl.h"
#include "core/render/system_info.h"
#include "render/fake_window.h"
#include "support/gl_test_context.h"
#include "support/reference_image.h"

namespace tesselo {
namespace {

// Parameter names are compared as a whole vector, so they must stand in the order in which
// GpuParameterMap iterates, not just be the same set.
struct BuiltInProgramCase {
  const char* profile;
  std::vector<std::string> parameters;
};
struct BuiltInTechniqueCase {
  const char* profile;
  BuiltInProgramCase vertex;
  BuiltInProgramCase fragment;
};
struct BuiltInEffectCase {
  const char* name;
  std::vector<BuiltInTechniqueCase> techniques;
};

// The techniques of each effect are compared by index, so their order here is part of what is
// tested: where there is an OpenGL_Nvidia technique, it comes before the plain OpenGL one.
const std::vector<BuiltInEffectCase>& BuiltInEffectCases() {
  // Built on the first call and never deleted, so the returned reference stays valid until the
  // process ends, whatever the order of static destruction.
  static const auto* cases = new std::vector<BuiltInEffectCase>{
      {"VerticalGradient",
       {{"Direct3D", {"vs_2_0", {}}, {"ps_2_0", {"gAlpha"}}},
        {"OpenGL", {"arbvp1", {}}, {"arbfp1", {"gAlpha"}}}}},
      {"WallBg",
       {{"Direct3D",
         {"vs_2_x", {"gRotateAngle", "gViewInverse", "gWorldViewProjection"}},
         {"ps_2_x", {"gAlpha"}}},
        {"OpenGL",
         {"arbvp1", {"gRotateAngle", "gViewInverse", "gWorldViewProjection"}},
         {"arbfp1", {"gAlpha"}}}}},
      {"WallMotionBlur",
       {{"Direct3D", {"vs_2_0", {"gViewportSize"}}, {"ps_2_0", {"gWallSpeed"}}},
        {"OpenGL_Nvidia", {"vp40", {"gViewportSize"}}, {"fp40", {"gWallSpeed"}}},
        {"OpenGL", {"arbvp1", {"gViewportSize"}}, {"arbfp1", {"gWallSpeed"}}}}},
      {"WallSelection",
       {{"Direct3D", {"vs_2_x", {"gCenterPoint"}}, {"ps_2_x", {"gAlpha", "gCenterPoint"}}},
        {"OpenGL_Nvidia", {"vp40", {"gCenterPoint"}}, {"fp40", {"gAlpha", "gCenterPoint"}}},
        {"OpenGL", {"arbvp1", {"gCenterPoint"}}, {"arbfp1", {"gAlpha", "gCenterPoint"}}}}},
  };
  return *cases;
}

std::vector<std::string> BuiltInParameterNames(const GpuParameterMap& parameters) {
  std::vector<std::string> names;
  for (const auto& [name, slots] : parameters) names.push_back(name);
  return names;
}

// An ASSERT that fails in here leaves only this helper; the calling test goes on with its next
// program.
void ExpectBuiltInProgram(const std::optional<GpuProgramDescription>& program,
                          const BuiltInProgramCase& expected) {
  ASSERT_TRUE(program.has_value());
  EXPECT_EQ(program->profile, expected.profile);
  EXPECT_EQ(BuiltInParameterNames(program->parameters), expected.parameters);
  // Constructing a std::string from a null pointer is undefined, so a missing source has to stop
  // the check here.
  ASSERT_NE(program->source, nullptr);
  const std::string source = program->source;
  const std::string profile = expected.profile;
  // The NVIDIA profiles share the ARB header and differ by an OPTION line further down. Searching
  // with rfind from position 0 can match only at the start, so this is a "starts with" test.
  if (profile == "arbvp1" || profile == "vp40") {
    EXPECT_EQ(source.rfind("!!ARBvp1.0\n", 0), 0u);
  } else if (profile == "arbfp1" || profile == "fp40") {
    EXPECT_EQ(source.rfind("!!ARBfp1.0\n", 0), 0u);
  } else {
    // The Direct3D sources open with the profile name itself on a line of its own, such as
    // "vs_2_0".
    EXPECT_EQ(source.rfind(profile + "\n", 0), 0u);
  }
  const bool nvidia = profile == "vp40" || profile == "fp40";
  const char* option =
      profile == "vp40" ? "OPTION NV_vertex_program3;" : "OPTION NV_fragment_program2;";
  // One comparison works both ways: vp40 source has to contain the vertex option and fp40 source
  // the fragment option, while arbfp1 source must not contain the fragment option.
  EXPECT_EQ(source.find(option) != std::string::npos, nvidia);
}

class BuiltInEffectsTableTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Without this, a filler installed by one test would still be there for the next, and the
    // check that an unfilled table stays empty would depend on test order.
    SetGpuEffectTableFiller(nullptr);
    GetGpuEffectTable().clear();
  }
};

TEST_F(BuiltInEffectsTableTest, HoldsTheFourEffectsInOrder) {
  GpuEffectTable table;
  RegisterBuiltInEffects(&table);
  // Equal sizes, together with finding each expected name below, leave no room for extra entries.
  ASSERT_EQ(table.size(), BuiltInEffectCases().size());
  for (const BuiltInEffectCase& effect : BuiltInEffectCases()) {
    SCOPED_TRACE(effect.name);
    auto entry = table.find(effect.name);
    ASSERT_NE(entry, table.end());
    const std::vector<GpuEffectTechnique>& techniques = entry->second.techniques;
    // The loop indexes both lists with the same i, so their lengths must agree before it starts.
    ASSERT_EQ(techniques.size(), effect.techniques.size());
    for (size_t i = 0; i < techniques.size(); ++i) {
      SCOPED_TRACE(effect.techniques[i].profile);
      EXPECT_EQ(techniques[i].profile, effect.techniques[i].profile);
      ASSERT_EQ(techniques[i].passes.size(), 1u);
      ExpectBuiltInProgram(techniques[i].passes[0].vertex, effect.techniques[i].vertex);
      ExpectBuiltInProgram(techniques[i].passes[0].fragment, effect.techniques[i].fragment);
    }
  }
}

TEST_F(BuiltInEffectsTableTest, ReplacesEntriesOfItsNamesOnly) {
  GpuEffectTable table;
  GpuEffectTechnique stale{
      "OpenGL", {{GpuProgramDescription{"arbvp1", "!!ARBvp1.0\nEND\n", {}}, std::nullopt}}};
  // Four stale techniques, more than the two WallBg really has: appending would leave six and
  // overwriting by index would leave four, so only a full replacement gives two.
  table["WallBg"].techniques = {stale, stale, stale, stale};
  table["Other"].techniques = {stale};
  RegisterBuiltInEffects(&table);
  RegisterBuiltInEffects(&table);
  // The four built-in names plus "Other"; registering twice must not add anything.
  EXPECT_EQ(table.size(), 5u);
  ASSERT_EQ(table["WallBg"].techniques.size(), 2u);
  EXPECT_EQ(table["WallBg"].techniques[0].profile, "Direct3D");
  ASSERT_EQ(table["Other"].techniques.size(), 1u);
  // Passing null must simply return; the check is that the test survives the call.
  RegisterBuiltInEffects(nullptr);
}

TEST_F(BuiltInEffectsTableTest, StartUpFillsOnlyWithAnInstalledFiller) {
  // No filler is installed at this point, so the call must leave the global table empty.
  FillGpuEffectTable();
  EXPECT_TRUE(GetGpuEffectTable().empty());
  SetGpuEffectTableFiller(RegisterBuiltInEffects);
  FillGpuEffectTable();
  EXPECT_EQ(GetGpuEffectTable().size(), 4u);
  EXPECT_EQ(GetGpuEffectTable().count("WallMotionBlur"), 1u);
}

// Makes GL programs the way the platform window does.
class BuiltInEffectsWindow : public RecordingWindow {
 public:
  GpuProgram* CreateGpuProgram(const GpuProgramDescription& description) override {
    // release() gives up ownership, so the caller receives a raw pointer it has to delete, or null
    // if creation failed.
    return GpuProgramGL::Create(description).release();
  }
};

// Side of the target and of the source textures alike, so one texel falls on one pixel.
constexpr int kBuiltInSize = 64;

class BuiltInEffectsGlTest : public testing_support::GlContextTest {
 protected:
  void SetUp() override {
    GlContextTest::SetUp();
    // The base set-up can skip or fail the test, and a return there does not stop this override,
    // so it has to ask before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    SystemInfo::Instance()->DetectShaderProfiles();
    RegisterBuiltInEffects(&GetGpuEffectTable());
  }
  void TearDown() override {
    // gtest runs TearDown even after a skipped SetUp, so GL is called only if a texture was made,
    // and before the base class tears down the context.
    if (sourceTexture_ != 0) glDeleteTextures(1, &sourceTexture_);
    GetGpuEffectTable().clear();
    SystemInfo::Instance()->ClearShaderProfiles();
    GlContextTest::TearDown();
  }

  // The technique FindTechnique gives, by profile name; "none" for null.
  std::string Chosen(const char* name) {
    const GpuEffectTechnique* technique = GpuEffect::FindTechnique(&window_, name);
    return technique ? technique->profile : "none";
  }

  // A source texture of the given RGBA words (rows bottom first) on unit 0,
  // sampled at the nearest texel and clamped at the edges.
  void BindSource(int width, int height, const std::vector<uint32_t>& rgba) {
    // Meant to be called once per test: the fixture keeps a single texture name, and that is the
    // one TearDown deletes.
    glGenTextures(1, &sourceTexture_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sourceTexture_);
    // GL's default minifying filter expects mipmaps, and a texture with only level 0 would be
    // incomplete under it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The words are read as bytes in memory order, so on a little-endian machine the lowest byte
    // is red, which matches Channel. The vector must hold width * height words.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
  }

  // Draws a full-target quad (texture coordinates 0 to 1, bottom up) through
  // the effect into a fresh kBuiltInSize square target and reads it back,
  // bottom row first.
  std::vector<uint32_t> Draw(GpuEffect* effect) {
    std::unique_ptr<RenderBufferGL> target =
        RenderBufferGL::Create(kBuiltInSize, kBuiltInSize, false);
    // ASSERT macros need a void function, so a failure is recorded here and an empty vector
    // returned; callers check the size before they index.
    EXPECT_NE(target, nullptr);
    if (!target) return {};
    target->Begin();
    glViewport(0, 0, kBuiltInSize, kBuiltInSize);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // With blending off the program's output lands in the target unchanged, alpha included, so the
    // tests see exactly what the shader computed.
    glDisable(GL_BLEND);
    if (sourceTexture_ != 0) {
      glEnable(GL_TEXTURE_2D);
      // Bound again because creating and beginning the target may have changed the binding since
      // BindSource.
      glBindTexture(GL_TEXTURE_2D, sourceTexture_);
    }
    effect->BeginPass(0);
    glBegin(GL_QUADS);
    // A texture coordinate is current state that the next glVertex2f picks up, so each one has to
    // come before its vertex.
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    effect->EndPass();
    // Read before End, while the target is still the one being drawn to.
    std::vector<uint32_t> pixels = ReadPixels(kBuiltInSize, kBuiltInSize);
    target->End();
    // GL keeps an error until it is asked for, so this also catches one raised earlier, for
    // instance in BindSource.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return pixels;
  }

  // Channel 0 is the lowest byte and 3 the highest: for 0xFF2878C8, channel 1 is 0x78, or 120.
  static int Channel(uint32_t pixel, int channel) { return (pixel >> (8 * channel)) & 0xFF; }

  BuiltInEffectsWindow window_;
  GLuint sourceTexture_ = 0;
};

TEST_F(BuiltInEffectsGlTest, EveryOpenGlProgramLoadsOnThisRenderer) {
  for (const auto& [name, description] : GetGpuEffectTable()) {
    for (const GpuEffectTechnique& technique : description.techniques) {
      // Direct3D sources are not GL programs, and the OpenGL_Nvidia ones need options this
      // renderer may lack.
      if (technique.profile != "OpenGL") continue;
      SCOPED_TRACE(name);
      const GpuEffectPass& pass = technique.passes[0];
      GpuProgramGL vertex(GL_VERTEX_PROGRAM_ARB, pass.vertex->source, pass.vertex->parameters);
      GpuProgramGL fragment(GL_FRAGMENT_PROGRAM_ARB, pass.fragment->source,
                            pass.fragment->parameters);
      EXPECT_NE(vertex.program(), 0u);
      EXPECT_NE(fragment.program(), 0u);
    }
  }
}

TEST_F(BuiltInEffectsGlTest, TechniqueFollowsTheRenderersProfiles) {
  // This renderer has the ARB programs without the NVIDIA options.
  ASSERT_TRUE(SystemInfo::Instance()->HasShaderProfile("arbfp1", true));
  ASSERT_FALSE(SystemInfo::Instance()->HasShaderProfile("fp40", true));
  const struct {
    const char* name;
    const char* plain;
    const char* nvidia;
  } kCases[] = {
      {"WallMotionBlur", "OpenGL", "OpenGL_Nvidia"},
      {"WallSelection", "OpenGL", "OpenGL_Nvidia"},
      {"VerticalGradient", "OpenGL", "OpenGL"},
      {"WallBg", "OpenGL", "OpenGL"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Chosen(c.name), c.plain);
  }
  // One NVIDIA option alone is not enough.
  SystemInfo::Instance()->AddShaderProfile("vp40", false);
  EXPECT_EQ(Chosen("WallMotionBlur"), "OpenGL");
  // Only the list of profiles changes; nothing is compiled here, so the NVIDIA choice can be
  // tested on a renderer without those options. The ARB profiles are still listed, so this also
  // shows that the NVIDIA technique is preferred to the plain one.
  SystemInfo::Instance()->AddShaderProfile("fp40", true);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Chosen(c.name), c.nvidia);
  }
  // Without any assembly profile nothing is chosen.
  SystemInfo::Instance()->ClearShaderProfiles();
  EXPECT_EQ(Chosen("WallMotionBlur"), "none");
}

TEST_F(BuiltInEffectsGlTest, VerticalGradientRisesByATenthAndFollowsAlpha) {
  std::unique_ptr<GpuEffect> effect(GpuEffect::Create(&window_, "VerticalGradient"));
  ASSERT_NE(effect, nullptr);
  effect->SetParameter("gAlpha", 1.0f);
  std::vector<uint32_t> pixels = Draw(effect.get());
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kBuiltInSize * kBuiltInSize));
  // Pixel centres: the rows lie half a row inside the edges.
  const double edge_gap = 1.0 / kBuiltInSize;
  // Both edges and the middle are held to the same numbers, so the gradient must not vary across a
  // row.
  for (int x : {0, kBuiltInSize / 2, kBuiltInSize - 1}) {
    SCOPED_TRACE(x);
    const uint32_t bottom = pixels[x];
    const uint32_t top = pixels[(kBuiltInSize - 1) * kBuiltInSize + x];
    for (int channel = 0; channel < 3; ++channel) {
      // The colour runs from 0.06 at the bottom edge to 0.16 at the top. The bottom row's centre
      // lies 0.5/64 up, giving about 15.5 of 255, and the top row is 63/64 of the range higher,
      // about 25.1.
      EXPECT_NEAR(Channel(bottom, channel), 255 * (0.06 + 0.1 * 0.5 * edge_gap), 1.0);
      EXPECT_NEAR(Channel(top, channel) - Channel(bottom, channel), 255 * 0.1 * (1 - edge_gap),
                  1.0);
    }
    EXPECT_EQ(Channel(bottom, 3), 255);
    EXPECT_EQ(Channel(top, 3), 255);
  }

  effect->SetParameter("gAlpha", 0.0f);
  pixels = Draw(effect.get());
  // Colour must vanish along with alpha although blending is off, so the program itself scales its
  // colour by gAlpha. ASSERT stops at the first wrong pixel instead of reporting thousands.
  for (uint32_t pixel : pixels) ASSERT_EQ(pixel, 0u) << std::hex << pixel;
}

TEST_F(BuiltInEffectsGlTest, MotionBlurOfAFlatPictureStaysFlat) {
  // The centre sample counts once and each of the four weights twice, once per side. Only a sum of
  // 1 keeps a flat picture at its own brightness.
  const float sum = kMotionBlurCentreWeight + 2 * (kMotionBlurWeights[0] + kMotionBlurWeights[1] +
                                                   kMotionBlurWeights[2] + kMotionBlurWeights[3]);
  EXPECT_NEAR(sum, 1.0f, 1e-6f);
  const uint32_t flat = Rgba(200, 120, 40, 255);
  BindSource(kBuiltInSize, kBuiltInSize, std::vector<uint32_t>(kBuiltInSize * kBuiltInSize, flat));
  std::unique_ptr<GpuEffect> effect(GpuEffect::Create(&window_, "WallMotionBlur"));
  ASSERT_NE(effect, nullptr);
  effect->SetParameter("gViewportSize", kBuiltInSize, kBuiltInSize);
  for (float speed : {0.0f, 1.0f, 8.0f}) {
    SCOPED_TRACE(speed);
    effect->SetParameter("gWallSpeed", speed);
    const std::vector<uint32_t> pixels = Draw(effect.get());
    ASSERT_FALSE(pixels.empty());
    // Seven shares no factor with 64, so the checked pixels shift from row to row and still reach
    // every column.
    for (size_t i = 0; i < pixels.size(); i += 7) {
      for (int channel = 0; channel < 4; ++channel) {
        ASSERT_NEAR(Channel(pixels[i], channel), Channel(flat, channel), 1)
            << "pixel " << i << " channel " << channel;
      }
    }
  }
}

TEST_F(BuiltInEffectsGlTest, MotionBlurSpreadsAColumnByItsWeights) {
  // One white column in black: at speed 1 each of the eight neighbours one to
  // four texels away takes its pair's weight.
  std::vector<uint32_t> source(kBuiltInSize * kBuiltInSize, Rgba(0, 0, 0, 255));
  const int column = kBuiltInSize / 2;
  for (int y = 0; y < kBuiltInSize; ++y)
    source[y * kBuiltInSize + column] = Rgba(255, 255, 255, 255);
  BindSource(kBuiltInSize, kBuiltInSize, source);
  std::unique_ptr<GpuEffect> effect(GpuEffect::Create(&window_, "WallMotionBlur"));
  ASSERT_NE(effect, nullptr);
  effect->SetParameter("gViewportSize", kBuiltInSize, kBuiltInSize);
  effect->SetParameter("gWallSpeed", 1.0f);
  const std::vector<uint32_t> pixels = Draw(effect.get());
  ASSERT_FALSE(pixels.empty());
  // Index of the first pixel of row 32, that is 32 * 64 = 2048. The column is the same in every
  // row, so one row is enough.
  const int row = kBuiltInSize / 2 * kBuiltInSize;
  EXPECT_NEAR(Channel(pixels[row + column], 0), 255 * kMotionBlurCentreWeight, 1);
  for (int step = 1; step <= 4; ++step) {
    SCOPED_TRACE(step);
    // The weights are stored farthest first: step 1 reads index 3 and step 4 reads index 0.
    const double weight = 255 * kMotionBlurWeights[4 - step];
    EXPECT_NEAR(Channel(pixels[row + column - step], 0), weight, 1);
    EXPECT_NEAR(Channel(pixels[row + column + step], 0), weight, 1);
  }
  // Five texels away is beyond the last sample, so the black must be untouched.
  EXPECT_EQ(Channel(pixels[row + column + 5], 0), 0);
  EXPECT_EQ(Channel(pixels[row + column - 5], 0), 0);
}

TEST_F(BuiltInEffectsGlTest, SelectionGlowMatchesItsReference) {
  // A bright square in the middle of a dark field: pixels a little outside
  // the square still take samples from it on their way to the centre.
  std::vector<uint32_t> source(kBuiltInSize * kBuiltInSize, Rgba(20, 30, 60, 255));
  // Texels 24 to 39 make a 16-texel square around the middle of the 64-texel field, which is where
  // gCenterPoint (0.5, 0.5) points.
  for (int y = 24; y < 40; ++y) {
    for (int x = 24; x < 40; ++x) source[y * kBuiltInSize + x] = Rgba(230, 180, 60, 255);
  }
  BindSource(kBuiltInSize, kBuiltInSize, source);
  std::unique_ptr<GpuEffect> effect(GpuEffect::Create(&window_, "WallSelection"));
  ASSERT_NE(effect, nullptr);
  effect->SetParameter("gCenterPoint", 0.5f, 0.5f);
  effect->SetParameter("gAlpha", 1.0f);
  const std::vector<uint32_t> pixels = Draw(effect.get());
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kBuiltInSize * kBuiltInSize));

  // At the centre every sample is the square's: its colour to the power
  // 1.5, doubled.
  const uint32_t centre = pixels[kBuiltInSize / 2 * kBuiltInSize + kBuiltInSize / 2];
  const int square[3] = {230, 180, 60};
  for (int channel = 0; channel < 3; ++channel) {
    // The target clamps at 1, hence fmin: red 230 gives about 1.71 and green 180 about 1.19, both
    // stored as 255, while blue 60 gives 0.228, or about 58. Blue is thus the channel that really
    // tests the formula.
    const double expected = std::fmin(1.0, 2 * std::pow(square[channel] / 255.0, 1.5));
    EXPECT_NEAR(Channel(centre, channel), 255 * expected, 2) << channel;
  }

  // Rows top first for the picture.
  std::vector<uint8_t> rgba;
  // Draw returns the bottom row first, so walking y downwards turns the picture the right way up
  // for the comparison.
  for (int y = kBuiltInSize - 1; y >= 0; --y) {
    for (int x = 0; x < kBuiltInSize; ++x) {
      const uint32_t pixel = pixels[y * kBuiltInSize + x];
      for (int channel = 0; channel < 4; ++channel) rgba.push_back(Channel(pixel, channel));
    }
  }
  // The reference shows a yellow square in the middle of a navy field
  // (the field's own colour to the power 1.5, doubled), ringed by a halo
  // about six pixels wide that fades from amber at the square to the field.
  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/builtin_selection_glow.png", kBuiltInSize,
      kBuiltInSize, rgba, {.channel = 2, .pixels = 8}));
}

}  // namespace
}  // namespace tesselo
