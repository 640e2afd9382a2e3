// States: idle (no target, no hook) and capturing (target, page and engine
// window set; the hook is the window's; the page has the focus). The record
// is written on the main thread only: the hook, which runs there too, never
// stops the capture itself but posts the stop, at most one at a time.
#include "platform/linux/webkit/html_mouse_capture.h"

#include "core/foundation/post_reply.h"
#include "core/foundation/thread_check.h"
#include "core/render/layer.h"
#include "platform/linux/webkit/html_media_cell_webkit.h"
#include "platform/linux/webkit/webkit_window.h"

namespace tesselo {

namespace {

// Whether `wanted` is `layer` or below it, found without touching `wanted`
// (it may be gone).
bool HoldsLayer(Layer* layer, const Layer* wanted) {
  if (layer == nullptr) return false;
  if (layer == wanted) return true;
  for (Layer* child : layer->GetChildren()) {
    if (HoldsLayer(child, wanted)) return true;
  }
  return false;
}

// Through the window owner's focus manager when there is one (it keeps its
// containers in step), else directly.
void MoveKeyboardFocus(Window* window, Layer* layer) {
  const WeakPtr<Window> alive = window->GetWeakPtr();
  if (window->GetState().focus == layer) return;
  window->SetFocus(layer);
  if (alive && window->GetState().focus != layer) window->SetFocusLayer(layer);
}

}  // namespace

HtmlMouseCapture* HtmlMouseCapture::Get() {
  static HtmlMouseCapture* const capture = new HtmlMouseCapture();
  return capture;
}

bool HtmlMouseCapture::Start(HTMLMediaCellWebKit* target, WebKitWindow* page) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (capturing_) return false;
  if (target == nullptr || page == nullptr) return false;
  Window* window = target->GetWindow();
  if (window == nullptr) return false;
  // The engine's keys go to the cell while the page has the focus; a focus
  // that will not move leaves everything as it was.
  Layer* previous = window->GetState().focus;
  const WeakPtr<Window> alive = window->GetWeakPtr();
  if (previous != target) {
    MoveKeyboardFocus(window, target);
    if (!alive || window->GetState().focus != target) return false;
  }
  capturing_ = true;
  ++generation_;
  target_ = target;
  page_ = page;
  window_ = alive;
  previousFocus_ = previous;
  stopPosted_ = false;
  window->SetInputHook(this);
  page_->SetFocused(true);
  return true;
}

void HtmlMouseCapture::Stop() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!capturing_) return;
  capturing_ = false;
  WebKitWindow* page = page_;
  Layer* previous = previousFocus_;
  target_ = nullptr;
  page_ = nullptr;
  previousFocus_ = nullptr;
  Window* window = window_.get();
  window_ = WeakPtr<Window>();
  if (page != nullptr) page->SetFocused(false);
  if (window == nullptr) return;
  if (window->GetInputHook() == this) window->SetInputHook(nullptr);
  // A remembered layer that left the window (or died) is not given the
  // focus; the cell then gives it up.
  if (previous != nullptr && !HoldsLayer(window->GetRootLayer(), previous)) previous = nullptr;
  MoveKeyboardFocus(window, previous);
}

bool HtmlMouseCapture::MapToPage(const TSPoint& window_point, TSPoint* page_point) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!capturing_ || target_ == nullptr || page_ == nullptr || target_->GetWindow() == nullptr)
    return false;
  const TSRect bounds = target_->GetBounds();
  if (!(bounds.size.w > 0.0f) || !(bounds.size.h > 0.0f)) return false;
  const TSPoint local = target_->WindowToLocal(window_point);
  const float left = bounds.origin.x;
  const float top = bounds.origin.y;
  if (!(local.x >= left && local.x < left + bounds.size.w && local.y >= top &&
        local.y < top + bounds.size.h))
    return false;
  page_point->x =
      static_cast<float>(static_cast<double>(local.x - left) * page_->width() / bounds.size.w);
  page_point->y =
      static_cast<float>(static_cast<double>(local.y - top) * page_->height() / bounds.size.h);
  return true;
}

bool HtmlMouseCapture::Deliver(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  TSPoint point;
  if (!MapToPage(event.location, &point)) return false;
  switch (event.type) {
    case WindowEvent::kMouseButton:
      page_->SendButton(event.button, event.down, point.x, point.y, event.clickCount);
      return true;
    case WindowEvent::kMouseMove:
      page_->SendMotion(point.x, point.y, event.down ? event.button : -1);
      return true;
    case WindowEvent::kScrollWheel:
      page_->SendScroll(point.x, point.y, event.delta.x, event.delta.y);
      return true;
    default:
      return false;
  }
}

bool HtmlMouseCapture::OnMouseInput(Window* window, const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!capturing_ || window != window_.get()) return false;
  if (Deliver(event)) return true;
  PostStop();
  return false;
}

void HtmlMouseCapture::OnWindowFocusLost(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (capturing_ && window == window_.get()) PostStop();
}

void HtmlMouseCapture::PostStop() {
  if (stopPosted_) return;
  stopPosted_ = true;
  ++postedStops_;
  // A stop meant for one capture never ends a later one.
  PostToMain(weakFactory_.GetWeakPtr(), [generation = generation_](HtmlMouseCapture& capture) {
    if (capture.generation_ != generation) return;
    capture.stopPosted_ = false;
    capture.Stop();
  });
}

}  // namespace tesselo
