// An open wall controller on a window without a platform: it records cursor
// requests, switches its display mode as the real windows do, and runs on a
// clock the test sets. No GL is needed.
#ifndef VISTRAMA_TESTS_SCREEN_RECORDING_SCREEN_FIXTURE_H_
#define VISTRAMA_TESTS_SCREEN_RECORDING_SCREEN_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/render/recording_stats_log.h"
#include "core/render/window_factory.h"
#include "core/ui/screen/content_layer.h"
#include "core/ui/screen/hud_layer.h"
#include "core/ui/screen/main_layer.h"
#include "render/fake_window.h"
#include "screen/screen_test_support.h"

namespace tesselo {
namespace testing_support {

class ScreenRecordingWindow : public RecordingWindow {
 public:
  using RecordingWindow::RecordingWindow;
  // Every request in order; the cursor is hidden only in full screen.
  void SetCursorHidden(bool hidden) override {
    cursorRequests.push_back(hidden);
    cursorHidden = hidden && IsFullScreen();
  }
  void ToggleFullScreen() override {
    fullScreen_ = !fullScreen_;
    if (fullScreen_) modeBefore_ = GetWindowMode();
    SetWindowMode(fullScreen_ ? kModeStandalone : modeBefore_);
  }
  bool IsFullScreen() override { return fullScreen_; }

  std::vector<bool> cursorRequests;
  bool cursorHidden = false;

 private:
  bool fullScreen_ = false;
  int modeBefore_ = kModeEmbedded;
};

class ScreenRecordingWindowFactory : public WindowFactory {
 public:
  std::unique_ptr<Window> Create(WindowOwner* owner, const WindowSpec& spec) override {
    auto window = std::make_unique<ScreenRecordingWindow>(owner);
    window->SetWindowMode(spec.displayMode);
    window->now = 1000.0;
    window->SetViewportSize(size);
    return window;
  }
  TSSize size{1200, 600};
};

// The controller is opened showing the wall, at frame time 1000 s.
class RecordingScreenTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    ASSERT_TRUE(controller_->Open(nullptr));
    window_ = static_cast<ScreenRecordingWindow*>(controller_->GetWindow());
    main_ = controller_->GetMainLayer();
    feeds_ = controller_->GetFeedController();
    log_ = static_cast<RecordingStatsLog*>(controller_->GetStatsLog());
    // The HUD connects to the display changes from the main queue.
    pump_.Drain();
    Step(0.0);
  }
  void TearDown() override {
    if (controller_->GetWindow() != nullptr) controller_->Close();
    ControllerTest::TearDown();
  }

  // Moves the window's clock and runs one frame's update and layout.
  void Step(double seconds) {
    window_->now += seconds;
    window_->Tick();
  }
  // Window pixels (origin top-left) to the camera units of mouse events.
  TSPoint Camera(float x, float y) const { return window_->PixelToCamera(TSPoint{x, y}); }
  void Resize(float width, float height) {
    window_->SetViewportSize(TSSize{width, height});
    Step(0.0);
  }

  ScreenRecordingWindowFactory factory_;
  WindowFactory::ScopedInstall installFactory_{&factory_};
  ScreenRecordingWindow* window_ = nullptr;
  MainLayer* main_ = nullptr;
  FeedController* feeds_ = nullptr;
  RecordingStatsLog* log_ = nullptr;
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SCREEN_RECORDING_SCREEN_FIXTURE_H_
