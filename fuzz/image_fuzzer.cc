// Bytes as an image of any format, decoded at its own size and reduced to
// fit a thumbnail's 256 x 256.
#include <cstddef>
#include <cstdint>

#include "platform/linux/image_decoder_linux.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tesselo;  // NOLINT
  ImageDecoderLinux decoder;
  TSSize source_size;
  BitmapBufferPtr full = decoder.DecodeData(data, size, nullptr, nullptr, &source_size);
  full.reset();
  const TSSize box{kThumbnailEdge, kThumbnailEdge};
  BitmapBufferPtr reduced = decoder.DecodeData(data, size, nullptr, &box, &source_size);
  if (reduced && (reduced->width() > 256 || reduced->height() > 256)) __builtin_trap();
  return 0;
}
