// SystemInfo is process-wide: tests of what fills it start from an empty
// record, with one fixed 1280x800 screen of 24 bits and a current OpenGL
// context.
#ifndef VISTRAMA_TESTS_SUPPORT_SYSTEM_INFO_FIXTURE_H_
#define VISTRAMA_TESTS_SUPPORT_SYSTEM_INFO_FIXTURE_H_

#include "common/proto/FargroveInterface.pb.h"
#include "core/render/screen.h"
#include "core/render/system_info.h"
#include "support/gl_test_context.h"

namespace tesselo {
namespace testing_support {

class SystemInfoTest : public GlContextTest {
 protected:
  void SetUp() override {
    ResetSystemInfo();
    GlContextTest::SetUp();
  }
  void TearDown() override {
    GlContextTest::TearDown();
    ResetSystemInfo();
  }
  static void ResetSystemInfo() {
    SystemInfo* info = SystemInfo::Instance();
    info->ClearShaderProfiles();
    *info->mutable_renderer_info() = tesselo::ClientInfo_RendererInfo();
  }

  FixedScreens screens_{{FixedScreen(TSRect{{0, 0}, {1280, 800}}, 24)}};
  Screens::ScopedInstall screensInstalled_{&screens_};
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_SYSTEM_INFO_FIXTURE_H_
