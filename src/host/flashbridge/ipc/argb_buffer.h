// The frame buffer of one hosted instance, in a shared array the engine
// creates and the helper opens: int32 width, int32 height, then width ×
// height pixels, top row first, rows packed (stride width × 4). A pixel is
// one native-endian word 0xAARRGGBB, colour premultiplied by alpha.
#ifndef VISTRAMA_HOST_FLASHBRIDGE_IPC_ARGB_BUFFER_H_
#define VISTRAMA_HOST_FLASHBRIDGE_IPC_ARGB_BUFFER_H_

#include <cstdint>

namespace tesselo {

struct ARGBBuffer {
  static constexpr uint64_t kHeaderBytes = 8;
  // A movie of 0 × 0 is shown at this size.
  static constexpr int32_t kDefaultWidth = 550;
  static constexpr int32_t kDefaultHeight = 400;

  int32_t width;
  int32_t height;

  uint32_t* pixels() { return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(this) + 8); }
  const uint32_t* pixels() const {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(this) + 8);
  }

  // 8 + width × height × 4; 0 × 0 counts as the default size. 0 for a
  // negative side.
  static uint64_t BytesFor(int32_t width, int32_t height) {
    if (width == 0 && height == 0) {
      width = kDefaultWidth;
      height = kDefaultHeight;
    }
    if (width < 0 || height < 0) return 0;
    return kHeaderBytes + static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  }

  // The buffer at `data`, viewed as a frame of width × height, or null when
  // the `bytes` there cannot hold one (or a side is not positive). The sides
  // are the caller's own, never the header's: the other process writes it.
  static ARGBBuffer* View(void* data, uint64_t bytes, int32_t width, int32_t height) {
    if (data == nullptr || width <= 0 || height <= 0) return nullptr;
    if (bytes < BytesFor(width, height)) return nullptr;
    return static_cast<ARGBBuffer*>(data);
  }
};
static_assert(sizeof(ARGBBuffer) == ARGBBuffer::kHeaderBytes);

}  // namespace tesselo

#endif  // VISTRAMA_HOST_FLASHBRIDGE_IPC_ARGB_BUFFER_H_
