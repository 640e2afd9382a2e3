// Writes 8-bit pictures as PNG files, for the build's art generators.
#ifndef VISTRAMA_TOOLS_COMMON_WRITE_PNG_H_
#define VISTRAMA_TOOLS_COMMON_WRITE_PNG_H_

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace art {

// `pixels`: rows top first, `channels` bytes a pixel (3: RGB, 4: straight
// RGBA). False when the file cannot be written.
inline bool WritePng(const std::string& path, int w, int h, int channels,
                     const std::vector<unsigned char>& pixels) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, w, h, 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) {
    png_write_row(png, const_cast<unsigned char*>(&pixels[static_cast<size_t>(y) * w * channels]));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

}  // namespace art

#endif  // VISTRAMA_TOOLS_COMMON_WRITE_PNG_H_
