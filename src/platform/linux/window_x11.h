// A stand-alone wall window on X11: an X window with a GLX context, X input
// translated into the window's dispatch, and frames paced by a timer on the
// main loop.
#ifndef VISTRAMA_PLATFORM_LINUX_WINDOW_X11_H_
#define VISTRAMA_PLATFORM_LINUX_WINDOW_X11_H_

#include <functional>
#include <memory>
#include <string>

#include "core/foundation/async_timer.h"
#include "core/render/window_gl.h"

namespace tesselo {

// Window mode 3 (embedded) until ToggleFullScreen asks the window manager for
// its fullscreen state (mode 1); one frame timer paces both. X errors of the
// window's connection are recorded, not fatal; once the connection is lost
// the window counts as closed. Main thread only (the thread whose main loop
// runs the frame timer); the X connection is this window's own.
class WindowX11 : public WindowGL {
 public:
  // Frames per second of the frame timer.
  static constexpr double kFrameInterval = 1.0 / 60.0;
  // Focus taken back in full screen at most once in this many seconds.
  static constexpr double kFocusStealInterval = 30.0;

  // Finds a visual for `samples` samples per pixel (0: no multisampling) on
  // a screen of the display (Display*); answers an XVisualInfo* the window
  // frees with XFree, or null when there is none.
  using VisualChooser = std::function<void*(void* display, int screen, int samples)>;
  // The chooser of GLX: a double-buffered RGB visual, with that many samples
  // when above 0.
  static void* ChooseGlxVisual(void* display, int screen, int samples);

  // Opens display_name (null: $DISPLAY), creates and maps a window over
  // frame (pixels; a zero width or height gives 550 x 400) with a
  // double-buffered GLX context, left current. The frame timer is made on the
  // calling thread's main loop but not started. Null, with the reason in
  // *error, when the display, visual or context cannot be had.
  static std::unique_ptr<WindowX11> Create(WindowOwner* owner, const char* display_name,
                                           const TSRect& frame, std::string* error = nullptr);
  // The same with `samples` samples per pixel when above 1: a count the
  // chooser has no visual for is halved while it is 3 or more (8, 4, 2);
  // when none fits, an ordinary visual. Null chooser: ChooseGlxVisual.
  static std::unique_ptr<WindowX11> Create(WindowOwner* owner, const char* display_name,
                                           const TSRect& frame, int samples, std::string* error,
                                           const VisualChooser& chooser = nullptr);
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
  // Asks the window manager for its fullscreen state (_NET_WM_STATE); the
  // window mode is 1 while in full screen, and the window takes the focus
  // back when it loses it (at most once in kFocusStealInterval seconds of
  // the wall clock). Leaving returns to the mode it had before, applies the
  // host's last geometry again and steals no more.
  void EnterFullScreen() override;
  void ExitFullScreen() override;
  void ToggleFullScreen() override;
  // What the window manager confirmed: _NET_WM_STATE_FULLSCREEN in the
  // window's _NET_WM_STATE property, as last reported. False with no window
  // manager.
  bool IsFullScreen() override { return wmFullScreen_; }
  // Whether the frame timer runs: in full screen too, where it paces the
  // frames as well (the remote's key controller is the full-screen one whose
  // timer runs).
  bool IsRenderTimerRunning() override;
  void SetCursor(int kind) override;
  bool BeginFrame() override;
  void EndFrame() override;
  void OnSystemWillSleep() override;

  // The frame timer: each firing handles pending X events, ticks and, when a
  // redraw is pending, renders. Started and stopped here only in the
  // embedded mode (in full screen it keeps pacing the frames).
  void StartRenderTimer() override;
  void StopRenderTimer() override;
  // One timer step, callable directly. The window may be gone afterwards
  // (its owner closed it from an event or the invalidate callback).
  void RunFrame();
  // Translates every pending X event. Returns how many were handled; stops
  // when a handler deleted the window.
  int ProcessEvents();

  // The title the window manager shows (WM_NAME and _NET_WM_NAME, UTF-8);
  // "Vistrama" until set. Bytes that are not UTF-8 are replaced.
  void SetTitle(const std::string& utf8);
  const std::string& title() const { return title_; }

  bool IsMapped() const { return mapped_; }
  // Samples per pixel of the chosen visual (1 without multisampling).
  int samples() const { return samples_; }
  // The count the chosen visual was asked for (0: the ordinary visual).
  int requested_samples() const { return requestedSamples_; }
  // The swap interval the context has (0 when no swap-control extension
  // set it).
  int swap_interval() const { return swapInterval_; }
  bool IsClosed() const { return closed_; }
  // Whether the window has the keyboard focus (FocusIn / FocusOut).
  bool HasFocus() const { return focused_; }
  // Focus steals scheduled so far.
  int focus_steals() const { return focusSteals_; }
  // X errors of the window's connection so far, and the last one's code.
  int x_error_count() const { return xErrorCount_; }
  int last_x_error() const { return lastXError_; }
  // The connection to the server was lost (the window is closed).
  bool HasLostConnection() const { return connectionLost_; }
  // The X window id and the connection, for hosts and tests.
  unsigned long x_window() const { return window_; }
  void* x_display() const { return display_; }

 protected:
  // Resizes the X window (rounded) and the viewport.
  void ResizeDrawable(const TSSize& pixels) override;
  void ActivateFullScreenWindow() override;

 private:
  WindowX11(WindowOwner* owner);
  bool HandleEvent(const void* event);
  void SendFullScreenState(bool on);
  // Reads _NET_WM_STATE of the window.
  void ReadWindowManagerState();
  void OnFocusLost();
  // Raises the window and gives it the keyboard focus.
  void TakeFocus();
  void SetSwapInterval();
  void StartFrameTimer();
  void StopFrameTimer();
  // Whether requests may go to the server (a connection not lost).
  bool CanTalk() const { return display_ != nullptr && !connectionLost_; }
  static int OnXError(void* display, void* error);
  static void OnConnectionLost(void* display, void* window);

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
  // Asked of the window manager; confirmed by it.
  bool fullScreen_ = false;
  bool wmFullScreen_ = false;
  bool focused_ = false;
  bool canStealFocus_ = false;
  double lastFocusSteal_ = 0.0;
  int focusSteals_ = 0;
  int requestedSamples_ = 0;
  int swapInterval_ = 0;
  int xErrorCount_ = 0;
  int lastXError_ = 0;
  bool connectionLost_ = false;
  // Destroyed by another client.
  bool windowGone_ = false;
  unsigned long wmStateAtom_ = 0;
  unsigned long wmFullScreenAtom_ = 0;
  bool cursorHidden_ = false;
  // The kind last asked for, shown again when the cursor stops being hidden.
  int cursorKind_ = 0;
  int samples_ = 1;
  int modeBeforeFullScreen_ = kModeEmbedded;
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
