// EXIF through libexif: the orientation, and the embedded thumbnail, of a
// JPEG's APP1 segment or of any "Exif\0\0" block. Any thread.
#ifndef VISTRAMA_PLATFORM_LINUX_IMAGE_EXIF_H_
#define VISTRAMA_PLATFORM_LINUX_IMAGE_EXIF_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesselo {

struct ExifFacts {
  int orientation = 1;
  std::vector<uint8_t> thumbnail;  // Embedded JPEG thumbnail, when asked for.
};

// Reads an "Exif\0\0" header and the TIFF structure after it. False when
// libexif makes nothing of it.
bool ReadExifBody(const uint8_t* body, size_t length, bool want_thumbnail, ExifFacts* facts);

// Reads the first APP1 "Exif" segment of a JPEG by walking the marker
// segments up to the scan; every length is checked against the data. False
// when there is none.
bool ReadJpegExif(const uint8_t* data, size_t length, bool want_thumbnail, ExifFacts* facts);

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_IMAGE_EXIF_H_
