#include "core/ui/interactive_mode_mgr.h"

#include "core/render/window.h"
#include "core/render/window_event.h"

namespace tesselo {

bool IsNavigationKey(char16 key) {
  return key == kKeyEscape || key == kKeyTab || (key >= kKeyUp && key <= kKeyRight);
}

void InteractiveModeMgr::SetInteractive(bool on) {
  if (on == interactive_) return;
  interactive_ = on;
  changed.emit(on);
}

void InteractiveModeMgr::CheckIdle() {
  if (interactive_ || idleSince_ == 0.0) return;
  if (Window::GetFrameTime() - idleSince_ < kIdleSeconds) return;
  idleSince_ = 0.0;
  SetInteractive(true);
}

bool InteractiveModeMgr::HandleKey(const WindowEvent& event) {
  const char16 key = event.character;
  if (!interactive_) {
    if (!IsNavigationKey(key)) SetInteractive(true);
    return false;
  }
  if (key == kKeyEscape) SetInteractive(false);
  return true;
}

}  // namespace tesselo
