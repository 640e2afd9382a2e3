// Input dispatch of Window: which layer is under the mouse (hit), which one
// took a press and gets the drags and the release (active), which one has
// keyboard focus, bubbling to parents, and listeners told afterwards.
//
// Invariants:
// - While a layer is active, further presses are dropped and every move is a
//   drag of the active layer; the release of the button that made it active
//   ends it.
// - Listeners hear of events by their target layer after the layers had them;
//   a release is never heard (active is cleared before the notice).
// - A handler may delete or detach its own layer or an ancestor (a button
//   closing its own panel). After every handler the window touches that layer
//   again only when it is still in this window; a walk up the parents ends
//   where the layer left.
// - The input hook sees mouse input first; what it takes reaches no layer,
//   but a release it takes still ends the press of the active layer (the
//   press that started a capture went to the layers).
// - A handler (or a listener, or the owner) may delete the window itself (a
//   close button, a key that ends the wall). Every dispatch holds a weak
//   handle of the window and, after each call out, returns at once when the
//   window is gone, touching none of its state.
#include <memory>

#include "core/render/focus_behavior.h"
#include "core/render/layer.h"
#include "core/render/window.h"

namespace tesselo {

namespace {

TSPoint Sub(const TSPoint& a, const TSPoint& b) { return TSPoint{a.x - b.x, a.y - b.y}; }
TSPoint Add(const TSPoint& a, const TSPoint& b) { return TSPoint{a.x + b.x, a.y + b.y}; }

// Watches a layer of the window while one of its handlers runs; Stays() then
// says whether the window still lives and the layer is still in it (hence
// still alive). The window's state is unlinked only while the window lives,
// so the record the state points at is not on the stack: a handler that
// deletes the window leaves no pointer to a gone frame behind, even for the
// compiler's checks.
class ScopedLayerWatch {
 public:
  ScopedLayerWatch(Window& window, Layer* layer)
      : window_(window.GetWeakPtr()),
        watch_(std::make_unique<WindowState::LayerWatch>(
            WindowState::LayerWatch{layer, window.GetState().watches})) {
    window.GetState().watches = watch_.get();
  }
  ~ScopedLayerWatch() {
    if (Window* window = window_.get()) window->GetState().watches = watch_->outer;
  }
  ScopedLayerWatch(const ScopedLayerWatch&) = delete;
  ScopedLayerWatch& operator=(const ScopedLayerWatch&) = delete;

  bool Stays() const { return window_ && watch_->layer != nullptr; }

 private:
  WeakPtr<Window> window_;
  std::unique_ptr<WindowState::LayerWatch> watch_;
};

// Calls handle(layer) on start and then its parents until one returns true;
// returns that layer, or null when none did, when a handler took its layer
// out of the window (its parents may be gone with it) or deleted the window.
template <typename Handle>
Layer* Bubble(Window& window, Layer* start, Handle handle) {
  for (Layer* l = start; l != nullptr; l = l->GetParent()) {
    ScopedLayerWatch watch(window, l);
    const bool handled = handle(l);
    if (!watch.Stays()) return nullptr;
    if (handled) return l;
  }
  return nullptr;
}

}  // namespace

Layer* Window::FindMouseTarget() {
  return root_ != nullptr ? root_->HitTest(state_.mouseLoc, hitTestMatrix_) : nullptr;
}

void Window::RecomputeHitLayer() { SetHitLayer(FindMouseTarget()); }

void Window::SetHitLayer(Layer* layer) {
  if (layer == state_.hit) return;
  const WeakPtr<Window> alive = GetWeakPtr();
  Layer* old = state_.hit;
  // Set first, so that a handler below that takes the new layer out of the
  // window also clears the link.
  state_.hit = layer;
  if (old != nullptr) {
    ScopedLayerWatch watch(*this, old);
    old->OnMouseLeave();
    if (!alive) return;
    if (!watch.Stays()) old = nullptr;
  }
  if (layer != nullptr) {
    if (state_.hit == layer) {
      ScopedLayerWatch watch(*this, layer);
      layer->OnMouseEnter();
      if (!alive) return;
    }
    // Gone (by the leave handler or its own): hovered by nothing until the
    // next move finds what is under the mouse now.
    if (state_.hit != layer) layer = nullptr;
  }
  if (owner_ != nullptr) owner_->OnHoverChanged(old, layer, state_.time);
}

void Window::NotifyKeyboardFocusLost() {
  if (inputHook_ != nullptr) inputHook_->OnWindowFocusLost(this);
}

void Window::DispatchMouseButton(int button, bool down, unsigned clickCount,
                                 const TSPoint& location, unsigned mod_flags,
                                 const NativeEventRecord& native) {
  WindowEvent event;
  event.type = WindowEvent::kMouseButton;
  event.button = button;
  event.down = down;
  event.clickCount = clickCount;
  event.location = location;
  event.modFlags = mod_flags;
  event.nativeEvent = native;
  if (inputHook_ != nullptr) {
    const WeakPtr<Window> alive = GetWeakPtr();
    const bool taken = inputHook_->OnMouseInput(this, event);
    if (!alive) return;
    if (taken) {
      if (button >= 0 && button < 3) state_.mouseButton[button] = down;
      if (!down && state_.active != nullptr && button == state_.activeMouseButton)
        state_.active = nullptr;
      return;
    }
  }
  if (button >= 0 && button < 3) state_.mouseButton[button] = down;
  state_.mouseDelta = Add(state_.mouseDelta, Sub(location, state_.mouseLoc));
  state_.mouseLoc = location;
  if (root_ == nullptr) return;
  const WeakPtr<Window> alive = GetWeakPtr();

  if (down) {
    // Another button is held on the active layer: this press goes nowhere.
    if (state_.active != nullptr) return;
    state_.clickLoc = location;
    RecomputeHitLayer();
    if (!alive) return;
    // Only a layer still in the window after its handler becomes active.
    Layer* taker = Bubble(*this, state_.hit, [&](Layer* l) { return l->OnMouseDown(event); });
    if (!alive) return;
    if (taker != nullptr) {
      state_.active = taker;
      state_.activeMouseButton = button;
      if (!taker->GetTooltip().empty() && owner_ != nullptr) {
        owner_->ForgetTooltipLayer(taker);
        if (!alive) return;
      }
    }
  } else if (state_.active != nullptr && button == state_.activeMouseButton) {
    event.dragDelta = Sub(state_.mouseLoc, state_.clickLoc);
    Layer* active = state_.active;
    state_.active = nullptr;
    active->OnMouseUp(event);
    if (!alive) return;
  }
  state_.lastEvent = event;
  NotifyListeners(state_.active, event);
}

void Window::DispatchMouseMove(const TSPoint& location, unsigned mod_flags,
                               const NativeEventRecord& native) {
  if (inputHook_ != nullptr) {
    WindowEvent hooked;
    hooked.type = WindowEvent::kMouseMove;
    hooked.location = location;
    hooked.modFlags = mod_flags;
    hooked.nativeEvent = native;
    for (int i = 0; i < 3; ++i) {
      if (state_.mouseButton[i]) {
        hooked.button = i;
        hooked.down = true;
        break;
      }
    }
    const WeakPtr<Window> alive = GetWeakPtr();
    const bool taken = inputHook_->OnMouseInput(this, hooked);
    if (!alive || taken) return;
  }
  state_.mouseDelta = Add(state_.mouseDelta, Sub(location, state_.mouseLoc));
  state_.mouseLoc = location;
  if (root_ == nullptr) return;
  const WeakPtr<Window> alive = GetWeakPtr();
  RecomputeHitLayer();
  if (!alive) return;

  WindowEvent event;
  event.type = WindowEvent::kMouseMove;
  event.location = location;
  event.modFlags = mod_flags;
  event.nativeEvent = native;
  if (state_.active != nullptr) {
    event.dragDelta = Sub(state_.mouseLoc, state_.clickLoc);
    Layer* active = state_.active;
    ScopedLayerWatch watch(*this, active);
    active->OnMouseDrag(event);
    if (!alive) return;
    state_.lastEvent = event;
    if (watch.Stays()) NotifyListeners(active, event);
  } else if (state_.hit != nullptr) {
    state_.hit->OnMouseMove(event);
  }
}

void Window::DispatchScroll(TSPoint& delta, unsigned mod_flags, const NativeEventRecord& native) {
  if (invertScroll_) {
    delta.x = -delta.x;
    delta.y = -delta.y;
  }
  if (inputHook_ != nullptr) {
    WindowEvent hooked;
    hooked.type = WindowEvent::kScrollWheel;
    hooked.delta = delta;
    hooked.location = state_.mouseLoc;
    hooked.modFlags = mod_flags;
    hooked.nativeEvent = native;
    const WeakPtr<Window> alive = GetWeakPtr();
    const bool taken = inputHook_->OnMouseInput(this, hooked);
    if (!alive || taken) return;
  }
  state_.scrollDelta = Add(state_.scrollDelta, delta);
  if (root_ == nullptr) return;

  WindowEvent event;
  event.type = WindowEvent::kScrollWheel;
  event.delta = delta;
  event.modFlags = mod_flags;
  event.nativeEvent = native;
  const WeakPtr<Window> alive = GetWeakPtr();
  Layer* handler =
      Bubble(*this, FindMouseTarget(), [&](Layer* l) { return l->OnScrollWheel(event); });
  if (!alive) return;
  state_.lastEvent = event;
  NotifyListeners(handler, event);
}

void Window::DispatchKey(uint16_t character, bool down, bool repeat, unsigned mod_flags,
                         const NativeEventRecord& native) {
  if (root_ == nullptr) return;
  WindowEvent event;
  event.type = WindowEvent::kKey;
  event.character = character;
  event.down = down;
  event.repeat = repeat;
  event.modFlags = mod_flags;
  event.nativeEvent = native;
  Layer* target = state_.focus != nullptr ? state_.focus : defaultKeyLayer_;
  const WeakPtr<Window> alive = GetWeakPtr();
  Layer* handler = Bubble(*this, target,
                          [&](Layer* l) { return down ? l->OnKeyDown(event) : l->OnKeyUp(event); });
  if (!alive) return;
  state_.lastEvent = event;
  NotifyListeners(handler, event);
}

void Window::DispatchTextInput(uint16_t character, const NativeEventRecord& native) {
  if (root_ == nullptr) return;
  WindowEvent event;
  event.type = WindowEvent::kTextInput;
  event.character = character;
  event.nativeEvent = native;
  Layer* target = state_.focus != nullptr ? state_.focus : defaultKeyLayer_;
  if (target != nullptr) {
    const WeakPtr<Window> alive = GetWeakPtr();
    ScopedLayerWatch watch(*this, target);
    target->OnTextInput(event);
    if (!alive) return;
    if (!watch.Stays()) target = nullptr;
  }
  state_.lastEvent = event;
  NotifyListeners(target, event);
}

void Window::NotifyListeners(Layer* target, const WindowEvent& event) {
  if (target == nullptr) return;
  // A listener may take the target out of the window, or delete the window;
  // the rest then hear nothing.
  ScopedLayerWatch watch(*this, target);
  // By index, reading the list afresh: a listener may add or remove entries.
  for (size_t i = 0; watch.Stays() && i < eventListeners_.size(); ++i) {
    const EventListenerInfo info = eventListeners_[i];
    if (info.layer == target || (info.includeDescendants && target->HasAncestor(info.layer))) {
      info.listener->OnWindowEvent(event);
    }
  }
}

Window::EventListenerInfo& Window::AddEventListener(WindowEventListener* listener, Layer* layer,
                                                    bool include_descendants) {
  for (EventListenerInfo& info : eventListeners_) {
    if (info.listener == listener) return info;
  }
  eventListeners_.push_back(EventListenerInfo{listener, layer, include_descendants});
  return eventListeners_.back();
}

void Window::RemoveEventListener(WindowEventListener* listener) {
  for (auto it = eventListeners_.begin(); it != eventListeners_.end(); ++it) {
    if (it->listener == listener) {
      eventListeners_.erase(it);
      return;
    }
  }
}

bool Window::SetFocus(Layer* layer) {
  FocusMgr* manager = owner_ != nullptr ? owner_->GetFocusMgr() : nullptr;
  return manager != nullptr && manager->SetFocus(layer);
}

void Window::SetFocusLayer(Layer* layer) {
  if (layer == state_.focus) return;
  if (layer != nullptr) {
    FocusBehavior* behavior = layer->GetFocusBehavior();
    if (behavior == nullptr || !behavior->CanTakeFocus(false)) return;
  }
  const WeakPtr<Window> alive = GetWeakPtr();
  if (state_.focus != nullptr && !state_.focus->ResignFocus()) return;
  if (!alive) return;
  state_.focus = nullptr;
  if (layer == nullptr) return;
  ScopedLayerWatch watch(*this, layer);
  if (layer->AcceptFocus() && watch.Stays()) state_.focus = layer;
}

void Window::ResetInputState() {
  state_.active = nullptr;
  FocusMgr* manager = owner_ != nullptr ? owner_->GetFocusMgr() : nullptr;
  const WeakPtr<Window> alive = GetWeakPtr();
  if (manager != nullptr) manager->SetFocus(nullptr);
  if (!alive) return;
  for (int i = 0; i < 3; ++i) {
    state_.mouseButton[i] = false;
    state_.mouseButtonLast[i] = false;
  }
  state_.mouseLoc = TSPoint{};
  state_.clickLoc = TSPoint{};
  state_.mouseDelta = TSPoint{};
  state_.scrollDelta = TSPoint{};
  SetHitLayer(nullptr);
}

void Window::ResetInputAndClock() {
  ResetInputState();
  state_.time = Now();
  SetNeedsRedraw();
}

}  // namespace tesselo
