// Image decoding, a service of the platform layer (InstalledService): the
// engine decides what to decode and how large; the platform turns encoded
// bytes into premultiplied 32-bit buffers (bitmap_buffer.h).
#ifndef VISTRAMA_CORE_RENDER_IMAGE_DECODER_H_
#define VISTRAMA_CORE_RENDER_IMAGE_DECODER_H_

#include <cstddef>
#include <cstdint>

#include "core/foundation/installed_service.h"
#include "core/foundation/string16.h"
#include "core/render/bitmap_buffer.h"
#include "core/render/geometry.h"

namespace tesselo {

// Any thread, the decode worker's included.
class ImageDecoder : public InstalledService<ImageDecoder> {
 public:
  virtual ~ImageDecoder() = default;

  // Decodes `length` bytes (not copied, not kept) with the image's
  // orientation and pixel aspect applied, scaled down (never up) to fit
  // `max_size`, into a new buffer whose allocation equals its size.
  // `type_hint` (a type identifier such as "public.jpeg", or null) is
  // advisory: the bytes' signature decides. `source_size`, when given,
  // receives the image's own size after orientation and aspect, before any
  // reduction. Null when the bytes cannot be decoded, are not a supported
  // image or declare more pixels than the decoder accepts.
  virtual BitmapBufferPtr DecodeData(const uint8_t* bytes, size_t length, const char* type_hint,
                                     const TSSize* max_size, TSSize* source_size) = 0;

  // The same for a file. Null when it cannot be read or decoded.
  virtual BitmapBufferPtr DecodeFile(const string16& path, const TSSize* max_size) = 0;

  // A thumbnail of at most 256 pixels on its longer side, upright: the
  // file's embedded thumbnail when it has one, else the image decoded to fit
  // 256 x 256. False (and *buffer empty) when neither can be had.
  virtual bool LoadThumbnail(const string16& path, BitmapBufferPtr* buffer) = 0;

  // Used while none is installed: decodes nothing.
  static ImageDecoder* Fallback();
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_IMAGE_DECODER_H_
