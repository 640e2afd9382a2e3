// The page of an HTML media cell: a GtkOffscreenWindow holding a
// WebKitWebView, with hardware acceleration off, so WebKit paints the page
// (rendered in its own web process) into the window's surface, a cairo image
// surface of premultiplied BGRA. The window is shown in GTK's sense only (an
// offscreen window is on no screen) and holds no focus until asked.
#ifndef VISTRAMA_PLATFORM_LINUX_WEBKIT_WEBKIT_WINDOW_H_
#define VISTRAMA_PLATFORM_LINUX_WEBKIT_WEBKIT_WINDOW_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace tesselo {

// Sets the environment GTK and WebKit read at their start (no accessibility
// bus, no DMA-BUF renderer), leaving values the user set. setenv races with
// any thread reading the environment: call it while the process has one
// thread (at the library's load). Later calls change nothing.
void PrepareWebKitEnvironment();

// Starts GTK on the display of $DISPLAY once (preparing the environment
// first, if nothing did); true once started. GLib's main
// context must be merged into the host's loop (GlibMainContextMerge) for
// anything to happen. Main thread.
bool EnsureGtkStarted();

// Main thread only; GLib's callbacks arrive there between the loop's passes.
class WebKitWindow {
 public:
  enum LoadState { kLoadNone, kLoading, kLoaded, kFailed };
  // Told once the load ends, loaded or failed (an HTTP status of 400 or
  // above is a failure: WebKit shows such a page as loaded).
  using LoadCallback = std::function<void(LoadState)>;

  // A window of width x height pixels; null when GTK cannot start.
  static std::unique_ptr<WebKitWindow> Create(int width, int height);
  // Destroys the window and its view (the web process goes with the view).
  ~WebKitWindow();
  WebKitWindow(const WebKitWindow&) = delete;
  WebKitWindow& operator=(const WebKitWindow&) = delete;

  // Loads `url` when it is http or https with a host; false (nothing
  // loaded, the state unchanged) otherwise.
  bool SetUrl(const std::string& url);
  void set_load_callback(LoadCallback callback) { loadCallback_ = std::move(callback); }
  LoadState load_state() const { return loadState_; }

  // Set by each repaint ("damage-event"); answers and clears.
  bool NeedsRedraw();
  // The same without clearing (tests).
  bool needs_redraw() const { return needsRedraw_; }
  // The surface's pixels, rows `*stride` bytes apart, flushed; null while the
  // window has no image surface. The address stands for the backing store:
  // a new one means a new surface.
  const uint8_t* GetPixels(int* width, int* height, int* stride);

  // Input at page pixels (origin top-left), synthesized as GDK events for
  // the view. `button`: 0 primary, 1 secondary, 2 other. `held`: the button
  // held during a move (-1 none).
  void SendButton(int button, bool down, double x, double y, unsigned click_count);
  void SendMotion(double x, double y, int held);
  void SendScroll(double x, double y, double dx, double dy);
  // A key of the engine (its character or EngineKey, ModifierFlag bits) as
  // the matching GDK key; nothing for a key GDK has no symbol for.
  void SendKey(uint16_t character, bool down, unsigned mod_flags);
  // The view takes or gives up GTK's keyboard focus.
  void SetFocused(bool focused);
  bool HasFocus() const;

  int width() const { return width_; }
  int height() const { return height_; }
  // For tests.
  GtkWidget* window_widget() const { return window_; }
  GtkWidget* view_widget() const { return view_; }

 private:
  WebKitWindow(int width, int height);
  struct Signals;
  // Ends a load; the callback may destroy the window.
  void Settle(LoadState state);

  const int width_;
  const int height_;
  GtkWidget* window_ = nullptr;
  GtkWidget* view_ = nullptr;
  bool needsRedraw_ = false;
  LoadState loadState_ = kLoadNone;
  LoadCallback loadCallback_;
  bool focused_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_WEBKIT_WEBKIT_WINDOW_H_
