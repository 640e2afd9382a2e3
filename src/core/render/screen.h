// One display, as the platform describes it. Implemented by the platform
// layer; held by shared pointer.
#ifndef VISTRAMA_CORE_RENDER_SCREEN_H_
#define VISTRAMA_CORE_RENDER_SCREEN_H_

#include <memory>

#include "core/render/geometry.h"

namespace tesselo {

class Screen {
 public:
  virtual ~Screen() = default;

  // The display's bounds in pixels, in the global display space.
  virtual TSRect GetBounds() const = 0;
  // Samples per pixel times bits per sample.
  virtual int GetBitsPerPixel() const = 0;

  // The main display. Main thread. Defined by the platform layer.
  static std::shared_ptr<Screen> GetMain();
  // The display under the mouse pointer, the main display when none contains
  // it. Main thread. Defined by the platform layer.
  static std::shared_ptr<Screen> GetUnderMouse();
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_SCREEN_H_
