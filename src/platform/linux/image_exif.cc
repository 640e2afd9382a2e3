#include "platform/linux/image_exif.h"

#include <libexif/exif-data.h>

#include <cstdint>
#include <cstring>

#include "platform/linux/image_decode_plan.h"

namespace tesselo {

bool ReadExifBody(const uint8_t* body, size_t length, bool want_thumbnail, ExifFacts* facts) {
  if (length > UINT32_MAX) return false;
  ExifData* exif = exif_data_new_from_data(body, static_cast<unsigned int>(length));
  if (!exif) return false;
  const ExifByteOrder order = exif_data_get_byte_order(exif);
  if (ExifEntry* entry = exif_data_get_entry(exif, EXIF_TAG_ORIENTATION)) {
    if (entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->size >= 2 &&
        entry->data) {
      facts->orientation = ClampOrientation(exif_get_short(entry->data, order));
    }
  }
  if (want_thumbnail && exif->data && exif->size > 0) {
    facts->thumbnail.assign(exif->data, exif->data + exif->size);
  }
  exif_data_unref(exif);
  return true;
}

bool ReadJpegExif(const uint8_t* data, size_t length, bool want_thumbnail, ExifFacts* facts) {
  size_t pos = 2;
  while (pos + 4 <= length) {
    if (data[pos] != 0xFF) return false;
    const uint8_t marker = data[pos + 1];
    if (marker == 0xFF) {
      ++pos;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      pos += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return false;
    const size_t segment = (static_cast<size_t>(data[pos + 2]) << 8) | data[pos + 3];
    if (segment < 2 || segment > length - pos - 2) return false;
    const uint8_t* body = data + pos + 4;
    const size_t body_length = segment - 2;
    if (marker == 0xE1 && body_length > 6 && std::memcmp(body, "Exif\0\0", 6) == 0) {
      return ReadExifBody(body, body_length, want_thumbnail, facts);
    }
    pos += 2 + segment;
  }
  return false;
}

}  // namespace tesselo
