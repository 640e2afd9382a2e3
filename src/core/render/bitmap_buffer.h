// Pixel containers of the image pipeline. Every buffer holds 32-bit pixels
// with alpha in bits 24..31, red 16..23, green 8..15 and blue 0..7, stored
// little-endian (bytes B, G, R, A in memory); decoded and scaled images are
// premultiplied by alpha. Row y starts at pixel y * allocated_width(); pixels
// right of width() and rows below height() are spare room of the allocation.
// Buffers are shared (decoder, bitmap levels, textures, drawers) through
// std::shared_ptr and may be read from any thread once filled.
#ifndef VISTRAMA_CORE_RENDER_BITMAP_BUFFER_H_
#define VISTRAMA_CORE_RENDER_BITMAP_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace tesselo {

template <typename T>
class BitmapBufferBase {
 public:
  // An owning buffer of allocated_width x allocated_height pixels (each at
  // least its side), not cleared. pixels() is null when the allocation is
  // empty or cannot be had.
  BitmapBufferBase(uint32_t width, uint32_t height, uint32_t allocated_width,
                   uint32_t allocated_height)
      : width_(width),
        allocatedWidth_(allocated_width < width ? width : allocated_width),
        height_(height),
        allocatedHeight_(allocated_height < height ? height : allocated_height),
        owns_(true) {
    const size_t count = static_cast<size_t>(allocatedWidth_) * allocatedHeight_;
    if (count > 0) pixels_ = new (std::nothrow) T[count];
  }
  BitmapBufferBase(uint32_t width, uint32_t height)
      : BitmapBufferBase(width, height, width, height) {}

  virtual ~BitmapBufferBase() {
    if (owns_) delete[] pixels_;
  }

  BitmapBufferBase(const BitmapBufferBase&) = delete;
  BitmapBufferBase& operator=(const BitmapBufferBase&) = delete;

  uint32_t width() const { return width_; }
  uint32_t allocated_width() const { return allocatedWidth_; }
  uint32_t height() const { return height_; }
  uint32_t allocated_height() const { return allocatedHeight_; }
  T* pixels() const { return pixels_; }
  bool owns() const { return owns_; }

  // First pixel of row y (y below allocated_height()).
  T* row(uint32_t y) const { return pixels_ + static_cast<size_t>(y) * allocatedWidth_; }

  // The allocation holds every pixel it claims (true for an empty one).
  bool is_allocated() const {
    return pixels_ != nullptr || static_cast<size_t>(allocatedWidth_) * allocatedHeight_ == 0;
  }

 protected:
  // Over `pixels`, freed with delete[] at the end only when `owns`.
  BitmapBufferBase(T* pixels, uint32_t width, uint32_t height, uint32_t allocated_width,
                   uint32_t allocated_height, bool owns = false)
      : width_(width),
        allocatedWidth_(allocated_width),
        height_(height),
        allocatedHeight_(allocated_height),
        pixels_(pixels),
        owns_(owns && pixels != nullptr) {}

 private:
  uint32_t width_ = 0;
  uint32_t allocatedWidth_ = 0;
  uint32_t height_ = 0;
  uint32_t allocatedHeight_ = 0;
  T* pixels_ = nullptr;
  bool owns_ = false;
};

using BitmapBufferPtr = std::shared_ptr<BitmapBufferBase<int>>;

// The next power of two at or above v on 32 bits (a power of two stays; 0
// stays 0; above 2^31 wraps to 0).
uint32_t NextPowerOfTwo(uint32_t v);

// A buffer whose allocation is rounded up to powers of two on both sides
// (a side above 2^31 cannot be rounded and keeps its own length).
class BitmapPower2Buffer : public BitmapBufferBase<int> {
 public:
  BitmapPower2Buffer(uint32_t width, uint32_t height);
};

// A buffer over memory someone else owns and keeps alive for the buffer's
// life (the plug-in bridge's shared frames, which a bitmap copies straight
// from). allocated_width is the stride.
class UnmanagedBuffer : public BitmapBufferBase<int> {
 public:
  UnmanagedBuffer(int* pixels, uint32_t width, uint32_t height, uint32_t allocated_width,
                  uint32_t allocated_height)
      : BitmapBufferBase<int>(pixels, width, height, allocated_width, allocated_height) {}
  // allocated_height = height (a stride below width counts as width). A
  // null `pixels` gets allocated_width x height pixels of the buffer's own
  // (not cleared; pixels() null when they cannot be had), freed with it.
  UnmanagedBuffer(uint32_t width, uint32_t height, uint32_t allocated_width, int* pixels)
      : BitmapBufferBase<int>(
            pixels != nullptr ? pixels : Allocate(StrideOf(width, allocated_width), height), width,
            height, StrideOf(width, allocated_width), height, pixels == nullptr) {}

 private:
  static uint32_t StrideOf(uint32_t width, uint32_t allocated_width) {
    return allocated_width < width ? width : allocated_width;
  }
  static int* Allocate(uint32_t stride, uint32_t height) {
    const size_t count = static_cast<size_t>(stride) * height;
    return count > 0 ? new (std::nothrow) int[count] : nullptr;
  }
};

// The process-wide power-of-two setting (0 or 1, default 0): when 1,
// CreateBitmapBuffer and the reduced levels of new bitmaps get power-of-two
// allocations. Any thread.
int GetBitmapPowerOfTwo();
void SetBitmapPowerOfTwo(int value);

// A new owning buffer of width x height, power-of-two allocated when the
// setting is 1; pixels not cleared. Null when the memory cannot be had.
// Any thread.
BitmapBufferPtr CreateBitmapBuffer(uint32_t width, uint32_t height);

// Copies destination height rows of destination width pixels from `source`,
// each side stepping by its own allocated width (one block copy when both are
// unpadded and equally wide). Rows and columns the source lacks are left
// alone.
void CopyPixels(BitmapBufferBase<int>* destination, const BitmapBufferBase<int>& source);

// Channels in 0..1 to a pixel, not premultiplied: each times 255, truncated
// toward zero, clamped to 0..255.
uint32_t PackColor(float red, float green, float blue, float alpha);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_BITMAP_BUFFER_H_
