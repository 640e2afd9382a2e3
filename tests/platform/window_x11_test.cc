// The window in a real X server (Xvfb, started by the test on a display
// number it picks itself), driven by synthetic input through XTest.
#include "platform/linux/window_x11.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/render/layer_2d.h"
#include "platform/linux/main_loop_linux.h"
#include "support/leak_check.h"
#include "support/patience.h"
#include "support/xvfb_server.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

extern char** environ;

namespace tesselo {
namespace {

using testing_support::XvfbServer;

// A rectangle in window pixels that takes presses and keys.
class TargetLayer : public Layer2D {
 public:
  bool OnMouseDown(const WindowEvent& e) override {
    downs.push_back(e);
    return true;
  }
  void OnMouseUp(const WindowEvent& e) override { ups.push_back(e); }
  void Draw(Window* window) override {
    ++draws;
    window->SetColor(TSColor{0.2f, 0.6f, 1.0f, 1.0f});
    window->FillQuad(Quad::FromRect(GetBounds()));
  }
  std::vector<WindowEvent> downs;
  std::vector<WindowEvent> ups;
  int draws = 0;
};

class KeyRoot : public Layer2D {
 public:
  bool OnKeyDown(const WindowEvent& e) override {
    keys.push_back(e.character);
    return true;
  }
  void OnTextInput(const WindowEvent& e) override { text.push_back(e.character); }
  void Draw(Window* window) override { window->Clear(0.1f, 0.1f, 0.1f, 1.0f); }
  std::vector<uint16_t> keys;
  std::vector<uint16_t> text;
};

TEST(WindowX11, SyntheticClickReachesTheLayerUnderIt) {
  XvfbServer server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;

  MainLoopLinux loop;
  std::string error;
  // Mesa's GLX driver, loaded at run time, keeps two small records past the
  // context; its frames are not symbolised, so no suppression can name them.
  // The drawing code is leak-checked by the offscreen window's tests.
  ScopedLeakCheckOff driver_records;
  std::unique_ptr<WindowX11> window =
      WindowX11::Create(nullptr, server.display().c_str(), TSRect{{0, 0}, {320, 240}}, &error);
  ASSERT_NE(window, nullptr) << error;

  // The root maps window pixels onto the scene plane; the target covers
  // pixels (100, 80) to (200, 160).
  KeyRoot root;
  const WindowState& state = window->GetState();
  root.SetPosition(-state.aspect, -1.0f, -1.0f);
  Transform3D scale = Transform3D::Identity;
  scale.Scale(1.0f / state.devicePixelRatio, 1.0f / state.devicePixelRatio, 1.0f);
  root.SetTransform(scale);
  root.SetBounds({{0, 0}, {320, 240}});
  TargetLayer target;
  target.SetFrame({{100, 80}, {100, 80}});
  root.AddChild(&target);
  window->SetRootLayer(&root);
  window->StartRenderTimer();
  EXPECT_TRUE(window->IsRenderTimerRunning());

  ASSERT_TRUE(loop.RunUntil([&] { return window->IsMapped() && window->GetFrameCounter() >= 3; },
                            testing_support::kPatienceSeconds));
  EXPECT_GT(target.draws, 0);

  Display* input = XOpenDisplay(server.display().c_str());
  ASSERT_NE(input, nullptr);
  int event_base, error_base, major, minor;
  ASSERT_TRUE(XTestQueryExtension(input, &event_base, &error_base, &major, &minor));
  XTestFakeMotionEvent(input, 0, 150, 120, CurrentTime);
  XTestFakeButtonEvent(input, 1, True, CurrentTime);
  XTestFakeButtonEvent(input, 1, False, CurrentTime);
  XFlush(input);
  ASSERT_TRUE(
      loop.RunUntil([&] { return !target.ups.empty(); }, testing_support::kPatienceSeconds));
  ASSERT_EQ(1u, target.downs.size());
  EXPECT_EQ(0, target.downs[0].button);
  EXPECT_EQ(1u, target.downs[0].clickCount);
  EXPECT_EQ(1, target.downs[0].nativeEvent.what);
  const TSPoint pixel = window->CameraToPixel(target.downs[0].location);
  EXPECT_NEAR(150.0f, pixel.x, 0.5f);
  EXPECT_NEAR(120.0f, pixel.y, 0.5f);
  EXPECT_EQ(&target, window->GetState().hit);

  // A key goes to the root (nothing has focus) as a key and as text.
  const KeyCode a = XKeysymToKeycode(input, 'a');
  XTestFakeKeyEvent(input, a, True, CurrentTime);
  XTestFakeKeyEvent(input, a, False, CurrentTime);
  XFlush(input);
  ASSERT_TRUE(loop.RunUntil([&] { return !root.text.empty(); }, testing_support::kPatienceSeconds));
  EXPECT_EQ(std::vector<uint16_t>{'a'}, root.keys);
  EXPECT_EQ(std::vector<uint16_t>{'a'}, root.text);
  XCloseDisplay(input);

  window->Close();
  EXPECT_FALSE(window->IsRenderTimerRunning());
  window->SetRootLayer(nullptr);
}

// The pixels of the cursor the server shows now.
std::vector<unsigned long> ShownCursor(Display* display) {
  std::vector<unsigned long> pixels;
  if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
    pixels.assign(image->pixels, image->pixels + image->width * image->height);
    XFree(image);
  }
  return pixels;
}

bool IsBlank(const std::vector<unsigned long>& pixels) {
  for (unsigned long pixel : pixels) {
    if ((pixel >> 24) != 0) return false;
  }
  return true;
}

// A kind asked for while the cursor is hidden keeps it hidden, and is the
// cursor shown once it is no longer hidden; the window never falls back to
// the root window's cursor.
TEST(WindowX11, CursorKindSurvivesHiding) {
  XvfbServer server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  MainLoopLinux loop;
  std::string error;
  ScopedLeakCheckOff driver_records;
  std::unique_ptr<WindowX11> window =
      WindowX11::Create(nullptr, server.display().c_str(), TSRect{{0, 0}, {320, 240}}, &error);
  ASSERT_NE(window, nullptr) << error;
  KeyRoot root;
  root.SetBounds({{0, 0}, {320, 240}});
  window->SetRootLayer(&root);
  window->StartRenderTimer();
  ASSERT_TRUE(loop.RunUntil([&] { return window->IsMapped() && window->GetFrameCounter() >= 2; },
                            testing_support::kPatienceSeconds));

  Display* input = XOpenDisplay(server.display().c_str());
  ASSERT_NE(input, nullptr);
  int event_base, error_base;
  ASSERT_TRUE(XFixesQueryExtension(input, &event_base, &error_base));
  // The root window's own cursor, away from the window.
  XTestFakeMotionEvent(input, 0, 900, 600, CurrentTime);
  XSync(input, False);
  const std::vector<unsigned long> root_cursor = ShownCursor(input);
  XTestFakeMotionEvent(input, 0, 150, 120, CurrentTime);
  XSync(input, False);

  // Each change is waited for: the window's requests reach the server on
  // its own connection.
  auto shows = [&](auto&& wanted) {
    return loop.RunUntil([&] { return wanted(ShownCursor(input)); },
                         testing_support::kPatienceSeconds);
  };
  ASSERT_TRUE(shows([&](const auto& shown) { return shown != root_cursor && !IsBlank(shown); }));
  const std::vector<unsigned long> arrow = ShownCursor(input);
  window->SetCursor(1);
  ASSERT_TRUE(shows([&](const auto& shown) { return shown != arrow; }));
  const std::vector<unsigned long> text_cursor = ShownCursor(input);
  window->SetCursor(0);
  ASSERT_TRUE(shows([&](const auto& shown) { return shown == arrow; }));

  window->SetCursorHidden(true);
  ASSERT_TRUE(shows([&](const auto& shown) { return IsBlank(shown); }));
  window->SetCursor(1);
  // Two frames later the window's connection has been flushed (each frame
  // swaps buffers): a cursor defined by that call would be showing now.
  const int frame = window->GetFrameCounter();
  ASSERT_TRUE(loop.RunUntil([&] { return window->GetFrameCounter() >= frame + 2; },
                            testing_support::kPatienceSeconds));
  XSync(input, False);
  EXPECT_TRUE(IsBlank(ShownCursor(input)));
  window->SetCursorHidden(false);
  EXPECT_TRUE(shows([&](const auto& shown) { return shown == text_cursor; }));
  XCloseDisplay(input);
  window->Close();
  window->SetRootLayer(nullptr);
}

}  // namespace
}  // namespace tesselo
