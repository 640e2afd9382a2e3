// The codecs of the Linux image decoder, one file each
// (image_codec_<format>.cc). Each takes bytes whose signature is its format,
// reads the header, checks the declared size and decodes to the DecodePlan's
// size. `image_size`, when given, receives the image's own size after
// orientation and aspect. Null on any failure; the C libraries' errors never
// end the process. Any thread.
#ifndef VISTRAMA_PLATFORM_LINUX_IMAGE_CODECS_H_
#define VISTRAMA_PLATFORM_LINUX_IMAGE_CODECS_H_

#include <cstddef>
#include <cstdint>

#include "core/render/bitmap_buffer.h"
#include "core/render/geometry.h"

namespace tesselo {

// The EXIF orientation of the file, or `orientation_override` when above 0.
BitmapBufferPtr DecodeJpeg(const uint8_t* data, size_t length, const TSSize* max_size,
                           int orientation_override, TSSize* image_size);
BitmapBufferPtr DecodePng(const uint8_t* data, size_t length, const TSSize* max_size,
                          TSSize* image_size);
// The first frame.
BitmapBufferPtr DecodeGif(const uint8_t* data, size_t length, const TSSize* max_size,
                          TSSize* image_size);
// The first frame of an animation.
BitmapBufferPtr DecodeWebp(const uint8_t* data, size_t length, const TSSize* max_size,
                           TSSize* image_size);

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_IMAGE_CODECS_H_
