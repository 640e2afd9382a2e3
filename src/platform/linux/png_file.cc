/*
 * Converts whole images between PNG files and packed 8-bit RGBA buffers through libpng's
 * simplified png_image interface. Both directions zero the png_image and set its version before
 * the first libpng call, which checks that version.
 */
#include "platform/linux/png_file.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace tesselo {

namespace {

constexpr png_uint_32 kMaxSide = 16384;

}  // namespace

bool WritePngFile(const std::string& path, int width, int height, const uint8_t* rgba) {
  if (width <= 0 || height <= 0) return false;
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  // The first zero keeps the samples at 8 bits; the second, the row stride, tells libpng that rows
  // are packed at width * 4 bytes.
  const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgba, 0, nullptr);
  png_image_free(&image);
  return ok != 0;
}

bool ReadPngFile(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // So far just the header has been read, so the limit holds before the buffer is allocated: 16384
  // * 16384 * 4 bytes is 1 GiB at most.
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  rgba->assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return true;
}

}  // namespace tesselo
