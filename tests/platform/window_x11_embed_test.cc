// The X11 window's full screen, focus, visuals and faults in a real X server
// (Xvfb, started by the test), with the test itself as the window manager.
#include "platform/linux/window_x11.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/clock.h"
#include "core/render/layer_2d.h"
#include "platform/linux/engine_platform_linux.h"
#include "platform/linux/main_loop_linux.h"
#include "support/fake_window_owner.h"
#include "support/leak_check.h"
#include "support/patience.h"
#include "support/stepped_timers.h"
#include "support/xvfb_server.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tesselo {
namespace {

using testing_support::FakeWindowOwner;
using testing_support::SteppedWallClock;
using testing_support::XvfbServer;

// The window manager of a test: maps and configures windows as asked and
// answers _NET_WM_STATE messages for the fullscreen state by setting the
// window's _NET_WM_STATE property. It works when Pump runs.
class X11EmbedWindowManager {
 public:
  ~X11EmbedWindowManager() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  bool Start(const std::string& name) {
    display_ = XOpenDisplay(name.c_str());
    if (display_ == nullptr) return false;
    state_ = XInternAtom(display_, "_NET_WM_STATE", False);
    fullScreen_ = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
    XSelectInput(display_, DefaultRootWindow(display_),
                 SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display_, False);
    return true;
  }

  void Pump() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      switch (event.type) {
        case MapRequest:
          XMapWindow(display_, event.xmaprequest.window);
          break;
        case ConfigureRequest: {
          const XConfigureRequestEvent& r = event.xconfigurerequest;
          XWindowChanges changes{};
          changes.x = r.x;
          changes.y = r.y;
          changes.width = r.width;
          changes.height = r.height;
          changes.border_width = r.border_width;
          changes.sibling = r.above;
          changes.stack_mode = r.detail;
          XConfigureWindow(display_, r.window, static_cast<unsigned>(r.value_mask), &changes);
          break;
        }
        case ClientMessage:
          if (event.xclient.message_type == state_ &&
              static_cast<Atom>(event.xclient.data.l[1]) == fullScreen_) {
            const ::Window window = event.xclient.window;
            const long action = event.xclient.data.l[0];
            const bool on = action == 1 || (action == 2 && !IsFullScreen(window));
            if (on) {
              XChangeProperty(display_, window, state_, XA_ATOM, 32, PropModeReplace,
                              reinterpret_cast<const unsigned char*>(&fullScreen_), 1);
            } else {
              XDeleteProperty(display_, window, state_);
            }
            ++stateMessages;
          }
          break;
        default:
          break;
      }
    }
    XFlush(display_);
  }

  bool IsFullScreen(::Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool full = false;
    if (XGetWindowProperty(display_, window, state_, 0, 8, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
      full = count >= 1 && reinterpret_cast<const unsigned long*>(data)[0] == fullScreen_;
      XFree(data);
    }
    return full;
  }

  // The window's size as the server has it.
  TSSize SizeOf(::Window window) {
    ::Window root;
    int x, y;
    unsigned w = 0, h = 0, border, depth;
    XGetGeometry(display_, window, &root, &x, &y, &w, &h, &border, &depth);
    return TSSize{static_cast<float>(w), static_cast<float>(h)};
  }

  ::Window FocusWindow() {
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
  }

  void GiveFocus(::Window window) {
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
  }

  Display* display() const { return display_; }
  int stateMessages = 0;

 private:
  Display* display_ = nullptr;
  Atom state_ = None;
  Atom fullScreen_ = None;
};

class X11EmbedRoot : public Layer2D {
 public:
  void Draw(Window* window) override { window->Clear(0.1f, 0.2f, 0.3f, 1.0f); }
  bool OnKeyDown(const WindowEvent& e) override {
    keys.push_back(e);
    return true;
  }
  std::vector<WindowEvent> keys;
};

class X11EmbedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(server_.Start(&why)) << why;
  }

  std::unique_ptr<WindowX11> MakeWindow(WindowOwner* owner = nullptr) {
    std::string error;
    std::unique_ptr<WindowX11> window =
        WindowX11::Create(owner, server_.display().c_str(), TSRect{{0, 0}, {320, 240}}, 1, &error);
    EXPECT_NE(window, nullptr) << error;
    return window;
  }

  // Runs the loop (the window's frames) and the window manager until `done`.
  template <class Done>
  bool RunUntil(Done done) {
    return loop_.RunUntil(
        [&] {
          if (wm_.display() != nullptr) wm_.Pump();
          return done();
        },
        testing_support::kPatienceSeconds);
  }

  // Lets the window handle what the server sent it and run what it posted.
  void Settle(WindowX11* window) {
    XSync(static_cast<Display*>(window->x_display()), False);
    window->ProcessEvents();
    loop_.RunOnce(0);
    XSync(static_cast<Display*>(window->x_display()), False);
  }

  XvfbServer server_;
  MainLoopLinux loop_;
  // Mesa's GLX driver keeps two small records past the context (see the
  // window's first X11 test).
  ScopedLeakCheckOff driverRecords_;
  X11EmbedWindowManager wm_;
  X11EmbedRoot root_;
};

TEST_F(X11EmbedTest, FullScreenAndBackWithTheGeometryStoredMeanwhile) {
  ASSERT_TRUE(wm_.Start(server_.display()));
  std::unique_ptr<WindowX11> window = MakeWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Window::kModeEmbedded, window->GetWindowMode());
  window->SetRootLayer(&root_);
  window->Show();
  ASSERT_TRUE(RunUntil([&] { return window->IsMapped() && window->GetFrameCounter() >= 2; }));
  EXPECT_TRUE(window->IsRenderTimerRunning());
  EXPECT_FALSE(window->IsFullScreen());

  window->ToggleFullScreen();
  EXPECT_EQ(Window::kModeStandalone, window->GetWindowMode());
  // The one timer paces full screen too; the host cannot stop it there.
  window->StopRenderTimer();
  EXPECT_TRUE(window->IsRenderTimerRunning());
  ASSERT_TRUE(RunUntil([&] { return window->IsFullScreen(); }));
  EXPECT_TRUE(wm_.IsFullScreen(window->x_window()));
  // Frames go on in full screen.
  const int frames = window->GetFrameCounter();
  ASSERT_TRUE(RunUntil([&] { return window->GetFrameCounter() >= frames + 2; }));

  // Stored in full screen, applied on the way back.
  window->SetGeometry(TSRect{{0, 0}, {400, 300}}, TSRect{{0, 0}, {400, 300}});
  EXPECT_EQ((TSSize{320, 240}), window->GetViewport().size);
  window->ToggleFullScreen();
  EXPECT_EQ(Window::kModeEmbedded, window->GetWindowMode());
  EXPECT_TRUE(window->IsRenderTimerRunning());
  EXPECT_EQ((TSSize{400, 300}), window->GetViewport().size);
  ASSERT_TRUE(RunUntil([&] {
    return !window->IsFullScreen() && wm_.SizeOf(window->x_window()) == TSSize{400, 300};
  }));
  EXPECT_FALSE(wm_.IsFullScreen(window->x_window()));

  // The sleep notice returns a full-screen window to the embedded mode.
  window->ToggleFullScreen();
  ASSERT_TRUE(RunUntil([&] { return window->IsFullScreen(); }));
  EnginePlatformLinux platform;
  platform.NotifySystemWillSleep();
  EXPECT_EQ(Window::kModeEmbedded, window->GetWindowMode());
  ASSERT_TRUE(RunUntil([&] { return !window->IsFullScreen(); }));
  EXPECT_EQ(0, window->x_error_count());
  window->Close();
  window->SetRootLayer(nullptr);
}

TEST_F(X11EmbedTest, WithoutAWindowManagerNothingIsFullScreen) {
  std::unique_ptr<WindowX11> window = MakeWindow();
  ASSERT_NE(window, nullptr);
  window->SetRootLayer(&root_);
  window->Show();
  ASSERT_TRUE(RunUntil([&] { return window->IsMapped(); }));
  window->ToggleFullScreen();
  EXPECT_EQ(Window::kModeStandalone, window->GetWindowMode());
  Settle(window.get());
  EXPECT_FALSE(window->IsFullScreen());
  window->ToggleFullScreen();
  Settle(window.get());
  EXPECT_FALSE(window->IsFullScreen());
  EXPECT_EQ(Window::kModeEmbedded, window->GetWindowMode());
  window->SetRootLayer(nullptr);
}

TEST_F(X11EmbedTest, TenTogglesInOneFrame) {
  ASSERT_TRUE(wm_.Start(server_.display()));
  std::unique_ptr<WindowX11> window = MakeWindow();
  ASSERT_NE(window, nullptr);
  window->SetRootLayer(&root_);
  window->Show();
  ASSERT_TRUE(RunUntil([&] { return window->IsMapped(); }));
  for (int i = 0; i < 10; ++i) window->ToggleFullScreen();
  EXPECT_EQ(Window::kModeEmbedded, window->GetWindowMode());
  ASSERT_TRUE(RunUntil([&] { return wm_.stateMessages == 10; }));
  Settle(window.get());
  EXPECT_FALSE(window->IsFullScreen());
  EXPECT_FALSE(wm_.IsFullScreen(window->x_window()));
  window->ToggleFullScreen();
  ASSERT_TRUE(RunUntil([&] { return window->IsFullScreen(); }));
  EXPECT_EQ(0, window->x_error_count());
  window->SetRootLayer(nullptr);
}

// In full screen the window takes the focus back from another client, at
// most once in 30 s of the wall clock, and never once it left full screen.
TEST_F(X11EmbedTest, FocusTakenBackInFullScreen) {
  SteppedWallClock clock;
  WallClock::ScopedInstall clock_installed(&clock);
  ASSERT_TRUE(wm_.Start(server_.display()));
  std::unique_ptr<WindowX11> window = MakeWindow();
  ASSERT_NE(window, nullptr);
  window->SetRootLayer(&root_);
  window->Show();

  Display* other = XOpenDisplay(server_.display().c_str());
  ASSERT_NE(other, nullptr);
  const ::Window other_window =
      XCreateSimpleWindow(other, DefaultRootWindow(other), 400, 0, 50, 50, 0, 0, 0);
  XMapWindow(other, other_window);
  XFlush(other);
  auto viewable = [&](::Window w) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(wm_.display(), w, &attributes) != 0 &&
           attributes.map_state == IsViewable;
  };
  ASSERT_TRUE(RunUntil([&] { return window->IsMapped() && viewable(other_window); }));
  auto other_takes_focus = [&] {
    XSetInputFocus(other, other_window, RevertToParent, CurrentTime);
    XSync(other, False);
  };
  const ::Window ours = window->x_window();

  window->ToggleFullScreen();
  ASSERT_TRUE(RunUntil([&] { return window->IsFullScreen(); }));
  wm_.GiveFocus(ours);
  ASSERT_TRUE(RunUntil([&] { return window->HasFocus(); }));

  // The first loss: taken back.
  other_takes_focus();
  ASSERT_TRUE(RunUntil([&] { return window->focus_steals() == 1 && window->HasFocus(); }));
  EXPECT_EQ(ours, wm_.FocusWindow());

  // 30.0 s later: not yet.
  clock.Advance(30.0);
  other_takes_focus();
  ASSERT_TRUE(RunUntil([&] { return !window->HasFocus(); }));
  Settle(window.get());
  EXPECT_EQ(1, window->focus_steals());
  EXPECT_EQ(other_window, wm_.FocusWindow());

  // A press through the window system's event path takes the keyboard back
  // at once, whatever the clock says.
  EmbedNSEvent press;
  press.type = EmbedNSEvent::kLeftMouseDown;
  press.clickCount = 1;
  EXPECT_TRUE(window->HandleEventAtPoint(press, TSPoint{5, 5}));
  press.type = EmbedNSEvent::kLeftMouseUp;
  EXPECT_TRUE(window->HandleEventAtPoint(press, TSPoint{5, 5}));
  ASSERT_TRUE(RunUntil([&] { return window->HasFocus(); }));
  EXPECT_EQ(1, window->focus_steals());
  other_takes_focus();
  ASSERT_TRUE(RunUntil([&] { return !window->HasFocus(); }));

  // Just after: taken back.
  clock.Advance(0.001);
  wm_.GiveFocus(ours);
  ASSERT_TRUE(RunUntil([&] { return window->HasFocus(); }));
  other_takes_focus();
  ASSERT_TRUE(RunUntil([&] { return window->focus_steals() == 2 && window->HasFocus(); }));
  EXPECT_EQ(ours, wm_.FocusWindow());

  // Out of full screen: never.
  window->ToggleFullScreen();
  ASSERT_TRUE(RunUntil([&] { return !window->IsFullScreen(); }));
  clock.Advance(31.0);
  other_takes_focus();
  ASSERT_TRUE(RunUntil([&] { return !window->HasFocus(); }));
  Settle(window.get());
  EXPECT_EQ(2, window->focus_steals());
  EXPECT_EQ(other_window, wm_.FocusWindow());

  XCloseDisplay(other);
  window->SetRootLayer(nullptr);
}

// Counts what the window's input hook hears.
class X11EmbedInputHook : public WindowInputHook {
 public:
  bool OnMouseInput(Window*, const WindowEvent&) override { return false; }
  void OnWindowFocusLost(Window*) override { ++focusLosses; }
  int focusLosses = 0;
};

// The keyboard leaving the window (for another client's) reaches the input
// hook, as the mouse capture of a page cell needs.
TEST_F(X11EmbedTest, TheInputHookHearsTheFocusLeave) {
  std::unique_ptr<WindowX11> window = MakeWindow();
  ASSERT_NE(window, nullptr);
  window->SetRootLayer(&root_);
  window->Show();
  ASSERT_TRUE(RunUntil([&] { return window->IsMapped(); }));
  X11EmbedInputHook hook;
  window->SetInputHook(&hook);
  Display* input = XOpenDisplay(server_.display().c_str());
  ASSERT_NE(input, nullptr);
  XSetInputFocus(input, window->x_window(), RevertToParent, CurrentTime);
  XSync(input, False);
  ASSERT_TRUE(RunUntil([&] { return window->HasFocus(); }));
  EXPECT_EQ(hook.focusLosses, 0);
  XSetInputFocus(input, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(input, False);
  ASSERT_TRUE(RunUntil([&] { return !window->HasFocus(); }));
  EXPECT_EQ(hook.focusLosses, 1);
  window->SetInputHook(nullptr);
  XCloseDisplay(input);
  window->SetRootLayer(nullptr);
}

// The native message of an X key: the key code above the character's low
// byte, so an arrow's engine code does not overwrite it.
TEST_F(X11EmbedTest, AnArrowKeepsItsKeyCodeInTheNativeMessage) {
  std::unique_ptr<WindowX11> window = MakeWindow();
  ASSERT_NE(window, nullptr);
  window->SetRootLayer(&root_);
  window->Show();
  ASSERT_TRUE(RunUntil([&] { return window->IsMapped(); }));
  Display* input = XOpenDisplay(server_.display().c_str());
  ASSERT_NE(input, nullptr);
  XSetInputFocus(input, window->x_window(), RevertToParent, CurrentTime);
  XSync(input, False);
  ASSERT_TRUE(RunUntil([&] { return window->HasFocus(); }));
  const struct {
    KeySym keysym;
    uint16_t character;
  } cases[] = {{XK_Left, kKeyLeft}, {XK_Page_Down, kKeyPageDown}, {XK_b, 'b'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.character);
    root_.keys.clear();
    const KeyCode code = XKeysymToKeycode(input, c.keysym);
    ASSERT_NE(0, code);
    XTestFakeKeyEvent(input, code, True, CurrentTime);
    XTestFakeKeyEvent(input, code, False, CurrentTime);
    XSync(input, False);
    ASSERT_TRUE(RunUntil([&] { return !root_.keys.empty(); }));
    EXPECT_EQ(c.character, root_.keys[0].character);
    EXPECT_EQ(3, root_.keys[0].nativeEvent.what);
    const uint32_t message = root_.keys[0].nativeEvent.message;  // packed: copied
    EXPECT_EQ((static_cast<uint32_t>(code) << 8) | (c.character & 0xFFu), message);
  }
  XCloseDisplay(input);
  window->SetRootLayer(nullptr);
}

TEST_F(X11EmbedTest, VisualFallbackWithAnInjectedChooser) {
  struct Case {
    const char* name;
    int samples;
    std::vector<int> available;  // Counts the chooser has a visual for.
    std::vector<int> asked;
    int requested;
  };
  const Case cases[] = {
      {"8 with only 2 available gets 2", 8, {2}, {8, 4, 2}, 2},
      {"no multisampled visual gets the plain one", 8, {0}, {8, 4, 2, 0}, 0},
      {"a count it has is asked once", 4, {4, 2}, {4}, 4},
      {"one sample asks for the plain one alone", 1, {0, 2, 4}, {0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> asked;
    auto chooser = [&](void* display, int screen, int samples) -> void* {
      asked.push_back(samples);
      const bool has =
          std::find(c.available.begin(), c.available.end(), samples) != c.available.end();
      return has ? WindowX11::ChooseGlxVisual(display, screen, samples) : nullptr;
    };
    std::string error;
    std::unique_ptr<WindowX11> window = WindowX11::Create(
        nullptr, server_.display().c_str(), TSRect{{0, 0}, {64, 64}}, c.samples, &error, chooser);
    ASSERT_NE(window, nullptr) << error;
    EXPECT_EQ(c.asked, asked);
    EXPECT_EQ(c.requested, window->requested_samples());
    if (c.requested == 0) {
      EXPECT_EQ(1, window->samples());
    } else {
      EXPECT_GE(window->samples(), 2);
    }
  }
  // Mesa on Xvfb has only 4 samples: a request of 8 falls back to them.
  std::string error;
  std::unique_ptr<WindowX11> window =
      WindowX11::Create(nullptr, server_.display().c_str(), TSRect{{0, 0}, {64, 64}}, 8, &error);
  ASSERT_NE(window, nullptr) << error;
  EXPECT_EQ(4, window->requested_samples());
  EXPECT_EQ(4, window->samples());
}

TEST_F(X11EmbedTest, SwapIntervalOneWhereAnExtensionSetsIt) {
  std::unique_ptr<WindowX11> window = MakeWindow();
  ASSERT_NE(window, nullptr);
  Display* display = static_cast<Display*>(window->x_display());
  const std::string extensions = glXQueryExtensionsString(display, DefaultScreen(display));
  const auto has = [&](const std::string& name) {
    return (" " + extensions + " ").find(" " + name + " ") != std::string::npos;
  };
  const bool control = has("GLX_EXT_swap_control") || has("GLX_MESA_swap_control");
  SCOPED_TRACE(extensions);
  EXPECT_EQ(control ? 1 : 0, window->swap_interval());
}

// Another client destroys the window: the errors that follow are recorded,
// the window counts as closed, and nothing ends the process.
TEST_F(X11EmbedTest, AVanishedWindowIsRecordedNotFatal) {
  std::unique_ptr<WindowX11> window = MakeWindow();
  ASSERT_NE(window, nullptr);
  window->SetRootLayer(&root_);
  window->Show();
  ASSERT_TRUE(RunUntil([&] { return window->IsMapped() && window->GetFrameCounter() >= 1; }));
  Display* other = XOpenDisplay(server_.display().c_str());
  ASSERT_NE(other, nullptr);
  XDestroyWindow(other, window->x_window());
  XSync(other, False);
  XCloseDisplay(other);
  // Asked before the window heard of it: the server answers with an error.
  window->SetCursor(2);
  XSync(static_cast<Display*>(window->x_display()), False);
  EXPECT_GE(window->x_error_count(), 1);
  EXPECT_EQ(BadWindow, window->last_x_error());
  ASSERT_TRUE(RunUntil([&] { return window->IsClosed(); }));
  EXPECT_FALSE(window->IsRenderTimerRunning());
  // Nothing more goes to the server for it.
  const int errors = window->x_error_count();
  window->SetCursor(1);
  window->SetGeometry(TSRect{{0, 0}, {100, 100}}, TSRect{});
  window->ToggleFullScreen();
  window->RunFrame();
  XSync(static_cast<Display*>(window->x_display()), False);
  EXPECT_EQ(errors, window->x_error_count());
  window->SetRootLayer(nullptr);
  window.reset();
}

// The server goes away: the window counts as closed and can still be
// driven and deleted.
TEST_F(X11EmbedTest, ALostServerClosesTheWindow) {
  std::unique_ptr<WindowX11> window = MakeWindow();
  ASSERT_NE(window, nullptr);
  window->SetRootLayer(&root_);
  window->Show();
  ASSERT_TRUE(RunUntil([&] { return window->IsMapped() && window->GetFrameCounter() >= 1; }));
  server_.Stop();
  ASSERT_TRUE(RunUntil([&] { return window->HasLostConnection(); }));
  EXPECT_TRUE(window->IsClosed());
  EXPECT_FALSE(window->IsRenderTimerRunning());
  window->RunFrame();
  window->SetCursor(3);
  window->ToggleFullScreen();
  window->SetGeometry(TSRect{{0, 0}, {100, 100}}, TSRect{});
  window->Render();
  window->SetRootLayer(nullptr);
  window.reset();
  // The thread can still make other contexts current.
  EXPECT_EQ(nullptr, glXGetCurrentContext());
}

// The owner closes the window when it hears of the size the window takes
// back on its way out of full screen.
TEST_F(X11EmbedTest, AWindowClosedDuringTheModeSwitch) {
  class ClosingOwner : public FakeWindowOwner {
   public:
    void OnWindowResized(const float size[2]) override {
      FakeWindowOwner::OnWindowResized(size);
      if (closeOnResize) window.reset();
    }
    std::unique_ptr<WindowX11> window;
    bool closeOnResize = false;
  };
  ASSERT_TRUE(wm_.Start(server_.display()));
  ClosingOwner owner;
  owner.window = MakeWindow(&owner);
  ASSERT_NE(owner.window, nullptr);
  WindowX11* window = owner.window.get();
  window->SetRootLayer(&root_);
  window->Show();
  ASSERT_TRUE(RunUntil([&] { return window->IsMapped(); }));
  window->ToggleFullScreen();
  window->SetGeometry(TSRect{{0, 0}, {200, 100}}, TSRect{});
  owner.closeOnResize = true;
  window->ToggleFullScreen();
  EXPECT_EQ(nullptr, owner.window);
  EXPECT_EQ(nullptr, root_.GetWindow());
}

}  // namespace
}  // namespace tesselo
