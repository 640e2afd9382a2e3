/*
 * Checks what the process-wide SystemInfo reports about the renderer: its name, the shader
 * profiles, the displays and whether the record is complete. Profiles are added by hand or
 * detected from the driver, and filling the record for OpenGL copies the best of them into it, so
 * detection has to come before filling. SystemInfo is a singleton that keeps its profiles between
 * calls, so the tests clear or detect them again before relying on them. Tests that need a live GL
 * context or their own displays use the fixture.
 */
#include "core/render/system_info.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "support/system_info_fixture.h"

namespace tesselo {
namespace {

using testing_support::SystemInfoTest;

// Types 3 and 4 share a name, and numbers outside the known range, negative ones included, give
// "Unknown" instead of failing.
TEST(GetRendererName, NamesByType) {
  const struct {
    int type;
    const char16_t* name;
  } cases[] = {{0, u"Unknown"},   {1, u"OpenGL"},           {2, u"Direct3D"}, {3, u"Pixomatic"},
               {4, u"Pixomatic"}, {5, u"Unknown software"}, {9, u"Unknown"},  {-1, u"Unknown"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(GetRendererName(c.type), string16(c.name));
  }
}

// The third case lists the better vertex profile last and the better fragment profile first, yet
// expects "vp40" and "fp40": the choice goes by preference, not by the order of adding.
TEST(SystemInfoProfiles, BestProfileByPreference) {
  const struct {
    std::vector<std::string> vertex;
    std::vector<std::string> fragment;
    std::string bestVertex;
    std::string bestFragment;
  } cases[] = {
      {{"arbvp1"}, {"arbfp1"}, "arbvp1", "arbfp1"},
      {{}, {}, "unknown", "unknown"},
      {{"arbvp1", "vp40"}, {"fp40", "arbfp1"}, "vp40", "fp40"},
      // A profile of the other kind does not count.
      {{"arbfp1"}, {"arbvp1"}, "unknown", "unknown"},
  };
  SystemInfo* info = SystemInfo::Instance();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bestVertex + "/" + c.bestFragment);
    info->ClearShaderProfiles();
    // The flag is true for fragment profiles and false for vertex profiles, here and in the
    // queries below.
    for (const std::string& p : c.vertex) info->AddShaderProfile(p, false);
    for (const std::string& p : c.fragment) info->AddShaderProfile(p, true);
    EXPECT_EQ(info->GetBestShaderProfile(false), c.bestVertex);
    EXPECT_EQ(info->GetBestShaderProfile(true), c.bestFragment);
  }
  // Leaves the singleton without the last case's profiles, and shows that clearing really forgets
  // them.
  info->ClearShaderProfiles();
  EXPECT_FALSE(info->HasShaderProfile("arbvp1", false));
}

TEST_F(SystemInfoTest, DetectsTheProfilesOfTheDriver) {
  SystemInfo* info = SystemInfo::Instance();
  // A made-up profile that no driver reports, so it can only disappear if detection replaces the
  // old list instead of adding to it.
  info->AddShaderProfile("stale", true);
  info->DetectShaderProfiles();
  // llvmpipe offers the ARB assembly programs.
  EXPECT_TRUE(info->HasShaderProfile("arbvp1", false));
  EXPECT_TRUE(info->HasShaderProfile("arbfp1", true));
  EXPECT_FALSE(info->HasShaderProfile("stale", true));
  // These two depend on the driver, so they are compared with the extension flags GLEW found and
  // not with a fixed answer.
  EXPECT_EQ(info->HasShaderProfile("vp40", false), static_cast<bool>(GLEW_NV_vertex_program3));
  EXPECT_EQ(info->HasShaderProfile("fp40", true), static_cast<bool>(GLEW_NV_fragment_program2));
  EXPECT_FALSE(info->HasShaderProfile("arbvp1", true));
}

TEST_F(SystemInfoTest, FillRendererInfoForOpenGl) {
  SystemInfo* info = SystemInfo::Instance();
  info->DetectShaderProfiles();
  info->FillRendererInfo(kRendererOpenGl);
  const tesselo::ClientInfo_RendererInfo& renderer = info->renderer_info();
  EXPECT_EQ(info->renderer_type(), kRendererOpenGl);
  // The field is a std::string, so this compares the text and not the pointers.
  EXPECT_EQ(renderer.renderer_version(), reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  EXPECT_EQ(renderer.gpu_vendor(), reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
  EXPECT_EQ(renderer.max_vshader_version(), info->GetBestShaderProfile(false));
  EXPECT_EQ(renderer.max_pshader_version(), info->GetBestShaderProfile(true));
  EXPECT_NE(renderer.max_vshader_version(), "unknown");
  EXPECT_EQ(renderer.num_displays(), 1);
  ASSERT_EQ(renderer.display_info_size(), 1);
  EXPECT_EQ(renderer.display_info(0).screen_width_pixels(), 1280);
  EXPECT_EQ(renderer.display_info(0).screen_height_pixels(), 800);
  EXPECT_EQ(renderer.display_info(0).color_depth(), 24);
  EXPECT_TRUE(info->HasCompleteRendererInfo());
}

TEST_F(SystemInfoTest, OtherRendererTypesOnlyRefreshTheDisplays) {
  SystemInfo* info = SystemInfo::Instance();
  info->DetectShaderProfiles();
  info->FillRendererInfo(kRendererOpenGl);
  // A copy, because renderer_info() returns a reference to the record that the next fill changes.
  const std::string version = info->renderer_info().renderer_version();

  // Two displays, the pointer on the second; its width is truncated.
  screens_.Set({FixedScreen(TSRect{{0, 0}, {1280, 800}}, 24),
                FixedScreen(TSRect{{1280, 0}, {1024.75f, 768}}, 32)},
               1);
  // With no profiles left, a fill that worked out the shader versions again would write "unknown".
  // The check below that they are not "unknown" therefore proves that the OpenGL values were kept.
  info->ClearShaderProfiles();
  info->FillRendererInfo(kRendererDirect3d);
  const tesselo::ClientInfo_RendererInfo& renderer = info->renderer_info();
  EXPECT_EQ(info->renderer_type(), kRendererDirect3d);
  EXPECT_EQ(renderer.renderer_version(), version);
  EXPECT_NE(renderer.max_vshader_version(), "unknown");
  EXPECT_EQ(renderer.num_displays(), 2);
  // Both displays are counted, but only the one under the pointer gets a record: width 1024.75
  // becomes 1024 and the depth is 32, not the first display's 24.
  ASSERT_EQ(renderer.display_info_size(), 1);
  EXPECT_EQ(renderer.display_info(0).screen_width_pixels(), 1024);
  EXPECT_EQ(renderer.display_info(0).color_depth(), 32);
}

// The "tiny" size is above zero as a float but truncates to 0 pixels, so testing the float against
// zero would not be enough. The display is still counted in each case.
TEST_F(SystemInfoTest, DegenerateDisplaysAddNoRecord) {
  SystemInfo* info = SystemInfo::Instance();
  const struct {
    const char* name;
    TSSize size;
  } cases[] = {{"zero width", {0, 800}}, {"zero height", {1280, 0}}, {"tiny", {1e-8f, 1e-8f}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    screens_.Set({FixedScreen(TSRect{{0, 0}, c.size}, 24)}, 0);
    info->FillRendererInfo(kRendererOpenGl);
    EXPECT_EQ(info->renderer_info().display_info_size(), 0);
    EXPECT_EQ(info->renderer_info().num_displays(), 1);
  }
  // No display at all still counts one, as when the count cannot be had.
  screens_.Set({}, 0);
  info->FillRendererInfo(kRendererOpenGl);
  EXPECT_EQ(info->renderer_info().num_displays(), 1);
  EXPECT_EQ(info->renderer_info().display_info_size(), 0);
}

TEST_F(SystemInfoTest, CompletenessNeedsEveryFieldButNotAKnownProfile) {
  SystemInfo* info = SystemInfo::Instance();
  // No program extensions: both versions are "unknown", which is still present.
  info->ClearShaderProfiles();
  info->FillRendererInfo(kRendererOpenGl);
  EXPECT_EQ(info->renderer_info().max_vshader_version(), "unknown");
  EXPECT_EQ(info->renderer_info().max_pshader_version(), "unknown");
  EXPECT_TRUE(info->HasCompleteRendererInfo());

  // Edits the live record one field at a time and puts each back before the next, so every failure
  // has a single cause. The count must be above zero, not just set, while the vendor may be an
  // empty string as long as it is present.
  tesselo::ClientInfo_RendererInfo* renderer = info->mutable_renderer_info();
  renderer->set_num_displays(0);
  EXPECT_FALSE(info->HasCompleteRendererInfo());
  renderer->set_num_displays(1);
  renderer->clear_gpu_vendor();
  EXPECT_FALSE(info->HasCompleteRendererInfo());
  renderer->set_gpu_vendor("");
  EXPECT_TRUE(info->HasCompleteRendererInfo());
  renderer->clear_max_pshader_version();
  EXPECT_FALSE(info->HasCompleteRendererInfo());
}

}  // namespace
}  // namespace tesselo
