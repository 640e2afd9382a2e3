// The look-ups over the live controllers: the key controller for the remote
// and leaving full screen when the application hides.
#include "core/ui/screen/controller_lookup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/foundation/engine_globals.h"
#include "core/render/window.h"
#include "core/ui/screen/ui_controller.h"
#include "platform/linux/main_loop_linux.h"
#include "platform/linux/window_factory_linux.h"
#include "screen/screen_test_support.h"
#include "support/leak_check.h"
#include "support/xvfb_server.h"

namespace tesselo {
namespace {

using testing_support::ControllerTest;
using testing_support::XvfbServer;

// The fixture's controller and two more, each open in its own window.
class ControllerLookupTest : public ControllerTest {
 protected:
  void TearDown() override {
    for (UIController* controller : more_) {
      controller->Close();
      delete controller;
    }
    controller_->Close();
    ControllerTest::TearDown();
  }

  // Three open controllers in set order (by address).
  std::vector<UIController*> OpenThree() {
    for (int i = 0; i < 2; ++i) more_.push_back(UIController::Create());
    std::vector<UIController*> all;
    for (UIController* controller : EngineGlobals::Instance()->controllers) {
      EXPECT_TRUE(controller->Open(nullptr));
      all.push_back(controller);
    }
    EXPECT_EQ(all.size(), 3u);
    return all;
  }

  std::vector<UIController*> more_;
};

std::string FullScreenPattern(const std::vector<UIController*>& controllers) {
  std::string pattern;
  for (UIController* controller : controllers)
    pattern += controller->IsFullScreenMode() ? 'F' : '-';
  return pattern;
}

TEST_F(ControllerLookupTest, LeaveStandaloneFullScreenTogglesOnlyFullScreenOnes) {
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  const std::vector<UIController*> all = OpenThree();
  ASSERT_EQ(all.size(), 3u);
  for (const char* start : {"---", "F-F", "-F-", "FFF"}) {
    SCOPED_TRACE(start);
    for (size_t i = 0; i < all.size(); ++i) all[i]->SetFullScreen(start[i] == 'F');
    ASSERT_EQ(FullScreenPattern(all), start);
    // Offscreen windows are drawn only when their host asks: no render timer
    // runs, so none of them is the key controller.
    EXPECT_EQ(FindKeyController(), nullptr);
    LeaveStandaloneFullScreen();
    EXPECT_EQ(FullScreenPattern(all), "---");
    for (UIController* controller : all) EXPECT_TRUE(controller->IsWindowOpen());
  }
}

TEST_F(ControllerLookupTest, NothingWithoutControllersOrWindows) {
  // The fixture's controller has no window.
  EXPECT_EQ(FindKeyController(), nullptr);
  LeaveStandaloneFullScreen();
  EXPECT_FALSE(controller_->IsFullScreenMode());
}

// An X11 window runs a render timer, offscreen ones do not: the key
// controller is the first in set order that is in full screen with its timer
// running.
TEST_F(ControllerLookupTest, KeyControllerIsTheFirstFullScreenOneWithARunningTimer) {
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  XvfbServer server;
  std::string why;
  if (!server.Start(&why)) GTEST_SKIP() << why;
  MainLoopLinux loop;
  ScopedLeakCheckOff driver_records;  // Mesa's GLX keeps two small records.

  for (int i = 0; i < 2; ++i) more_.push_back(UIController::Create());
  std::vector<UIController*> all(EngineGlobals::Instance()->controllers.begin(),
                                 EngineGlobals::Instance()->controllers.end());
  ASSERT_EQ(all.size(), 3u);
  // The X11 windows go before the server does, whatever fails.
  struct CloseAll {
    std::vector<UIController*>* controllers;
    ~CloseAll() {
      for (UIController* controller : *controllers) controller->Close();
    }
  } close_all{&all};
  // The last two in set order get X11 windows; the first has none, so it is
  // never in full screen. (Offscreen windows run on EGL, which does not mix
  // with GLX contexts in one process.)
  {
    WindowFactoryLinux on_xvfb(server.display());
    WindowFactory::ScopedInstall install(&on_xvfb);
    ASSERT_TRUE(all[1]->Open(nullptr));
    ASSERT_TRUE(all[2]->Open(nullptr));
  }
  ASSERT_TRUE(all[1]->GetWindow()->IsRenderTimerRunning());
  ASSERT_TRUE(all[2]->GetWindow()->IsRenderTimerRunning());

  const struct Case {
    const char* fullScreen;
    int key;  // index into all, -1 for none
  } cases[] = {
      {"---", -1},
      {"--F", 2},
      {"-F-", 1},
      {"-FF", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fullScreen);
    for (size_t i = 0; i < all.size(); ++i) all[i]->SetFullScreen(c.fullScreen[i] == 'F');
    ASSERT_EQ(FullScreenPattern(all), c.fullScreen);
    EXPECT_EQ(FindKeyController(), c.key < 0 ? nullptr : all[c.key]);
  }
  LeaveStandaloneFullScreen();
  EXPECT_EQ(FullScreenPattern(all), "---");
  EXPECT_EQ(FindKeyController(), nullptr);
}

}  // namespace
}  // namespace tesselo
