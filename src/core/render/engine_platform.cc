/*
 * Builds the do-nothing fallback services on first use and passes the system's sleep notice to the
 * live windows in turn.
 */
#include "core/render/engine_platform.h"

#include "core/foundation/thread_check.h"
#include "core/render/window.h"

namespace tesselo {

EnginePlatform* EnginePlatform::Fallback() {
  static EnginePlatform* const none = new EnginePlatform;
  return none;
}

void EnginePlatform::NotifySystemWillSleep() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Handles: a window leaving full screen may close another.
  for (const WeakPtr<Window>& window : Window::GetLiveWindows()) {
    // Null once an earlier window's step has destroyed this one.
    if (window) window->OnSystemWillSleep();
  }
}

LaunchButton* LaunchButton::Fallback() {
  static LaunchButton* const hidden = new LaunchButton;
  return hidden;
}

}  // namespace tesselo
