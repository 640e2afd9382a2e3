// Decoding 12-megapixel JPEGs for 256-pixel wall thumbnails through the
// engine's decode step (size rules, EXIF orientation, DCT scaling, final
// reduction) against libjpeg-turbo's own scaled decode of the same files into
// a plain buffer at the same DCT scale.

// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "baseline.h"
#include "core/render/bitmap_decode.h"
#include "core/render/screen.h"
#include "platform/linux/image_decoder_linux.h"

namespace tesselo {
namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kImages = 4;
constexpr int kThumbnail = 256;

using Bytes = std::vector<uint8_t>;

// A photo-like picture: smooth gradients with fine noise, so the entropy
// coded data has the size and density of a camera JPEG (a few MB).
Bytes MakePhoto(uint32_t seed) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  jpeg_mem_dest(&cinfo, &out, &out_size);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(kWidth * 3);
  uint32_t state = seed * 2654435761u + 1;
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < kWidth; ++x) {
      state = state * 1664525u + 1013904223u;
      const int noise = static_cast<int>((state >> 24) & 31) - 16;
      row[x * 3 + 0] = static_cast<uint8_t>(std::clamp((x * 255 / kWidth) + noise, 0, 255));
      row[x * 3 + 1] = static_cast<uint8_t>(std::clamp((y * 255 / kHeight) + noise, 0, 255));
      row[x * 3 + 2] = static_cast<uint8_t>(
          std::clamp(static_cast<int>(((x / 97 + y / 61 + seed) % 7) * 36) + noise, 0, 255));
    }
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&cinfo, &pointer, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes bytes(out, out + out_size);
  free(out);
  return bytes;
}

const std::vector<Bytes>& Photos() {
  static const std::vector<Bytes> photos = [] {
    std::vector<Bytes> list;
    for (int i = 0; i < kImages; ++i) list.push_back(MakePhoto(static_cast<uint32_t>(i)));
    return list;
  }();
  return photos;
}

void EngineThumbnails(benchmark::State& state) {
  const auto& photos = Photos();
  // A fixed 1280 x 800 screen, as on a headless host.
  FixedScreens screens({FixedScreen(TSRect{{0, 0}, {1280, 800}}, 24)});
  Screens::ScopedInstall screens_installed(&screens);
  ImageDecoderLinux decoder;
  ImageDecoder::ScopedInstall decoder_installed(&decoder);
  const TSSize requested{kThumbnail, kThumbnail};
  for (auto _ : state) {
    for (const Bytes& photo : photos) {
      DecodedImage result;
      if (!DecodeFetchedImage(photo.data(), photo.size(), u"http://bench/photo.jpg", nullptr,
                              requested, &result)) {
        state.SkipWithError("decode failed");
        return;
      }
      benchmark::DoNotOptimize(result.buffer->pixels());
    }
  }
  state.SetItemsProcessed(state.iterations() * kImages);
}

void LibjpegScaledDecode(benchmark::State& state) {
  const auto& photos = Photos();
  for (auto _ : state) {
    for (const Bytes& photo : photos) {
      jpeg_decompress_struct cinfo;
      jpeg_error_mgr error;
      cinfo.err = jpeg_std_error(&error);
      jpeg_create_decompress(&cinfo);
      jpeg_mem_src(&cinfo, photo.data(), photo.size());
      jpeg_read_header(&cinfo, TRUE);
      cinfo.out_color_space = JCS_EXT_BGRA;
      // The smallest M/8 scale whose output covers the thumbnail's fit.
      const double fit = std::min(static_cast<double>(kThumbnail) / cinfo.image_width,
                                  static_cast<double>(kThumbnail) / cinfo.image_height);
      cinfo.scale_denom = 8;
      for (cinfo.scale_num = 1; cinfo.scale_num < 8; ++cinfo.scale_num) {
        if (cinfo.scale_num / 8.0 >= fit) break;
      }
      jpeg_start_decompress(&cinfo);
      const size_t stride = static_cast<size_t>(cinfo.output_width) * 4;
      std::vector<uint8_t> pixels(stride * cinfo.output_height);
      while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[16];
        for (int i = 0; i < 16; ++i) {
          rows[i] = &pixels[stride *
                            std::min<size_t>(cinfo.output_scanline + i, cinfo.output_height - 1)];
        }
        jpeg_read_scanlines(&cinfo, rows, 16);
      }
      jpeg_finish_decompress(&cinfo);
      jpeg_destroy_decompress(&cinfo);
      benchmark::DoNotOptimize(pixels.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kImages);
}

VISTRAMA_BENCHMARK_WITH_BASELINE("Jpeg12MpTo256Thumbnails", EngineThumbnails, "libjpeg-turbo",
                                 LibjpegScaledDecode);

}  // namespace
}  // namespace tesselo
