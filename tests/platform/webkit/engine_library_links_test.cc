// WebKit is the older build's alone: the engine library names none of its
// libraries, while the older library and the page cell's own program do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/child_process.h"

namespace tesselo {
namespace {

std::string DynamicSection(const std::string& path) {
  const testing_support::ChildResult result =
      testing_support::RunChild({"/usr/bin/readelf", "-d", path});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return result.out;
}

TEST(EngineLibraryLinks, TheEngineLibraryNeedsNoWebKit) {
  const std::string engine = DynamicSection(VISTRAMA_ENGINE_LIBRARY);
  ASSERT_NE(engine.find("(NEEDED)"), std::string::npos) << engine;
  for (const char* name : {"libwebkit2gtk", "libjavascriptcoregtk", "libgtk-3", "libgdk-3"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(engine.find(name), std::string::npos);
  }
  // The check sees WebKit where it is linked.
  EXPECT_NE(DynamicSection(VISTRAMA_OLDER_ENGINE_LIBRARY).find("libwebkit2gtk-4.1.so"),
            std::string::npos);
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
  EXPECT_NE(DynamicSection(self).find("libwebkit2gtk-4.1.so"), std::string::npos);
}

}  // namespace
}  // namespace tesselo
