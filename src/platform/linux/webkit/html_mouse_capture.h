// The mouse capture of an HTML cell: while it runs, the mouse input of the
// cell's engine window that falls on the cell goes to the cell's page window
// instead of the layers, at the matching page pixel, and the page holds
// GTK's keyboard focus. The first mouse input outside the cell, or the
// engine window losing the keyboard focus, ends it through a posted task;
// that input goes on to the layers unchanged. One capture per process.
#ifndef VISTRAMA_PLATFORM_LINUX_WEBKIT_HTML_MOUSE_CAPTURE_H_
#define VISTRAMA_PLATFORM_LINUX_WEBKIT_HTML_MOUSE_CAPTURE_H_

#include <cstdint>

#include "core/foundation/weak_ptr.h"
#include "core/render/geometry.h"
#include "core/render/window.h"

namespace tesselo {

class HTMLMediaCellWebKit;
class Layer;
class WebKitWindow;

// Main thread only: the hook runs in the engine window's own dispatch and
// never waits.
class HtmlMouseCapture final : public WindowInputHook {
 public:
  // Made on first use and kept for the process.
  static HtmlMouseCapture* Get();

  // Nothing while capturing. Otherwise, when the target is in an engine
  // window: the engine window's keyboard-focus layer is remembered and the
  // focus moves to the target (its keys are the page's), the page takes
  // GTK's focus and the hook is set; true. False, with nothing changed, when
  // the target is in no window, has no page or cannot take the focus. Neither is owned; the
  // target stops the capture before it goes.
  bool Start(HTMLMediaCellWebKit* target, WebKitWindow* page);
  // Nothing when not capturing. Otherwise the hook goes, the page loses the
  // focus and the remembered layer, when still in that window, gets the
  // engine's focus back (none when it left).
  void Stop();
  bool IsCapturing() const { return capturing_; }
  HTMLMediaCellWebKit* target() const { return target_; }

  // The page pixel (origin top-left) of a point of the target's window
  // (camera units), when it falls within the target's bounds (left <= x <
  // left + width, top <= y < top + height).
  bool MapToPage(const TSPoint& window_point, TSPoint* page_point) const;
  // Hands a mouse event of the target's window to the page at its point;
  // false (nothing sent) when the point is outside the target.
  bool Deliver(const WindowEvent& event);

  // WindowInputHook.
  bool OnMouseInput(Window* window, const WindowEvent& event) override;
  void OnWindowFocusLost(Window* window) override;

  // Stops posted so far (tests).
  int posted_stops() const { return postedStops_; }

 private:
  HtmlMouseCapture() = default;
  ~HtmlMouseCapture() = default;
  void PostStop();

  bool capturing_ = false;
  HTMLMediaCellWebKit* target_ = nullptr;
  WebKitWindow* page_ = nullptr;
  WeakPtr<Window> window_;
  // Compared by address only: it may be gone by the stop.
  Layer* previousFocus_ = nullptr;
  bool stopPosted_ = false;
  // Counts the starts.
  uint64_t generation_ = 0;
  int postedStops_ = 0;
  WeakPtrFactory<HtmlMouseCapture> weakFactory_{this};
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_WEBKIT_HTML_MOUSE_CAPTURE_H_
