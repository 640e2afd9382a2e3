// The Linux image decoder (core/render/image_decoder.h), and its limits.
#ifndef VISTRAMA_PLATFORM_LINUX_IMAGE_DECODER_LINUX_H_
#define VISTRAMA_PLATFORM_LINUX_IMAGE_DECODER_LINUX_H_

#include <cstddef>
#include <cstdint>

#include "core/render/bitmap_buffer.h"
#include "core/render/geometry.h"
#include "core/render/image_decoder.h"

namespace tesselo {

// Longest side any format may declare.
inline constexpr uint32_t kMaxImageSide = 65535;
// Most pixels a decoded source may have when it is read in row order.
inline constexpr uint64_t kMaxImagePixels = uint64_t{1} << 27;
// Most pixels when the whole source must be held at once (interlaced PNG and
// GIF, lossless WebP, progressive JPEG).
inline constexpr uint64_t kMaxBufferedPixels = uint64_t{1} << 25;
// Most pixels of an output buffer; larger outputs are reduced to fit.
inline constexpr uint64_t kMaxOutputPixels = uint64_t{1} << 26;
// Largest ratio of horizontal to vertical resolution (or back) honoured as
// a pixel aspect; beyond it pixels are taken as square.
inline constexpr double kMaxPixelAspect = 8.0;
// Memory libjpeg may use for one image.
inline constexpr long kMaxJpegMemory = 512L << 20;
// Scans a progressive JPEG may have.
inline constexpr int kMaxJpegScans = 500;
// Largest file DecodeImageFile and LoadImageThumbnail read.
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
