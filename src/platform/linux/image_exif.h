// EXIF through libexif: the orientation, and the embedded thumbnail, of a
// JPEG's APP1 segment or of any "Exif\0\0" block; and the camera's facts
// about a photo. Any thread.
#ifndef VISTRAMA_PLATFORM_LINUX_IMAGE_EXIF_H_
#define VISTRAMA_PLATFORM_LINUX_IMAGE_EXIF_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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

// What the camera wrote about a photo. A value is absent when its tag is
// missing, of another type, or (a fraction) has a zero denominator. Texts
// are the tag's ASCII bytes up to the first zero, trailing blanks dropped.
struct ExifPhotoTags {
  std::optional<double> exposureSeconds;  // ExposureTime
  std::optional<double> focalLength;      // FocalLength, millimetres
  std::optional<double> fNumber;          // FNumber
  std::optional<uint32_t> iso;            // ISOSpeedRatings (the first)
  std::optional<uint32_t> flash;          // Flash, the whole field
  std::optional<uint32_t> pixelWidth;     // PixelXDimension
  std::optional<uint32_t> pixelHeight;    // PixelYDimension
  std::string make;
  std::string model;
  std::string copyright;
  std::string dateTimeOriginal;  // "YYYY:MM:DD HH:MM:SS"
};

// Reads the tags of an "Exif\0\0" block as it stands (no mandatory tags
// made up). False when libexif makes nothing of it.
bool ReadExifPhotoTags(const uint8_t* body, size_t length, ExifPhotoTags* tags);

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_IMAGE_EXIF_H_
