/*
 * Extracts facts from EXIF data with libexif, checking an entry's format and size before its bytes
 * are read. ReadJpegExif walks a JPEG's segments to the EXIF block and hands it to ReadExifBody
 * for the orientation and thumbnail. ReadExifPhotoTags takes such a block directly and collects
 * the camera's tags through the typed helpers. Values are copied out before the ExifData that owns
 * them is released.
 */
#include "platform/linux/image_exif.h"

#include <libexif/exif-data.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "platform/linux/image_decode_plan.h"

namespace tesselo {

bool ReadExifBody(const uint8_t* body, size_t length, bool want_thumbnail, ExifFacts* facts) {
  // libexif takes an unsigned int, so a longer block would be cut short by the cast.
  if (length > UINT32_MAX) return false;
  ExifData* exif = exif_data_new_from_data(body, static_cast<unsigned int>(length));
  if (!exif) return false;
  const ExifByteOrder order = exif_data_get_byte_order(exif);
  if (ExifEntry* entry = exif_data_get_entry(exif, EXIF_TAG_ORIENTATION)) {
    // A missing or malformed orientation leaves the caller's value in place and is no failure.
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
  // Starts after the two-byte start marker, which the caller has already recognised.
  size_t pos = 2;
  while (pos + 4 <= length) {
    if (data[pos] != 0xFF) return false;
    const uint8_t marker = data[pos + 1];
    // A marker may be preceded by extra 0xFF fill bytes; step over one at a time.
    if (marker == 0xFF) {
      ++pos;
      continue;
    }
    // These markers stand alone, with no length field after them.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      pos += 2;
      continue;
    }
    // Compressed data or the end of the image follows, so there are no more header segments to
    // search.
    if (marker == 0xDA || marker == 0xD9) return false;
    // The big-endian length counts its own two bytes but not the marker. Bytes 0x01 0x2C mean 300:
    // a body of 298 bytes, with the next marker 302 bytes after this one.
    const size_t segment = (static_cast<size_t>(data[pos + 2]) << 8) | data[pos + 3];
    if (segment < 2 || segment > length - pos - 2) return false;
    const uint8_t* body = data + pos + 4;
    const size_t body_length = segment - 2;
    // APP1 also carries other data, such as XMP, so a segment without the Exif header is passed
    // over and the walk goes on.
    if (marker == 0xE1 && body_length > 6 && std::memcmp(body, "Exif\0\0", 6) == 0) {
      return ReadExifBody(body, body_length, want_thumbnail, facts);
    }
    pos += 2 + segment;
  }
  return false;
}

namespace {

// Accepts signed and unsigned fractions, each two 4-byte numbers: 1 over 60 gives about 0.0167.
std::optional<double> RationalOf(ExifData* exif, ExifTag tag, ExifByteOrder order) {
  ExifEntry* entry = exif_data_get_entry(exif, tag);
  if (!entry || !entry->data || entry->components < 1) return std::nullopt;
  if (entry->format == EXIF_FORMAT_RATIONAL && entry->size >= 8) {
    const ExifRational r = exif_get_rational(entry->data, order);
    if (r.denominator == 0) return std::nullopt;
    return static_cast<double>(r.numerator) / r.denominator;
  }
  if (entry->format == EXIF_FORMAT_SRATIONAL && entry->size >= 8) {
    const ExifSRational r = exif_get_srational(entry->data, order);
    if (r.denominator == 0) return std::nullopt;
    return static_cast<double>(r.numerator) / r.denominator;
  }
  return std::nullopt;
}

// Accepts 16-bit and 32-bit entries, since writers use either for the pixel dimensions. With
// several components the first is returned.
std::optional<uint32_t> UnsignedOf(ExifData* exif, ExifTag tag, ExifByteOrder order) {
  ExifEntry* entry = exif_data_get_entry(exif, tag);
  if (!entry || !entry->data || entry->components < 1) return std::nullopt;
  if (entry->format == EXIF_FORMAT_SHORT && entry->size >= 2) {
    return exif_get_short(entry->data, order);
  }
  if (entry->format == EXIF_FORMAT_LONG && entry->size >= 4) {
    return exif_get_long(entry->data, order);
  }
  return std::nullopt;
}

std::string AsciiOf(ExifData* exif, ExifTag tag) {
  ExifEntry* entry = exif_data_get_entry(exif, tag);
  if (!entry || !entry->data || entry->format != EXIF_FORMAT_ASCII) return std::string();
  const char* text = reinterpret_cast<const char*>(entry->data);
  // The entry's size bounds the search for the terminator, as the text may lack one.
  std::string value(text, strnlen(text, entry->size));
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  return value;
}

}  // namespace

bool ReadExifPhotoTags(const uint8_t* body, size_t length, ExifPhotoTags* tags) {
  if (length > UINT32_MAX) return false;
  ExifData* exif = exif_data_new();
  if (!exif) return false;
  // As the file has it: following the standard would add its mandatory tags
  // with made-up values (a width of 0, say).
  exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(exif, body, static_cast<unsigned int>(length));
  bool any = false;
  // Loading reports no result, so at least one entry in some IFD is taken as the sign that it
  // worked.
  for (int ifd = 0; ifd < EXIF_IFD_COUNT; ++ifd) {
    if (exif->ifd[ifd] && exif->ifd[ifd]->count > 0) any = true;
  }
  if (!any) {
    exif_data_unref(exif);
    return false;
  }
  const ExifByteOrder order = exif_data_get_byte_order(exif);
  tags->exposureSeconds = RationalOf(exif, EXIF_TAG_EXPOSURE_TIME, order);
  tags->focalLength = RationalOf(exif, EXIF_TAG_FOCAL_LENGTH, order);
  tags->fNumber = RationalOf(exif, EXIF_TAG_FNUMBER, order);
  tags->iso = UnsignedOf(exif, EXIF_TAG_ISO_SPEED_RATINGS, order);
  tags->flash = UnsignedOf(exif, EXIF_TAG_FLASH, order);
  tags->pixelWidth = UnsignedOf(exif, EXIF_TAG_PIXEL_X_DIMENSION, order);
  tags->pixelHeight = UnsignedOf(exif, EXIF_TAG_PIXEL_Y_DIMENSION, order);
  tags->make = AsciiOf(exif, EXIF_TAG_MAKE);
  tags->model = AsciiOf(exif, EXIF_TAG_MODEL);
  tags->copyright = AsciiOf(exif, EXIF_TAG_COPYRIGHT);
  tags->dateTimeOriginal = AsciiOf(exif, EXIF_TAG_DATE_TIME_ORIGINAL);
  exif_data_unref(exif);
  return true;
}

}  // namespace tesselo
