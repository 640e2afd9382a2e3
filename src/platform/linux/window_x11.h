// A stand-alone wall window on X11: an X window with a GLX context, X input
// translated into the window's dispatch, and frames paced by a timer on the
// main loop.
#ifndef VISTRAMA_PLATFORM_LINUX_WINDOW_X11_H_
#define VISTRAMA_PLATFORM_LINUX_WINDOW_X11_H_

#include <memory>
#include <string>

#include "core/foundation/async_timer.h"
#include "core/render/window_gl.h"

namespace tesselo {

// Window mode 1. Main thread only (the thread whose main loop runs the frame
// timer); the X connection is this window's own.
class WindowX11 : public WindowGL {
 public:
  // Frames per second of the frame timer.
  static constexpr double kFrameInterval = 1.0 / 60.0;

  // Opens display_name (null: $DISPLAY), creates and maps a window over
  // frame (pixels; a zero width or height gives 550 x 400) with a
  // double-buffered GLX context, left current. The frame timer is made on the
  // calling thread's main loop but not started. Null, with the reason in
  // *error, when the display, visual or context cannot be had.
  static std::unique_ptr<WindowX11> Create(WindowOwner* owner, const char* display_name,
                                           const TSRect& frame, std::string* error = nullptr);
  // The same with `samples` samples per pixel when above 1: a count the
  // visuals lack is halved while it is 3 or more (8, 4, 2); when none fits,
  // an ordinary visual.
  static std::unique_ptr<WindowX11> Create(WindowOwner* owner, const char* display_name,
                                           const TSRect& frame, int samples, std::string* error);
  // Releases the render-resource instances of this window, then the context,
  // the window and the connection.
  ~WindowX11() override;

  // Stops the frame timer and unmaps the window; the owner deletes it.
  void Close() override;
  void SetCursorHidden(bool hidden) override;
  // Starts the frame timer (the window is mapped when made).
  void Show() override;
  // Stops the frame timer and unmaps the window (as Close).
  void Hide() override;
  // Through the window manager's fullscreen state; the window mode is 1
  // (stand-alone) while in full screen and the mode it had before after.
  void EnterFullScreen() override;
  void ExitFullScreen() override;
  void ToggleFullScreen() override;
  bool IsFullScreen() override { return fullScreen_; }
  bool IsRenderTimerRunning() override;
  void SetCursor(int kind) override;
  bool BeginFrame() override;
  void EndFrame() override;

  // The frame timer: each firing handles pending X events, ticks and, when a
  // redraw is pending, renders.
  void StartRenderTimer();
  void StopRenderTimer();
  // One timer step, callable directly.
  void RunFrame();
  // Translates every pending X event. Returns how many were handled.
  int ProcessEvents();

  // The title the window manager shows (WM_NAME and _NET_WM_NAME, UTF-8);
  // "Vistrama" until set. Bytes that are not UTF-8 are replaced.
  void SetTitle(const std::string& utf8);
  const std::string& title() const { return title_; }

  bool IsMapped() const { return mapped_; }
  // Samples per pixel of the chosen visual (1 without multisampling).
  int samples() const { return samples_; }
  bool IsClosed() const { return closed_; }
  // The X window id and the connection, for hosts and tests.
  unsigned long x_window() const { return window_; }
  void* x_display() const { return display_; }

 private:
  WindowX11(WindowOwner* owner);
  bool HandleEvent(const void* event);
  void SendFullScreenState(bool on);

  void* display_ = nullptr;  // Display*
  unsigned long window_ = 0;
  unsigned long colormap_ = 0;
  void* context_ = nullptr;  // GLXContext
  unsigned long blankCursor_ = 0;
  unsigned long wmDelete_ = 0;
  std::string title_;
  std::unique_ptr<AsyncTimer> timer_;
  bool mapped_ = false;
  bool closed_ = false;
  bool fullScreen_ = false;
  bool cursorHidden_ = false;
  // The kind last asked for, shown again when the cursor stops being hidden.
  int cursorKind_ = 0;
  int samples_ = 1;
  int modeBeforeFullScreen_ = kModeStandalone;
  // Double clicks: the last press.
  int lastButton_ = -1;
  unsigned long lastPressTime_ = 0;
  TSPoint lastPressPixel_;
  unsigned clickCount_ = 0;
  // Auto-repeat: the key code held down, 0 for none.
  unsigned heldKeycode_ = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_WINDOW_X11_H_
