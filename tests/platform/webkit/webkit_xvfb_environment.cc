// The one Xvfb of the page-cell program, started before its first test and
// stopped after its last.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/webkit/webkit_test_support.h"
#include "support/xvfb_server.h"

namespace tesselo::testing_support {

std::string& WebKitTestDisplay() {
  static std::string display;
  return display;
}

namespace {

class WebKitXvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string why;
    if (!server_.Start(&why)) {
      ADD_FAILURE() << why;
      return;
    }
    WebKitTestDisplay() = server_.display();
    setenv("DISPLAY", server_.display().c_str(), 1);
  }
  void TearDown() override { server_.Stop(); }

 private:
  XvfbServer server_;
};

[[maybe_unused]] ::testing::Environment* const g_webkit_xvfb =
    ::testing::AddGlobalTestEnvironment(new WebKitXvfbEnvironment);

}  // namespace

}  // namespace tesselo::testing_support

#ifdef VISTRAMA_WEBKIT_UBSAN_SUPPRESSIONS
// Read by the undefined-behaviour checker at start-up; UBSAN_OPTIONS of the
// environment add to it.
extern "C" const char* __ubsan_default_options() {
  return "suppressions=" VISTRAMA_WEBKIT_UBSAN_SUPPRESSIONS;
}
#endif
