/*
 * Creates, copies and packs 32-bit pixel buffers. A process-wide setting is read when a buffer is
 * created, so changing it later leaves existing buffers as they are. Copying steps by each
 * buffer's own stride, so padded and unpadded buffers can be mixed.
 */
#include "core/render/bitmap_buffer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace tesselo {
namespace {

std::atomic<int> g_power_of_two{0};

uint32_t PackChannel(float value) {
  // 0.5 gives 127.5 and so 127. The range checks must precede the cast, which is undefined for
  // values uint32_t cannot hold.
  const float scaled = std::trunc(value * 255.0f);
  if (!(scaled > 0.0f)) return 0;  // Also NaN.
  if (scaled >= 255.0f) return 255;
  return static_cast<uint32_t>(scaled);
}

}  // namespace

uint32_t NextPowerOfTwo(uint32_t v) {
  // Subtracting first keeps exact powers: 8 becomes 7 and returns 8, while 5 goes through 4 and 7
  // to 8.
  --v;
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return v + 1;
}

BitmapPower2Buffer::BitmapPower2Buffer(uint32_t width, uint32_t height)
    : BitmapBufferBase<int>(width, height, NextPowerOfTwo(width), NextPowerOfTwo(height)) {}

int GetBitmapPowerOfTwo() { return g_power_of_two.load(std::memory_order_relaxed); }

void SetBitmapPowerOfTwo(int value) { g_power_of_two.store(value, std::memory_order_relaxed); }

BitmapBufferPtr CreateBitmapBuffer(uint32_t width, uint32_t height) {
  BitmapBufferPtr buffer;
  if (GetBitmapPowerOfTwo() == 1) {
    // Past 2^31 the rounding would wrap to 0.
    if (width > (1u << 31) || height > (1u << 31)) return nullptr;
    buffer = std::make_shared<BitmapPower2Buffer>(width, height);
  } else {
    buffer = std::make_shared<BitmapBufferBase<int>>(width, height);
  }
  // An empty image passes with null pixels; a failed pixel allocation does not.
  if (!buffer->is_allocated()) return nullptr;
  return buffer;
}

void CopyPixels(BitmapBufferBase<int>* destination, const BitmapBufferBase<int>& source) {
  if (!destination->pixels() || !source.pixels()) return;
  const uint32_t width = destination->width();
  const uint32_t height = destination->height();
  // The block copy reads destination height rows, so a shorter source must take the row loop.
  if (width == source.width() && destination->allocated_width() == width &&
      source.allocated_width() == width && height <= source.height()) {
    std::memcpy(destination->pixels(), source.pixels(),
                static_cast<size_t>(width) * height * sizeof(int));
    return;
  }
  const uint32_t columns = std::min(width, source.width());
  const uint32_t rows = std::min(height, source.height());
  for (uint32_t y = 0; y < rows; ++y) {
    std::memcpy(destination->row(y), source.row(y), static_cast<size_t>(columns) * sizeof(int));
  }
}

uint32_t PackColor(float red, float green, float blue, float alpha) {
  return (PackChannel(alpha) << 24) | (PackChannel(red) << 16) | (PackChannel(green) << 8) |
         PackChannel(blue);
}

}  // namespace tesselo
