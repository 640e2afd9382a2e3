#include "core/foundation/build_version.h"

#include <gtest/gtest.h>

#include <string>

#include "core/foundation/build_info.h"
#include "core/foundation/utf.h"

namespace tesselo {
namespace {

// The header CMake generates carries the project's version and the cache's
// revision, host generation and locale, in the forms the engine sends.
TEST(BuildVersionTest, MatchesTheProjectVersionAndTheCache) {
  const std::string project = VISTRAMA_PROJECT_VERSION;
  EXPECT_EQ(std::to_string(kBuildVersionMajor) + "." + std::to_string(kBuildVersionMinor) + "." +
                std::to_string(kBuildVersionPatch),
            project);
  EXPECT_EQ(std::to_string(kBuildRevision), VISTRAMA_BUILD_REVISION_TEXT);
  EXPECT_EQ(Utf16ToUtf8(kBuildVersionText), project + "." + VISTRAMA_BUILD_REVISION_TEXT);
  EXPECT_EQ(GetClientVersion(), kBuildVersionText);
  EXPECT_EQ(kBuildVersionNumber,
            kBuildVersionMajor * 1000000 + kBuildVersionMinor * 1000 + kBuildVersionPatch);
  EXPECT_EQ(Utf16ToUtf8(kBuildClientBrowser), VISTRAMA_HOST_GENERATION_TEXT);
  EXPECT_EQ(Utf16ToUtf8(kBuildLocale), VISTRAMA_BUILD_LOCALE_TEXT);
}

}  // namespace
}  // namespace tesselo
