// A plain 32-bit pixel buffer that text is rasterised into.
#ifndef VISTRAMA_CORE_RENDER_PIXEL_BUFFER_H_
#define VISTRAMA_CORE_RENDER_PIXEL_BUFFER_H_

#include <cstdint>
#include <vector>

namespace tesselo {

// Pixels are 0xAARRGGBB words, premultiplied; row r starts at r * pitch.
// pitch (the allocated width) is at least width.
struct PixelBuffer {
  int width = 0;
  int height = 0;
  int pitch = 0;
  std::vector<uint32_t> pixels;

  PixelBuffer() = default;
  // Zeroed; a negative side counts as 0.
  PixelBuffer(int w, int h, int allocated_width = 0)
      : width(w < 0 ? 0 : w),
        height(h < 0 ? 0 : h),
        pitch(allocated_width > width ? allocated_width : width),
        pixels(static_cast<size_t>(pitch) * static_cast<size_t>(height), 0u) {}

  uint32_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * pitch; }
  const uint32_t* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * pitch; }
  uint32_t At(int x, int y) const { return Row(y)[x]; }
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_PIXEL_BUFFER_H_
