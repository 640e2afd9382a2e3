// The operations of Window that an embedding host drives: geometry, the
// invalidate callback and the host's two kinds of events.
#include <cfloat>
#include <cmath>
#include <utility>

#include "core/foundation/thread_check.h"
#include "core/render/engine_keys.h"
#include "core/render/window.h"

namespace tesselo {

namespace {

// NaN fails every comparison, so NaN, zero and negative sides are refused along with sides above
// the limit.
bool IsApplicableSide(float side) {
  return side >= FLT_EPSILON && side <= Window::kLargestFrameSide;
}

unsigned ClickCount(int count) { return count > 0 ? static_cast<unsigned>(count) : 0u; }

}  // namespace

// Tests each bit by itself, so combinations add up and bits outside the five are dropped: 0x120000
// (Shift and Command) gives 2 | 16 = 18.
unsigned ModFlagsFromEmbedMask(unsigned mask) {
  unsigned flags = 0;
  if (mask & kEmbedCapsLock) flags |= kModCapsLock;
  if (mask & kEmbedShift) flags |= kModShift;
  if (mask & kEmbedControl) flags |= kModControl;
  if (mask & kEmbedOption) flags |= kModOption;
  if (mask & kEmbedCommand) flags |= kModCommand;
  return flags;
}

// Records the host's geometry in every mode but applies it only outside standalone mode;
// ApplyEmbedGeometry can replay the record later. A change of origin alone updates frame_ without
// a resize or a redraw, unless a resize was still pending.
void Window::SetGeometry(const TSRect& frame, const TSRect& clip) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  embedFrame_ = frame;
  embedClip_ = clip;
  hasEmbedGeometry_ = true;
  if (windowMode_ == kModeStandalone) return;
  // Compared so that a NaN side, never equal, is not a change each time.
  const auto differs = [](float a, float b) {
    return !(a == b) && !(std::isnan(a) && std::isnan(b));
  };
  if (differs(frame.size.w, frame_.size.w) || differs(frame.size.h, frame_.size.h)) {
    // The flag outlives a call whose size cannot be applied, such as a zero width; the next call
    // with usable sides then resizes even if the size compares equal.
    resizePending_ = true;
  }
  // Stored before the resize, so code that runs during ResizeDrawable already finds the new frame.
  frame_ = frame;
  if (resizePending_ && IsApplicableSide(frame.size.w) && IsApplicableSide(frame.size.h)) {
    WeakPtr<Window> self = GetWeakPtr();
    ResizeDrawable(frame.size);
    // The owner hears of the new size and may close the window.
    if (self) SetNeedsRedraw();
  }
}

// Replays the last geometry recorded by SetGeometry. The local copies keep its arguments from
// being references to the very members it assigns, which could also change if the resize leads to
// another SetGeometry call.
void Window::ApplyEmbedGeometry() {
  if (!hasEmbedGeometry_) return;
  const TSRect frame = embedFrame_;
  const TSRect clip = embedClip_;
  SetGeometry(frame, clip);
}

void Window::ResizeDrawable(const TSSize& pixels) { SetViewportSize(pixels); }

// Swaps rather than assigns, so the caller's variable receives the previous callback and a second
// call can put it back. A null pointer changes nothing.
void Window::SetInvalidateCallback(InvalidateCallback* callback) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (callback == nullptr) return;
  std::swap(invalidate_, *callback);
}

// The key event goes out first, then, for key downs of text characters, a text event. The key
// carries the mapped code or, when MapKeyCode gives 0, the character itself; the text carries the
// unmapped character.
void Window::DispatchKeyEvent(uint16_t character, uint32_t key_code, bool down, bool repeat,
                              unsigned flags, uint16_t native_modifiers) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  NativeEventRecord native;
  native.what = down ? 3 : 4;
  native.message = NativeKeyMessage(key_code, character);
  native.modifiers = native_modifiers;
  const uint16_t code = MapKeyCode(character, flags);
  DispatchKey(code != 0 ? code : character, down, repeat, flags, native);
  if (down && IsTextCharacter(character, flags)) DispatchTextInput(character, native);
}

// Returns true when the event counts as handled, even where nothing is dispatched for it, and
// false outside embedded mode or for types without a case, such as kFocusChanged.
bool Window::HandleCocoaEvent(const EmbedCocoaEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (windowMode_ != kModeEmbedded) return false;
  const unsigned flags = ModFlagsFromEmbedMask(event.modifierFlags);
  const TSPoint point =
      PixelToCamera(TSPoint{static_cast<float>(event.pluginX), static_cast<float>(event.pluginY)});
  NativeEventRecord native;
  native.modifiers = NativeModifiers(flags);
  switch (event.type) {
    case EmbedCocoaEvent::kMouseDown:
    case EmbedCocoaEvent::kMouseUp: {
      const bool down = event.type == EmbedCocoaEvent::kMouseDown;
      // Other buttons are consumed without a dispatch; HandleEventAtPoint instead reports them as
      // not handled.
      if (event.buttonNumber < 0 || event.buttonNumber > 2) return true;
      native.what = down ? 1 : 2;
      if (event.buttonNumber == 1) native.modifiers |= kNativeRightButton;
      DispatchMouseButton(event.buttonNumber, down, ClickCount(event.clickCount), point, flags,
                          native);
      return true;
    }
    case EmbedCocoaEvent::kMouseMoved:
    case EmbedCocoaEvent::kMouseDragged:
      DispatchMouseMove(point, flags, native);
      return true;
    case EmbedCocoaEvent::kKeyDown:
    case EmbedCocoaEvent::kKeyUp:
      // characters[0] needs at least one unit; of a longer string only the first UTF-16 unit is
      // dispatched.
      if (event.characters.empty()) return true;
      DispatchKeyEvent(event.characters[0], event.keyCode, event.type == EmbedCocoaEvent::kKeyDown,
                       event.isARepeat, flags, native.modifiers);
      return true;
    case EmbedCocoaEvent::kScrollWheel: {
      TSPoint delta{static_cast<float>(event.deltaX), static_cast<float>(event.deltaY)};
      WeakPtr<Window> self = GetWeakPtr();
      DispatchScroll(delta, flags, native);
      // The hover follows the point scrolled at.
      if (self) DispatchMouseMove(point, flags, native);
      return true;
    }
    default:
      return false;
  }
}

// Differs from HandleCocoaEvent in that the caller supplies the pixel point, no window mode is
// required and the native record's modifiers stay 0 except for the right-button bit.
bool Window::HandleEventAtPoint(const EmbedNSEvent& event, const TSPoint& point) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSPoint location = PixelToCamera(point);
  const unsigned flags = ModFlagsFromEmbedMask(event.modifierFlags);
  const unsigned clicks = ClickCount(event.clickCount);
  NativeEventRecord native;
  switch (event.type) {
    case EmbedNSEvent::kLeftMouseDown: {
      WeakPtr<Window> self = GetWeakPtr();
      ActivateFullScreenWindow();
      // Activation may end the window's life. The press still counts as handled, but no member may
      // be touched then.
      if (!self) return true;
      native.what = 1;
      DispatchMouseButton(0, true, clicks, location, flags, native);
      return true;
    }
    case EmbedNSEvent::kLeftMouseUp:
      native.what = 2;
      DispatchMouseButton(0, false, clicks, location, flags, native);
      return true;
    case EmbedNSEvent::kRightMouseDown:
    case EmbedNSEvent::kRightMouseUp: {
      const bool down = event.type == EmbedNSEvent::kRightMouseDown;
      native.what = down ? 1 : 2;
      native.modifiers = kNativeRightButton;
      DispatchMouseButton(1, down, clicks, location, flags, native);
      return true;
    }
    case EmbedNSEvent::kOtherMouseDown:
    case EmbedNSEvent::kOtherMouseUp:
      if (event.buttonNumber != 2) return false;
      DispatchMouseButton(2, event.type == EmbedNSEvent::kOtherMouseDown, clicks, location, flags,
                          native);
      return true;
    case EmbedNSEvent::kMouseMoved:
    case EmbedNSEvent::kLeftMouseDragged:
    case EmbedNSEvent::kRightMouseDragged:
    case EmbedNSEvent::kOtherMouseDragged:
      DispatchMouseMove(location, flags, native);
      return true;
    case EmbedNSEvent::kScrollWheel: {
      TSPoint delta{static_cast<float>(event.deltaX), static_cast<float>(event.deltaY)};
      DispatchScroll(delta, flags, native);
      return true;
    }
    case EmbedNSEvent::kKeyDown:
    case EmbedNSEvent::kKeyUp:
      if (event.characters.empty()) return true;
      DispatchKeyEvent(event.characters[0], event.keyCode, event.type == EmbedNSEvent::kKeyDown,
                       event.isARepeat, flags, 0);
      return true;
    default:
      return false;
  }
}

}  // namespace tesselo
