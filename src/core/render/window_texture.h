#ifndef VISTRAMA_CORE_RENDER_WINDOW_TEXTURE_H_
#define VISTRAMA_CORE_RENDER_WINDOW_TEXTURE_H_

#include "core/render/geometry.h"

namespace tesselo {

// A texture a platform window can draw directly: the hook through which
// images reach the drawing implementation until bitmaps carry their own
// mip-mapped textures. Texture coordinates given with it are in its pixels.
// The creator owns it and deletes it while its window's context is current.
class WindowTexture {
 public:
  virtual ~WindowTexture() = default;
  virtual TSSize GetSize() const = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_WINDOW_TEXTURE_H_
