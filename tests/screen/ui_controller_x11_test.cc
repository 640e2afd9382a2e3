// The wall controller on a real X server (Xvfb, started by the test): the
// window factory makes an X11 window, and full screen goes through the
// window manager's state.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/render/window.h"
#include "core/ui/screen/ui_controller.h"
#include "platform/linux/main_loop_linux.h"
#include "platform/linux/window_factory_linux.h"
#include "platform/linux/window_x11.h"
#include "screen/screen_test_support.h"
#include "support/leak_check.h"
#include "support/xvfb_server.h"

namespace tesselo {
namespace {

using testing_support::ControllerTest;
using testing_support::XvfbServer;

TEST_F(ControllerTest, OpensAnX11WindowUnderXvfb) {
  XvfbServer server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  MainLoopLinux loop;
  // Mesa's GLX driver keeps two small records past the context (see the
  // window's own X11 test).
  ScopedLeakCheckOff driver_records;
  WindowFactoryLinux on_xvfb(server.display());
  WindowFactory::ScopedInstall install(&on_xvfb);

  const int before = UIController::GetOpenWindowCount();
  ASSERT_TRUE(controller_->Open(nullptr));
  auto* window = dynamic_cast<WindowX11*>(controller_->GetWindow());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetWindowMode(), Window::kModeEmbedded);
  EXPECT_TRUE(controller_->IsWindowOpen());
  EXPECT_TRUE(window->IsRenderTimerRunning());
  EXPECT_EQ(UIController::GetOpenWindowCount(), before + 1);
  window->RunFrame();

  // No window manager runs here: full screen is asked for, never confirmed.
  controller_->ToggleFullScreen();
  EXPECT_TRUE(controller_->IsFullScreenMode());
  window->RunFrame();
  EXPECT_FALSE(window->IsFullScreen());
  controller_->ToggleFullScreen();
  EXPECT_FALSE(window->IsFullScreen());
  EXPECT_EQ(window->GetWindowMode(), Window::kModeEmbedded);

  controller_->Close();
  EXPECT_EQ(controller_->GetWindow(), nullptr);
  EXPECT_EQ(UIController::GetOpenWindowCount(), before);
}

}  // namespace
}  // namespace tesselo
