// The launch button on X11: a small override-redirect window over the
// rectangle the host gives, and the scroll watcher that hides it when the
// user scrolls anywhere on the screen.
#ifndef VISTRAMA_PLATFORM_LINUX_LAUNCH_BUTTON_X11_H_
#define VISTRAMA_PLATFORM_LINUX_LAUNCH_BUTTON_X11_H_

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/foundation/async_timer.h"
#include "core/render/engine_platform.h"

namespace tesselo {

class FdWatchLoop;

// Its own X connection. The window is never given the focus and is stacked
// above normal windows; it shows the art "launch.png" of the resource folder
// scaled into the rectangle, "launch.down.png" while a press is held; a click
// (press and release of button 1 inside) runs the click handler. Opacity
// goes through _NET_WM_WINDOW_OPACITY (a compositor applies it): a show
// fades in over 0.2 s on the wall clock, eased by a cosine, stepped by one
// repeating 0.01 s timer; a show during the fade starts it again from 0.
// Main thread only (the flags of the base excepted).
class LaunchButtonX11 : public LaunchButton {
 public:
  static constexpr double kFadeInterval = 0.01;
  static constexpr double kFadeSpeed = 5.0;

  // Opens `display_name` (empty: $DISPLAY). Without a display the button
  // answers as the fallback does (IsValid false).
  explicit LaunchButtonX11(const std::string& display_name = std::string());
  ~LaunchButtonX11() override;

  bool IsValid() const { return display_ != nullptr; }

  void ShowInRect(const TSRect& rect) override;
  void Hide() override;
  bool ContainsMouse() override;

  // Handles the pending events of the connection (presses, exposure);
  // returns how many. The fade timer calls it too; a program with a main
  // loop watches the connection (WatchOn).
  int ProcessEvents();
  // Waits until the server has handled every request sent so far; tests
  // read the window through connections of their own.
  void Sync();
  // Handles events as they come on `loop` (null: no longer). The loop must
  // outlive the watch.
  void WatchOn(FdWatchLoop* loop);

  // The opacity last set (0 to 1), the frame last given (root pixels), the
  // X window; for tests.
  double opacity() const { return opacity_; }
  TSRect frame() const { return frame_; }
  unsigned long x_window() const { return window_; }
  bool pressed() const { return pressed_; }
  bool IsFading() const { return fadeTimer_ != nullptr && fadeTimer_->IsRunning(); }
  // The fade timer; null before the first show.
  AsyncTimer* fade_timer() const { return fadeTimer_.get(); }
  // How many times the art was drawn into the window.
  int draw_count() const { return drawCount_; }

 private:
  void Fade();
  void SetOpacity(double alpha);
  void LoadArt();
  void Draw();
  bool HandleEvent(void* event);

  // Display*. As with the windows' connections, losing it ends the process.
  void* display_ = nullptr;
  unsigned long window_ = 0;
  unsigned long colormap_ = 0;  // made for the ARGB visual; 0 for the default
  unsigned long opacityAtom_ = 0;
  void* gc_ = nullptr;  // GC
  int depth_ = 24;
  void* visual_ = nullptr;  // Visual*
  bool artLoaded_ = false;
  // 36 x 28 RGBA, rows top first; empty when the file is missing.
  std::vector<uint8_t> art_;
  std::vector<uint8_t> artDown_;
  TSRect frame_{{0, 0}, {kWidth, kHeight}};
  double opacity_ = 0.0;
  double fadeStart_ = 0.0;
  bool pressed_ = false;
  int drawCount_ = 0;
  std::unique_ptr<AsyncTimer> fadeTimer_;
  FdWatchLoop* loop_ = nullptr;
  int watchId_ = 0;
};

// A thread with an X connection of its own (XCB) that hears XInput2 raw
// button presses 4 to 7 (wheel and side scrolling) on the root window,
// wherever the pointer is. While the installed launch button is visible and
// its host present, it posts the button's Hide to the main queue; the hiding
// runs there. Losing the connection ends the thread, never the process.
class ScrollWatcherX11 {
 public:
  ScrollWatcherX11() = default;
  // Stops and joins the thread.
  ~ScrollWatcherX11();
  ScrollWatcherX11(const ScrollWatcherX11&) = delete;
  ScrollWatcherX11& operator=(const ScrollWatcherX11&) = delete;

  // Main thread. Opens `display_name` (empty: $DISPLAY) and selects the raw
  // presses; without a display or XInput2 nothing else happens (false).
  // Without an installed launch button it writes "Error getting button" and
  // stops (false); when the thread cannot be made, "Error creating thread"
  // (false). True once the thread listens. Once only. The installed button
  // must outlive the watcher (the process's lives for the process).
  bool Start(const std::string& display_name);
  // Main thread. Ends the thread and waits for it. Harmless when not
  // started or already ended.
  void Stop();

  // Any thread: whether the thread runs (false again once it ended on an
  // I/O error), the scroll presses it heard and the hides it posted.
  bool IsRunning() const { return running_.load(); }
  uint64_t scrolls_heard() const { return scrolls_.load(); }
  uint64_t hides_posted() const { return hides_.load(); }
  // Waits up to `seconds` until at least `count` scroll presses were heard or
  // the thread ended; true when they were heard.
  bool WaitForScrolls(uint64_t count, double seconds);
  // Waits up to `seconds` until the thread has ended; true when it has.
  bool WaitUntilEnded(double seconds);

 private:
  static void* ThreadMain(void* self);
  void Run();
  void OnScroll();
  void NoteEnded();

  void* connection_ = nullptr;  // xcb_connection_t*, the thread's once started
  int xiOpcode_ = 0;
  int stopFd_ = -1;  // eventfd
  LaunchButton* button_ = nullptr;
  WeakPtr<LaunchButton> buttonHandle_;
  pthread_t thread_{};
  bool started_ = false;
  bool threadMade_ = false;
  bool joined_ = false;
  std::atomic<bool> running_{false};
  std::atomic<uint64_t> scrolls_{0};
  std::atomic<uint64_t> hides_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_LAUNCH_BUTTON_X11_H_
