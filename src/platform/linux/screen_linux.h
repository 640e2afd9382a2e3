// Screens on Linux: XRandR monitors when an X display is reachable, otherwise
// one fixed 1280x800 screen of 24 bits. Hosts and tests that want other
// screens install a FixedScreens instead.
#ifndef VISTRAMA_PLATFORM_LINUX_SCREEN_LINUX_H_
#define VISTRAMA_PLATFORM_LINUX_SCREEN_LINUX_H_

#include <cstddef>
#include <memory>
#include <vector>

#include "core/render/screen.h"

namespace tesselo {

// Asks the X server at each call (through a connection of its own), so any
// thread.
class ScreensLinux : public Screens {
 public:
  // The screen used when no X display is reachable.
  static FixedScreen Headless();

  // The active screens, main first, and the index of the one under the
  // pointer: the X server's, else Headless().
  static void QueryScreens(std::vector<FixedScreen>* screens, size_t* under_mouse);

  std::shared_ptr<Screen> GetMain() override;
  std::shared_ptr<Screen> GetUnderMouse() override;
  int GetCount() override;
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_SCREEN_LINUX_H_
