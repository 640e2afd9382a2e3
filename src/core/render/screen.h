// The displays, as the platform describes them: a service the platform layer
// implements and installs at start-up (InstalledService). Screens are held by
// shared pointer.
#ifndef VISTRAMA_CORE_RENDER_SCREEN_H_
#define VISTRAMA_CORE_RENDER_SCREEN_H_

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "core/foundation/installed_service.h"
#include "core/render/geometry.h"

namespace tesselo {

// One display.
class Screen {
 public:
  virtual ~Screen() = default;

  // The display's bounds in pixels, in the global display space.
  virtual TSRect GetBounds() const = 0;
  // Samples per pixel times bits per sample.
  virtual int GetBitsPerPixel() const = 0;
};

// A display of fixed bounds and depth.
class FixedScreen : public Screen {
 public:
  FixedScreen(const TSRect& bounds, int bits_per_pixel)
      : bounds_(bounds), bitsPerPixel_(bits_per_pixel) {}

  TSRect GetBounds() const override { return bounds_; }
  int GetBitsPerPixel() const override { return bitsPerPixel_; }

 private:
  TSRect bounds_;
  int bitsPerPixel_;
};

// Any thread: the decode worker sizes images by the main display.
class Screens : public InstalledService<Screens> {
 public:
  virtual ~Screens() = default;

  // The main display; null when there is none.
  virtual std::shared_ptr<Screen> GetMain() = 0;
  // The display under the mouse pointer, the main display when none contains
  // it; null when there is none.
  virtual std::shared_ptr<Screen> GetUnderMouse() = 0;
  // The number of active displays; 0 when it cannot be had.
  virtual int GetCount() = 0;

  // Used while none is installed: no display at all.
  static Screens* Fallback();
};

// Screens from a list the owner fixes: for hosts without a display, and for
// tests. screens[0] is the main display and screens[under_mouse] (clamped to
// the list) the one under the pointer; an empty list is no active display.
class FixedScreens : public Screens {
 public:
  explicit FixedScreens(std::vector<FixedScreen> screens = {}, size_t under_mouse = 0);

  // Replaces the list. Any thread.
  void Set(std::vector<FixedScreen> screens, size_t under_mouse);

  std::shared_ptr<Screen> GetMain() override;
  std::shared_ptr<Screen> GetUnderMouse() override;
  int GetCount() override;

 private:
  std::mutex mutex_;
  std::vector<FixedScreen> screens_;  // Guarded by mutex_.
  size_t underMouse_ = 0;             // Guarded by mutex_; within the list.
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_SCREEN_H_
