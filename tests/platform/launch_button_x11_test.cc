// The launch button and its scroll watcher on an Xvfb the test starts: the
// window read back through a connection of the test's own, the fade on the
// test clock, input injected through XTest.
#include "platform/linux/launch_button_x11.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/resolve_url.h"
#include "core/foundation/utf.h"
#include "core/render/animated_value.h"
#include "foundation/main_queue_pump.h"
#include "platform/linux/main_loop_linux.h"
#include "platform/linux/png_file.h"
#include "support/patience.h"
#include "support/stepped_timers.h"
#include "support/xvfb_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace tesselo {
namespace {

using testing_support::kPatienceSeconds;
using testing_support::SteppedTimers;
using testing_support::XvfbServer;

// The opacity property holds 32 bits; the wall clock moves in whole
// nanoseconds.
constexpr double kLaunchOpacityTolerance = 1e-6;

// The fade's curve at t (0 to 1), with the engine's cosine.
double LaunchFadeCurve(double t) { return 0.5 - 0.5 * FastCos(kPiFloat * static_cast<float>(t)); }

// What the test's own connection sees of a window.
struct LaunchSeen {
  int x = 0, y = 0, width = 0, height = 0;
  bool viewable = false;
  bool overrideRedirect = false;
};

// An Xvfb with a connection of the test's own and the build's art as the
// resource folder. Never skipped: a missing Xvfb fails.
class LaunchButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(server_.Start(&why)) << why;
    test_ = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(test_, nullptr);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(test_, &event_base, &error_base, &major, &minor));
    previousResources_ = GetResourceFolder();
    SetResourceFolder(Utf8ToUtf16(VISTRAMA_RESOURCE_DIR));
  }
  void TearDown() override {
    SetResourceFolder(previousResources_);
    if (test_ != nullptr) XCloseDisplay(test_);
  }

  LaunchSeen Seen(LaunchButtonX11& button) {
    button.Sync();
    const unsigned long window = button.x_window();
    XSync(test_, False);
    LaunchSeen seen;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(test_, window, &attributes)) return seen;
    seen.x = attributes.x;
    seen.y = attributes.y;
    seen.width = attributes.width;
    seen.height = attributes.height;
    seen.viewable = attributes.map_state == IsViewable;
    seen.overrideRedirect = attributes.override_redirect;
    return seen;
  }

  // _NET_WM_WINDOW_OPACITY as a fraction; -1 when the window has none.
  double Opacity(LaunchButtonX11& button) {
    button.Sync();
    const unsigned long window = button.x_window();
    XSync(test_, False);
    const Atom atom = XInternAtom(test_, "_NET_WM_WINDOW_OPACITY", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(test_, window, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) != Success ||
        data == nullptr || count != 1 || format != 32) {
      if (data != nullptr) XFree(data);
      return -1.0;
    }
    const unsigned long value = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
    return static_cast<double>(value & 0xFFFFFFFFul) / 4294967295.0;
  }

  // The pixel of the window at (x, y) as 0xRRGGBB.
  unsigned long PixelAt(LaunchButtonX11& button, int x, int y) {
    button.Sync();
    const unsigned long window = button.x_window();
    XSync(test_, False);
    XImage* image = XGetImage(test_, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return ~0ul;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFul;
    XDestroyImage(image);
    return pixel;
  }

  // The art pixel at (x, y) premultiplied, as the button draws it.
  static unsigned long ArtPixel(const char* name, int x, int y) {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    if (!ReadPngFile(std::string(VISTRAMA_RESOURCE_DIR) + "/" + name, &width, &height, &rgba))
      return ~0ul;
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    const unsigned long a = p[3];
    return ((p[0] * a / 255) << 16) | ((p[1] * a / 255) << 8) | (p[2] * a / 255);
  }

  // A normal window of the test's own.
  unsigned long MakeOtherWindow(int x, int y, int width, int height) {
    const unsigned long window =
        XCreateSimpleWindow(test_, DefaultRootWindow(test_), x, y, width, height, 0, 0, 0xFFFFFF);
    XMapWindow(test_, window);
    XSync(test_, False);
    return window;
  }

  void MovePointer(int x, int y) {
    XTestFakeMotionEvent(test_, 0, x, y, CurrentTime);
    XSync(test_, False);
  }

  void Wheel(unsigned button) {
    XTestFakeButtonEvent(test_, button, True, CurrentTime);
    XTestFakeButtonEvent(test_, button, False, CurrentTime);
    XSync(test_, False);
  }

  XvfbServer server_;
  Display* test_ = nullptr;
  string16 previousResources_;
};

// The fade runs on the test clock, through the main queue's timer factory.
class LaunchButtonFadeTest : public LaunchButtonTest {
 protected:
  void SetUp() override {
    LaunchButtonTest::SetUp();
    timers_.InstallWallClock();
  }
  // Moves the test clock to just after `seconds` from the start, past the
  // fade tick due then (the ticks' due times are sums of 0.01 and may land a
  // hair after the round value).
  void AdvanceToJustAfter(double seconds) { timers_.Advance(seconds + 0.0005 - timers_.now()); }
  MainQueuePump pump_;
  SteppedTimers timers_{&pump_};
};

TEST_F(LaunchButtonFadeTest, ShowInRectMapsAnOverrideRedirectWindowAboveOthers) {
  const unsigned long other = MakeOtherWindow(50, 20, 300, 200);
  LaunchButtonX11 button(server_.display());
  ASSERT_TRUE(button.IsValid());
  EXPECT_FALSE(button.IsVisible());
  EXPECT_EQ(button.GetSize(), (TSSize{36, 28}));
  button.ShowInRect(TSRect{{100, 50}, {36, 28}});
  EXPECT_TRUE(button.IsVisible());
  const LaunchSeen seen = Seen(button);
  EXPECT_EQ(seen.x, 100);
  EXPECT_EQ(seen.y, 50);
  EXPECT_EQ(seen.width, 36);
  EXPECT_EQ(seen.height, 28);
  EXPECT_TRUE(seen.viewable);
  EXPECT_TRUE(seen.overrideRedirect);
  // Never given the focus.
  XWMHints* hints = XGetWMHints(test_, button.x_window());
  ASSERT_NE(hints, nullptr);
  EXPECT_TRUE(hints->flags & InputHint);
  EXPECT_FALSE(hints->input);
  XFree(hints);
  // Last among the root's children: above the normal window.
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  ASSERT_TRUE(XQueryTree(test_, DefaultRootWindow(test_), &root, &parent, &children, &count));
  ASSERT_GE(count, 2u);
  EXPECT_EQ(children[count - 1], button.x_window());
  bool other_below = false;
  for (unsigned i = 0; i + 1 < count; ++i) other_below |= children[i] == other;
  EXPECT_TRUE(other_below);
  XFree(children);
  // The art fills the window.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{18, 14}, {2, 14}, {12, 9}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(PixelAt(button, x, y), ArtPixel("launch.png", x, y));
  }
  button.Hide();
  EXPECT_FALSE(button.IsVisible());
  EXPECT_FALSE(Seen(button).viewable);
  // Hiding a hidden button changes nothing.
  button.Hide();
  EXPECT_FALSE(button.IsVisible());
}

TEST_F(LaunchButtonFadeTest, ArtIsScaledIntoALargerRectangle) {
  LaunchButtonX11 button(server_.display());
  button.ShowInRect(TSRect{{200, 100}, {72, 56}});
  const LaunchSeen seen = Seen(button);
  EXPECT_EQ(seen.width, 72);
  EXPECT_EQ(seen.height, 56);
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{18, 14}, {12, 9}, {30, 20}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(PixelAt(button, 2 * x, 2 * y), ArtPixel("launch.png", x, y));
  }
}

TEST_F(LaunchButtonFadeTest, FadesInOverAFifthOfASecond) {
  LaunchButtonX11 button(server_.display());
  button.ShowInRect(TSRect{{100, 50}, {36, 28}});
  EXPECT_NEAR(Opacity(button), 0.0, kLaunchOpacityTolerance);
  ASSERT_NE(button.fade_timer(), nullptr);
  EXPECT_TRUE(button.IsFading());
  EXPECT_DOUBLE_EQ(button.fade_timer()->GetInterval(), 0.01);
  const struct Step {
    double at;       // seconds after the show
    double opacity;  // LaunchFadeCurve(5 s), 1 from t = 1 on
    bool fading;
  } steps[] = {
      {0.05, LaunchFadeCurve(0.25), true},
      {0.1, LaunchFadeCurve(0.5), true},
      {0.15, LaunchFadeCurve(0.75), true},
      {0.2, 1.0, false},
      {0.7, 1.0, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at);
    AdvanceToJustAfter(step.at);
    EXPECT_NEAR(Opacity(button), step.opacity, kLaunchOpacityTolerance);
    EXPECT_NEAR(button.opacity(), step.opacity, kLaunchOpacityTolerance);
    EXPECT_EQ(button.IsFading(), step.fading);
  }
  // Half-way at 0.1 s, whatever the cosine's last digits.
  EXPECT_NEAR(LaunchFadeCurve(0.5), 0.5, 1e-3);
}

TEST_F(LaunchButtonFadeTest, ShowDuringTheFadeRestartsItWithTheOneTimer) {
  LaunchButtonX11 button(server_.display());
  button.ShowInRect(TSRect{{100, 50}, {36, 28}});
  AdvanceToJustAfter(0.1);
  EXPECT_NEAR(Opacity(button), LaunchFadeCurve(0.5), kLaunchOpacityTolerance);
  AsyncTimer* timer = button.fade_timer();
  // Shown again between two ticks: the fade starts from 0 at this moment and
  // the running timer keeps its ticks.
  const double again = timers_.now();
  button.ShowInRect(TSRect{{300, 200}, {36, 28}});
  EXPECT_EQ(button.fade_timer(), timer);
  EXPECT_NEAR(Opacity(button), 0.0, kLaunchOpacityTolerance);
  EXPECT_EQ(Seen(button).x, 300);
  AdvanceToJustAfter(0.2);
  const double t = (0.2 - again) * LaunchButtonX11::kFadeSpeed;
  EXPECT_NEAR(Opacity(button), LaunchFadeCurve(t), kLaunchOpacityTolerance);
  EXPECT_TRUE(button.IsFading());
  // The first tick 0.2 s after the second show ends the fade.
  AdvanceToJustAfter(0.31);
  EXPECT_NEAR(Opacity(button), 1.0, kLaunchOpacityTolerance);
  EXPECT_FALSE(button.IsFading());
  // Shown again after the fade ended: the same timer starts again from 0.
  button.ShowInRect(TSRect{{300, 200}, {36, 28}});
  EXPECT_EQ(button.fade_timer(), timer);
  EXPECT_TRUE(button.IsFading());
  EXPECT_NEAR(Opacity(button), 0.0, kLaunchOpacityTolerance);
  // Hidden mid-fade, the timer stops.
  timers_.Advance(0.05);
  button.Hide();
  EXPECT_FALSE(button.IsFading());
}

TEST_F(LaunchButtonFadeTest, BadRectanglesAreClampedToTheScreenOrHide) {
  LaunchButtonX11 button(server_.display());
  const double nan = std::nan("");
  const struct Case {
    const char* name;
    TSRect rect;
    bool visible;
    int x, y, width, height;
  } cases[] = {
      {"negative sides", {{100, 50}, {-5, -7}}, true, 100, 50, 1, 1},
      {"zero sides", {{100, 50}, {0, 0}}, true, 100, 50, 1, 1},
      {"huge sides", {{10, 20}, {1e9f, 1e9f}}, true, 0, 0, 1280, 800},
      {"far off the screen", {{1e9f, 1e9f}, {36, 28}}, true, 1244, 772, 36, 28},
      {"left of and above the screen", {{-50, -60}, {36, 28}}, true, 0, 0, 36, 28},
      {"infinite", {{0, 0}, {INFINITY, INFINITY}}, true, 0, 0, 1280, 800},
      {"NaN origin", {{static_cast<float>(nan), 50}, {36, 28}}, false, 0, 0, 0, 0},
      {"NaN side", {{100, 50}, {36, static_cast<float>(nan)}}, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    button.ShowInRect(TSRect{{10, 10}, {36, 28}});
    button.ShowInRect(c.rect);
    EXPECT_EQ(button.IsVisible(), c.visible);
    const LaunchSeen seen = Seen(button);
    EXPECT_EQ(seen.viewable, c.visible);
    if (!c.visible) continue;
    EXPECT_EQ(seen.x, c.x);
    EXPECT_EQ(seen.y, c.y);
    EXPECT_EQ(seen.width, c.width);
    EXPECT_EQ(seen.height, c.height);
  }
}

TEST_F(LaunchButtonFadeTest, ContainsMouseFromTheFrameAlsoWhileTransparent) {
  LaunchButtonX11 button(server_.display());
  button.ShowInRect(TSRect{{100, 50}, {36, 28}});
  ASSERT_NEAR(Opacity(button), 0.0, kLaunchOpacityTolerance);
  const struct Case {
    int x, y;
    bool inside;
  } cases[] = {
      {118, 64, true},  {100, 50, true}, {135, 77, true},   {136, 64, false},
      {118, 78, false}, {99, 50, false}, {600, 400, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    MovePointer(c.x, c.y);
    EXPECT_EQ(button.ContainsMouse(), c.inside);
  }
}

// Clicks on a real main loop that watches the button's connection.
TEST_F(LaunchButtonTest, PressShowsThePressedArtAndAClickRunsTheHandler) {
  MainLoopLinux loop;
  LaunchButtonX11 button(server_.display());
  button.WatchOn(&loop);
  int clicks = 0;
  button.SetClickHandler([&clicks] { ++clicks; });
  button.ShowInRect(TSRect{{100, 50}, {36, 28}});
  ASSERT_TRUE(loop.RunUntil([&] { return Seen(button).viewable; }, kPatienceSeconds));

  MovePointer(118, 64);
  XTestFakeButtonEvent(test_, 1, True, CurrentTime);
  XSync(test_, False);
  ASSERT_TRUE(loop.RunUntil([&] { return button.pressed(); }, kPatienceSeconds));
  EXPECT_EQ(PixelAt(button, 18, 14), ArtPixel("launch.down.png", 18, 14));
  EXPECT_EQ(clicks, 0);
  XTestFakeButtonEvent(test_, 1, False, CurrentTime);
  XSync(test_, False);
  ASSERT_TRUE(loop.RunUntil([&] { return clicks == 1; }, kPatienceSeconds));
  EXPECT_FALSE(button.pressed());
  EXPECT_EQ(PixelAt(button, 18, 14), ArtPixel("launch.png", 18, 14));

  // Pressed inside, released outside: no click.
  XTestFakeButtonEvent(test_, 1, True, CurrentTime);
  XSync(test_, False);
  ASSERT_TRUE(loop.RunUntil([&] { return button.pressed(); }, kPatienceSeconds));
  MovePointer(400, 300);
  XTestFakeButtonEvent(test_, 1, False, CurrentTime);
  XSync(test_, False);
  ASSERT_TRUE(loop.RunUntil([&] { return !button.pressed(); }, kPatienceSeconds));
  EXPECT_EQ(clicks, 1);

  // Another button does not click.
  MovePointer(118, 64);
  XTestFakeButtonEvent(test_, 3, True, CurrentTime);
  XTestFakeButtonEvent(test_, 3, False, CurrentTime);
  XTestFakeButtonEvent(test_, 1, True, CurrentTime);
  XTestFakeButtonEvent(test_, 1, False, CurrentTime);
  XSync(test_, False);
  ASSERT_TRUE(loop.RunUntil([&] { return clicks == 2; }, kPatienceSeconds));
  button.WatchOn(nullptr);
}

// The watcher hears the wheel wherever the pointer is and hides the button
// from the main queue.
class ScrollWatcherTest : public LaunchButtonTest {
 protected:
  MainQueuePump pump_;
};

TEST_F(ScrollWatcherTest, WheelOverAnotherWindowHidesTheButton) {
  LaunchButtonX11 button(server_.display());
  LaunchButton::ScopedInstall install(&button);
  button.SetHostPresent(true);
  ScrollWatcherX11 watcher;
  ASSERT_TRUE(watcher.Start(server_.display()));
  EXPECT_TRUE(watcher.IsRunning());
  MakeOtherWindow(400, 300, 200, 200);

  button.ShowInRect(TSRect{{100, 50}, {36, 28}});
  MovePointer(500, 400);
  Wheel(4);
  ASSERT_TRUE(pump_.RunUntil([&] { return !button.IsVisible(); }));
  EXPECT_FALSE(Seen(button).viewable);
  EXPECT_EQ(watcher.hides_posted(), 1u);

  // While hidden, scrolling posts nothing.
  Wheel(5);
  ASSERT_TRUE(watcher.WaitForScrolls(2, kPatienceSeconds));
  EXPECT_EQ(watcher.hides_posted(), 1u);

  // Without the host, nothing either.
  button.SetHostPresent(false);
  button.ShowInRect(TSRect{{100, 50}, {36, 28}});
  Wheel(6);
  ASSERT_TRUE(watcher.WaitForScrolls(3, kPatienceSeconds));
  EXPECT_EQ(watcher.hides_posted(), 1u);
  pump_.RunUntil([] { return true; });
  EXPECT_TRUE(button.IsVisible());

  // A click is no scroll; side scrolling (7) is.
  button.SetHostPresent(true);
  XTestFakeButtonEvent(test_, 1, True, CurrentTime);
  XTestFakeButtonEvent(test_, 1, False, CurrentTime);
  Wheel(7);
  ASSERT_TRUE(pump_.RunUntil([&] { return !button.IsVisible(); }));
  EXPECT_EQ(watcher.scrolls_heard(), 4u);
  EXPECT_EQ(watcher.hides_posted(), 2u);

  watcher.Stop();
  EXPECT_FALSE(watcher.IsRunning());
  watcher.Stop();
}

// A hide posted just before the button goes is dropped.
TEST_F(ScrollWatcherTest, HideForAButtonThatIsGoneIsDropped) {
  ScrollWatcherX11 watcher;
  {
    LaunchButtonX11 button(server_.display());
    LaunchButton::ScopedInstall install(&button);
    button.SetHostPresent(true);
    ASSERT_TRUE(watcher.Start(server_.display()));
    button.ShowInRect(TSRect{{100, 50}, {36, 28}});
    Wheel(4);
    ASSERT_TRUE(watcher.WaitForScrolls(1, kPatienceSeconds));
    EXPECT_EQ(watcher.hides_posted(), 1u);
    // The watcher is stopped before its button goes, as shut-down does.
    watcher.Stop();
  }
  // The posted hide finds no button and does nothing.
  pump_.RunUntil([] { return true; });
}

TEST_F(ScrollWatcherTest, StartsOnlyWithADisplayAndAButton) {
  {
    // No button installed: the console line, no thread.
    ScrollWatcherX11 watcher;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(watcher.Start(server_.display()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error getting button\n");
    EXPECT_FALSE(watcher.IsRunning());
  }
  {
    // No display: nothing, not even a line.
    LaunchButtonX11 button(server_.display());
    LaunchButton::ScopedInstall install(&button);
    ScrollWatcherX11 watcher;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(watcher.Start(":65000"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(watcher.IsRunning());
  }
  {
    // Once only.
    LaunchButtonX11 button(server_.display());
    LaunchButton::ScopedInstall install(&button);
    ScrollWatcherX11 watcher;
    ASSERT_TRUE(watcher.Start(server_.display()));
    EXPECT_FALSE(watcher.Start(server_.display()));
    EXPECT_TRUE(watcher.IsRunning());
  }
}

// The X server going away ends the watcher's thread, not the process.
TEST_F(ScrollWatcherTest, LostConnectionEndsTheWatcherOnly) {
  auto second = std::make_unique<XvfbServer>();
  std::string why;
  ASSERT_TRUE(second->Start(&why)) << why;
  LaunchButtonX11 button(server_.display());
  LaunchButton::ScopedInstall install(&button);
  ScrollWatcherX11 watcher;
  ASSERT_TRUE(watcher.Start(second->display()));
  ASSERT_TRUE(watcher.IsRunning());
  second.reset();
  ASSERT_TRUE(watcher.WaitUntilEnded(kPatienceSeconds));
  EXPECT_FALSE(watcher.IsRunning());
  watcher.Stop();
  // The button's own connection still works.
  button.ShowInRect(TSRect{{100, 50}, {36, 28}});
  EXPECT_TRUE(Seen(button).viewable);
}

// Without a display the button is never shown, as the fallback.
TEST(LaunchButtonWithoutDisplayTest, AnswersAsTheFallback) {
  MainQueuePump pump;
  LaunchButtonX11 button(":65000");
  EXPECT_FALSE(button.IsValid());
  button.ShowInRect(TSRect{{100, 50}, {36, 28}});
  EXPECT_FALSE(button.IsVisible());
  EXPECT_FALSE(button.ContainsMouse());
  EXPECT_EQ(button.ProcessEvents(), 0);
  button.Hide();
}

}  // namespace
}  // namespace tesselo
