// The one interactive mode of a wall window: while it is on, keys belong to
// the selected media and the rest of the screen is dimmed.
#ifndef VISTRAMA_CORE_UI_INTERACTIVE_MODE_MGR_H_
#define VISTRAMA_CORE_UI_INTERACTIVE_MODE_MGR_H_

#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"

namespace tesselo {

struct WindowEvent;

// Escape, Tab and the four arrow keys (kKeyUp to kKeyRight).
bool IsNavigationKey(char16 key);

// Owned by the wall controller for its window's life. Main thread only.
class InteractiveModeMgr {
 public:
  // Seconds of a running idle count after which the mode switches on.
  static constexpr double kIdleSeconds = 15.0;

  static InteractiveModeMgr* Create() { return new InteractiveModeMgr(); }

  // Frame-clock seconds at which the idle count started; 0 stops it.
  void SetIdleSince(double time) { idleSince_ = time; }
  // Emits `changed` only when the mode really changes.
  void SetInteractive(bool on);
  // Once per frame while an interactive layout is current.
  void CheckIdle();
  // Browsing: a key that is not a navigation key switches the mode on and is
  // not consumed. Interactive: Esc switches it off; every key is consumed.
  bool HandleKey(const WindowEvent& event);

  bool IsInteractive() const { return interactive_; }
  double idle_since() const { return idleSince_; }

  // Emitted with the new mode.
  sigslot::signal1<bool> changed;

 private:
  bool interactive_ = false;
  double idleSince_ = 0.0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_INTERACTIVE_MODE_MGR_H_
