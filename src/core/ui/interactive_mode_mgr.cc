/*
 * Switches a wall window between browsing and interactive mode, by key or after an idle time.
 * CheckIdle and HandleKey both go through SetInteractive, which stores the mode before it emits,
 * so a slot that asks IsInteractive gets the new value.
 */
#include "core/ui/interactive_mode_mgr.h"

#include "core/foundation/thread_check.h"
#include "core/render/window.h"
#include "core/render/window_event.h"

namespace tesselo {

bool IsNavigationKey(char16 key) {
  return key == kKeyEscape || key == kKeyTab || (key >= kKeyUp && key <= kKeyRight);
}

void InteractiveModeMgr::SetInteractive(bool on) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (on == interactive_) return;
  interactive_ = on;
  changed.emit(on);
}

void InteractiveModeMgr::CheckIdle() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (interactive_ || idleSince_ == 0.0) return;
  if (Window::GetFrameTime() - idleSince_ < kIdleSeconds) return;
  // Stopped before the signal goes out, so a slot may start a new count.
  idleSince_ = 0.0;
  SetInteractive(true);
}

bool InteractiveModeMgr::HandleKey(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const char16 key = event.character;
  if (!interactive_) {
    if (!IsNavigationKey(key)) SetInteractive(true);
    return false;
  }
  if (key == kKeyEscape) SetInteractive(false);
  return true;
}

}  // namespace tesselo
