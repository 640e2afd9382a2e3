// A bitmap buffer of one colour, the input of the mip-level and texture tests.
#ifndef VISTRAMA_TESTS_RENDER_SOLID_BUFFER_H_
#define VISTRAMA_TESTS_RENDER_SOLID_BUFFER_H_

#include <algorithm>
#include <cstdint>
#include <memory>

#include "core/render/bitmap_buffer.h"

namespace tesselo::testing_support {

// width x height pixels, each `pixel` (packed ARGB).
inline BitmapBufferPtr SolidBuffer(uint32_t width, uint32_t height, uint32_t pixel) {
  auto buffer = std::make_shared<BitmapBufferBase<int>>(width, height);
  std::fill(buffer->pixels(), buffer->pixels() + width * height, static_cast<int>(pixel));
  return buffer;
}

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_RENDER_SOLID_BUFFER_H_
