// Writes small valid images into the folder given, one per format and layout
// the image decoder reads, as seeds of the image fuzz target:
//   image_seeds <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "support/test_images.h"

namespace {

using namespace tesselo::test_images;  // NOLINT

// Gives true only when the file opened, took every byte and closed without error.
bool Write(const std::string& folder, const char* name, const Bytes& bytes) {
  const std::string path = folder + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed after a short write too. Its own result counts
  // because buffered bytes may fail to reach the disk only at that point.
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const uint32_t red = Argb(255, 255, 0, 0);
  const uint32_t clear_green = Argb(100, 0, 255, 0);
  const uint32_t blue = Argb(255, 0, 0, 255);
  const uint32_t white = Argb(255, 255, 255, 255);
  const auto pixels = Quadrants(12, 10, red, clear_green, blue, white);

  JpegOptions progressive;
  progressive.progressive = true;
  JpegOptions turned;
  // The EXIF data is given a complete 8 x 4 JPEG of its own, separate from the 12 x 10 main
  // picture.
  turned.app1 = ExifApp1(6, EncodeJpeg(std::vector<uint32_t>(8 * 4, red), 8, 4));
  turned.density_unit = 1;
  turned.xDensity = 72;
  turned.yDensity = 144;
  JpegOptions full_chroma;
  full_chroma.full_chroma = true;
  Bytes cmyk;
  // Four bytes for each of 64 pixels make 256, which must agree with the 8 x 8 passed to
  // EncodeJpegCmyk.
  for (int i = 0; i < 8 * 8; ++i) cmyk.insert(cmyk.end(), {255, 0, 0, 255});

  PngImage palette;
  palette.width = 3;
  palette.height = 2;
  palette.color_type = PNG_COLOR_TYPE_PALETTE;
  // The rows hold palette indexes, so each must be below 2, the number of palette entries. The
  // transparency list runs parallel to the palette: entry 1 has alpha 51 of 255.
  palette.rows = {{0, 1, 0}, {1, 0, 1}};
  palette.palette = {{0, 0, 0}, {200, 100, 0}};
  palette.transparency = {255, 51};
  PngImage gray16;
  gray16.width = 2;
  gray16.height = 2;
  gray16.color_type = PNG_COLOR_TYPE_GRAY;
  gray16.bit_depth = 16;
  // PNG stores 16-bit samples high byte first, so two pixels take four bytes: {128, 0, 1, 2} is
  // 32768 and 258.
  gray16.rows = {{0, 0, 255, 255}, {128, 0, 1, 2}};

  // The 3 x 2 frame at (1, 1) covers columns 1 to 3 and rows 1 to 2 of the 6 x 5 screen, leaving a
  // border on every side. Its six indices use the transparent entry 2 twice.
  GifImage gif{.screenWidth = 6,
               .screenHeight = 5,
               .left = 1,
               .top = 1,
               .width = 3,
               .height = 2,
               .transparent = 2,
               .colors = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {9, 9, 9}},
               .indices = {0, 1, 2, 3, 2, 1}};
  GifImage interlaced_gif = gif;
  interlaced_gif.interlaced = true;

  struct Seed {
    const char* name;
    Bytes bytes;
  };
  // The PNG with EXIF skips six bytes of the APP1 data, the length of the Exif identifier that
  // JPEG puts in front and PNG leaves out.
  const Seed seeds[] = {
      {"baseline.jpg", EncodeJpeg(pixels, 12, 10)},
      {"progressive.jpg", EncodeJpeg(pixels, 12, 10, progressive)},
      {"exif_turned.jpg", EncodeJpeg(pixels, 12, 10, turned)},
      {"full_chroma.jpg", EncodeJpeg(pixels, 3, 3, full_chroma)},
      {"cmyk.jpg", EncodeJpegCmyk(cmyk, 8, 8)},
      {"rgba.png", EncodePngArgb(pixels, 12, 10)},
      {"interlaced.png", EncodePngArgb(pixels, 12, 10, true)},
      {"exif.png",
       EncodePngArgb(pixels, 12, 10, false, Bytes(turned.app1.begin() + 6, turned.app1.end()))},
      {"palette.png", EncodePng(palette)},
      {"gray16.png", EncodePng(gray16)},
      {"frame.gif", EncodeGif(gif)},
      {"interlaced.gif", EncodeGif(interlaced_gif)},
      {"lossy.webp", EncodeWebpLossy(pixels, 12, 10)},
      {"lossless.webp", EncodeWebpLossless(pixels, 12, 10)},
      {"animated.webp", EncodeWebpAnimation(pixels, 12, 10, 2, 1, 16, 12)},
  };
  for (const Seed& seed : seeds) {
    // An empty seed counts as a failure as well. The first failure ends the run with 1, and files
    // already written stay in the folder.
    if (seed.bytes.empty() || !Write(folder, seed.name, seed.bytes)) {
      std::fprintf(stderr, "image_seeds: cannot write %s\n", seed.name);
      return 1;
    }
  }
  return 0;
}
