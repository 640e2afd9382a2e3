// The Linux image decoder (core/render/image_decoder.h), and its limits.
#ifndef VISTRAMA_PLATFORM_LINUX_IMAGE_DECODER_LINUX_H_
#define VISTRAMA_PLATFORM_LINUX_IMAGE_DECODER_LINUX_H_

#include <cstddef>
#include <cstdint>

#include "core/render/bitmap_buffer.h"
#include "core/render/geometry.h"
#include "core/render/image_decoder.h"

namespace tesselo {

// Largest file DecodeFile and LoadThumbnail read.
inline constexpr uint64_t kMaxEncodedBytes = uint64_t{256} << 20;
// Longer side of a thumbnail.
inline constexpr float kThumbnailEdge = 256.0f;

// DecodeData with an orientation that replaces the image's own when above 0
// (an embedded thumbnail turned like its image).
BitmapBufferPtr DecodeImageBytes(const uint8_t* bytes, size_t length, const TSSize* max_size,
                                 int orientation_override, TSSize* source_size);

// Holds no state: any thread.
class ImageDecoderLinux : public ImageDecoder {
 public:
  BitmapBufferPtr DecodeData(const uint8_t* bytes, size_t length, const char* type_hint,
                             const TSSize* max_size, TSSize* source_size) override;
  BitmapBufferPtr DecodeFile(const string16& path, const TSSize* max_size) override;
  bool LoadThumbnail(const string16& path, BitmapBufferPtr* buffer) override;
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_IMAGE_DECODER_LINUX_H_
