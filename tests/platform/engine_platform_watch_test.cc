// What the windows tell the platform (remote listening in full screen, the
// window manager hiding a full-screen window) and what start-up and
// shut-down set up and take down: the will-hide watch and the scroll
// watcher.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/render/engine_platform.h"
#include "platform/linux/engine_platform_linux.h"
#include "platform/linux/launch_button_x11.h"
#include "platform/linux/main_loop_linux.h"
#include "platform/linux/window_x11.h"
#include "support/leak_check.h"
#include "support/patience.h"
#include "support/system_info_fixture.h"
#include "support/xvfb_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tesselo {
namespace {

using testing_support::kPatienceSeconds;
using testing_support::XvfbServer;

// Every call the windows make, in order.
class WatchRecordingPlatform : public EnginePlatform {
 public:
  void SetRemoteListening(bool listening) override {
    calls.push_back(listening ? "listen" : "stop listening");
  }
  void NotifyApplicationWillHide() override { calls.push_back("will hide"); }
  std::vector<std::string> calls;
};

// The window manager's part, played by the test's own connection: it
// confirms full screen and iconifies (unmaps) the window.
void WatchActAsWindowManager(Display* wm, unsigned long window, bool full_screen) {
  const Atom state = XInternAtom(wm, "_NET_WM_STATE", False);
  const Atom full = XInternAtom(wm, "_NET_WM_STATE_FULLSCREEN", False);
  if (full_screen) {
    XChangeProperty(wm, window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&full), 1);
  }
  XUnmapWindow(wm, window);
  XSync(wm, False);
}

TEST(EnginePlatformWatchTest, WindowsReportFullScreenAndBeingHidden) {
  XvfbServer server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  MainLoopLinux loop;
  // Mesa's GLX driver keeps two small records past the context.
  ScopedLeakCheckOff driver_records;
  WatchRecordingPlatform platform;
  EnginePlatform::ScopedInstall install(&platform);
  Display* wm = XOpenDisplay(server.display().c_str());
  ASSERT_NE(wm, nullptr);

  std::string error;
  std::unique_ptr<WindowX11> window =
      WindowX11::Create(nullptr, server.display().c_str(), TSRect{{0, 0}, {320, 240}}, &error);
  ASSERT_NE(window, nullptr) << error;
  ASSERT_TRUE(loop.RunUntil(
      [&] {
        window->ProcessEvents();
        return window->IsMapped();
      },
      kPatienceSeconds));

  // Hidden while not in full screen: no notice.
  XUnmapWindow(wm, window->x_window());
  XSync(wm, False);
  ASSERT_TRUE(loop.RunUntil(
      [&] {
        window->ProcessEvents();
        return !window->IsMapped();
      },
      kPatienceSeconds));
  EXPECT_TRUE(platform.calls.empty());
  XMapWindow(wm, window->x_window());
  XSync(wm, False);
  ASSERT_TRUE(loop.RunUntil(
      [&] {
        window->ProcessEvents();
        return window->IsMapped();
      },
      kPatienceSeconds));

  window->EnterFullScreen();
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"listen"}));
  WatchActAsWindowManager(wm, window->x_window(), true);
  ASSERT_TRUE(loop.RunUntil(
      [&] {
        window->ProcessEvents();
        return !window->IsMapped();
      },
      kPatienceSeconds));
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"listen", "will hide"}));
  window->ExitFullScreen();
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"listen", "will hide", "stop listening"}));

  // Closed by the engine while in full screen: no notice.
  XMapWindow(wm, window->x_window());
  XSync(wm, False);
  ASSERT_TRUE(loop.RunUntil(
      [&] {
        window->ProcessEvents();
        return window->IsMapped();
      },
      kPatienceSeconds));
  window->EnterFullScreen();
  platform.calls.clear();
  window->Close();
  XSync(static_cast<Display*>(window->x_display()), False);
  window->ProcessEvents();
  EXPECT_TRUE(platform.calls.empty());
  window.reset();
  XCloseDisplay(wm);
}

// Start-up puts the will-hide watch and the scroll watcher in place;
// shut-down takes both away.
class EnginePlatformStartupWatchTest : public testing_support::SystemInfoTest {};

TEST_F(EnginePlatformStartupWatchTest, InitializeWatchesAndShutdownStops) {
  XvfbServer server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  LaunchButtonX11 button(server.display());
  LaunchButton::ScopedInstall install_button(&button);
  EnginePlatformLinux platform(server.display());
  int hides = 0;
  platform.SetWillHideHandler([&hides] { ++hides; });

  // Before start-up nothing is watched.
  platform.NotifyApplicationWillHide();
  EXPECT_EQ(hides, 0);
  EXPECT_EQ(platform.scroll_watcher(), nullptr);

  platform.PlatformInitialize();
  ASSERT_NE(platform.scroll_watcher(), nullptr);
  EXPECT_TRUE(platform.scroll_watcher()->IsRunning());
  platform.NotifyApplicationWillHide();
  EXPECT_EQ(hides, 1);

  // The remote is a flag.
  EXPECT_FALSE(platform.IsRemoteListening());
  platform.SetRemoteListening(true);
  EXPECT_TRUE(platform.IsRemoteListening());
  platform.SetRemoteListening(false);
  EXPECT_FALSE(platform.IsRemoteListening());

  platform.PlatformShutdown();
  EXPECT_EQ(platform.scroll_watcher(), nullptr);
  platform.NotifyApplicationWillHide();
  EXPECT_EQ(hides, 1);
  // A second start-up watches again, but the watcher starts only once.
  platform.PlatformInitialize();
  EXPECT_EQ(platform.scroll_watcher(), nullptr);
  platform.NotifyApplicationWillHide();
  EXPECT_EQ(hides, 2);
  platform.PlatformShutdown();
}

// Without a button the watcher says so and does not run.
TEST_F(EnginePlatformStartupWatchTest, WithoutAButtonTheWatcherDoesNotStart) {
  XvfbServer server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  EnginePlatformLinux platform(server.display());
  testing::internal::CaptureStderr();
  platform.PlatformInitialize();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Error getting button\n"),
            std::string::npos);
  EXPECT_EQ(platform.scroll_watcher(), nullptr);
  platform.PlatformShutdown();
}

}  // namespace
}  // namespace tesselo
