// Screens on Linux: XRandR monitors when an X display is reachable, otherwise
// one fixed 1280x800 screen of 24 bits. Tests (and headless hosts) may fix the
// screens to their own list.
#ifndef VISTRAMA_PLATFORM_LINUX_SCREEN_LINUX_H_
#define VISTRAMA_PLATFORM_LINUX_SCREEN_LINUX_H_

#include <cstddef>
#include <vector>

#include "core/render/screen.h"

namespace tesselo {

class ScreenLinux : public Screen {
 public:
  ScreenLinux(const TSRect& bounds, int bits_per_pixel)
      : bounds_(bounds), bits_per_pixel_(bits_per_pixel) {}

  TSRect GetBounds() const override { return bounds_; }
  int GetBitsPerPixel() const override { return bits_per_pixel_; }

  // The screen used when no X display is reachable.
  static ScreenLinux Headless();

  // Replaces the screens the queries answer: screens[0] is the main screen,
  // screens[under_mouse] the one under the pointer (clamped to the list). An
  // empty list counts as no active display. Main thread.
  static void SetFixedScreens(const std::vector<ScreenLinux>& screens, size_t under_mouse);
  // Back to the real screens (X or headless).
  static void ClearFixedScreens();

  // The active screens, main first, and the index of the one under the
  // pointer. False when they cannot be had.
  static bool QueryScreens(std::vector<ScreenLinux>* screens, size_t* under_mouse);

 private:
  TSRect bounds_;
  int bits_per_pixel_;
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_SCREEN_LINUX_H_
