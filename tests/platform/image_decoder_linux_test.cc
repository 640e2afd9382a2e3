#include "platform/linux/image_decoder_linux.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/foundation/utf.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VISTRAMA_HAVE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VISTRAMA_HAVE_ASAN 1
#endif
#ifdef VISTRAMA_HAVE_ASAN
// From the sanitizer runtime's allocator interface (g++ ships no header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace tesselo {
namespace {

using namespace test_images;  // NOLINT

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

BitmapBufferPtr Decode(const Bytes& bytes, const TSSize* max_size = nullptr,
                       TSSize* source_size = nullptr) {
  return ImageDecoderLinux().DecodeData(bytes.data(), bytes.size(), nullptr, max_size, source_size);
}

uint32_t Pixel(const BitmapBufferPtr& buffer, uint32_t x, uint32_t y) {
  return static_cast<uint32_t>(buffer->row(y)[x]);
}

// Every channel within `tolerance`.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((actual >> shift) & 0xFF);
    const int e = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - e) > tolerance) {
      char text[64];
      std::snprintf(text, sizeof(text), "%08X vs expected %08X", actual, expected);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

// The largest single allocation made while `run` runs (sanitizer builds),
// or 0 where allocations cannot be watched.
#ifdef VISTRAMA_HAVE_ASAN
std::atomic<size_t> g_largest_allocation{0};
std::atomic<bool> g_watching{false};

void OnMalloc(const volatile void*, size_t size) {
  if (!g_watching.load(std::memory_order_relaxed)) return;
  size_t seen = g_largest_allocation.load(std::memory_order_relaxed);
  while (size > seen && !g_largest_allocation.compare_exchange_weak(seen, size)) {
  }
}
void OnFree(const volatile void*) {}
#endif

template <typename Function>
size_t LargestAllocationDuring(Function run) {
#ifdef VISTRAMA_HAVE_ASAN
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  if (!installed) {
    run();
    return 0;
  }
  g_largest_allocation = 0;
  g_watching = true;
  run();
  g_watching = false;
  return g_largest_allocation.load();
#else
  run();
  return 0;
#endif
}

TEST(ImageDecoderLinux, EachFormatDecodesKnownPixelsPremultiplied) {
  // 2 x 2 with an opaque, a half-transparent, a nearly clear and a clear pixel.
  const std::vector<uint32_t> straight = {Argb(255, 200, 100, 50), Argb(128, 255, 0, 0),
                                          Argb(10, 0, 250, 90), Argb(0, 0, 0, 0)};
  struct Case {
    const char* name;
    Bytes bytes;
    int tolerance;
  };
  const Case cases[] = {
      {"png", EncodePngArgb(straight, 2, 2), 0},
      {"png interlaced", EncodePngArgb(straight, 2, 2, true), 0},
      // libwebp premultiplies with its own fixed-point rounding.
      {"webp lossless", EncodeWebpLossless(straight, 2, 2), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSSize size;
    BitmapBufferPtr buffer = Decode(c.bytes, nullptr, &size);
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->width(), 2u);
    ASSERT_EQ(buffer->height(), 2u);
    EXPECT_EQ(buffer->allocated_width(), 2u);
    EXPECT_TRUE(size == (TSSize{2, 2}));
    for (uint32_t i = 0; i < 4; ++i) {
      EXPECT_TRUE(Near(Pixel(buffer, i % 2, i / 2), Premultiply(straight[i]), c.tolerance)) << i;
    }
  }
}

TEST(ImageDecoderLinux, GifFirstFrameWithTransparencyOnItsCanvas) {
  // A 4 x 3 canvas with a 2 x 2 frame at (1, 1); index 2 is transparent.
  GifImage gif;
  gif.screenWidth = 4;
  gif.screenHeight = 3;
  gif.left = 1;
  gif.top = 1;
  gif.width = 2;
  gif.height = 2;
  gif.transparent = 2;
  gif.colors = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {9, 9, 9}};
  gif.indices = {0, 1, 2, 3};
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "sequential");
    gif.interlaced = interlaced;
    BitmapBufferPtr buffer = Decode(EncodeGif(gif));
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->width(), 4u);
    ASSERT_EQ(buffer->height(), 3u);
    const uint32_t expected[3][4] = {{0, 0, 0, 0}, {0, kRed, kBlue, 0}, {0, 0, 0xFF090909u, 0}};
    for (uint32_t y = 0; y < 3; ++y) {
      for (uint32_t x = 0; x < 4; ++x)
        EXPECT_EQ(Pixel(buffer, x, y), expected[y][x]) << x << "," << y;
    }
  }
}

// 51 bytes may declare a canvas of 100 million pixels around a small frame;
// the canvas is clear but for the frame, and decodes reduced.
TEST(ImageDecoderLinux, GifSmallFrameOnAHugeCanvas) {
  // A red 60 x 60 frame at the top left of a 12550 x 8453 canvas; reduced
  // about 49 times, it fills the first output pixel and part of the next.
  GifImage gif;
  gif.screenWidth = 12550;
  gif.screenHeight = 8453;
  gif.width = 60;
  gif.height = 60;
  gif.colors = {{255, 0, 0}, {0, 0, 255}};
  gif.indices.assign(60 * 60, 0);
  const TSSize box{256, 256};
  TSSize size;
  BitmapBufferPtr buffer = Decode(EncodeGif(gif), &box, &size);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->width(), 256u);
  EXPECT_EQ(buffer->height(), 172u);
  EXPECT_TRUE(size == (TSSize{12550, 8453}));
  EXPECT_EQ(Pixel(buffer, 0, 0), kRed);
  EXPECT_NE(Pixel(buffer, 1, 1), 0u);
  EXPECT_EQ(Pixel(buffer, 3, 3), 0u);
  EXPECT_EQ(Pixel(buffer, 255, 171), 0u);
}

TEST(ImageDecoderLinux, AnimatedWebpShowsItsFirstFrameOnItsCanvas) {
  // A 2 x 2 frame at (2, 0) of a 4 x 3 canvas.
  const std::vector<uint32_t> frame = {kRed, Argb(128, 0, 0, 255), kGreen, kWhite};
  const Bytes webp = EncodeWebpAnimation(frame, 2, 2, 2, 0, 4, 3);
  TSSize size;
  BitmapBufferPtr buffer = Decode(webp, nullptr, &size);
  ASSERT_TRUE(buffer);
  ASSERT_EQ(buffer->width(), 4u);
  ASSERT_EQ(buffer->height(), 3u);
  EXPECT_TRUE(size == (TSSize{4, 3}));
  EXPECT_EQ(Pixel(buffer, 0, 0), 0u);
  EXPECT_EQ(Pixel(buffer, 2, 0), kRed);
  EXPECT_TRUE(Near(Pixel(buffer, 3, 0), Premultiply(Argb(128, 0, 0, 255)), 1));
  EXPECT_EQ(Pixel(buffer, 3, 1), kWhite);
  EXPECT_EQ(Pixel(buffer, 3, 2), 0u);
  // Cut anywhere, it fails.
  for (size_t keep : {webp.size() / 3, webp.size() - 5}) {
    EXPECT_FALSE(Decode(Bytes(webp.begin(), webp.begin() + keep))) << keep;
  }
}

TEST(ImageDecoderLinux, PngSampleLayoutsAllBecomePremultipliedArgb) {
  struct Case {
    const char* name;
    PngImage image;
    uint32_t expected;
  };
  auto one = [](int color_type, int depth, Bytes row) {
    PngImage image;
    image.width = 1;
    image.height = 1;
    image.color_type = color_type;
    image.bit_depth = depth;
    image.rows = {row};
    return image;
  };
  PngImage palette = one(PNG_COLOR_TYPE_PALETTE, 8, {1});
  palette.palette = {{0, 0, 0}, {200, 100, 0}};
  palette.transparency = {255, 51};
  const Case cases[] = {
      {"gray 8", one(PNG_COLOR_TYPE_GRAY, 8, {77}), 0xFF4D4D4Du},
      {"gray 1", one(PNG_COLOR_TYPE_GRAY, 1, {0x80}), 0xFFFFFFFFu},
      {"gray alpha", one(PNG_COLOR_TYPE_GRAY_ALPHA, 8, {200, 51}),
       Premultiply(Argb(51, 200, 200, 200))},
      {"rgb 16", one(PNG_COLOR_TYPE_RGB, 16, {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00}), 0xFFFF8000u},
      {"palette with tRNS", palette, Premultiply(Argb(51, 200, 100, 0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitmapBufferPtr buffer = Decode(EncodePng(c.image));
    ASSERT_TRUE(buffer);
    EXPECT_TRUE(Near(Pixel(buffer, 0, 0), c.expected, 1));
  }
}

TEST(ImageDecoderLinux, JpegDecodesFlatBlocks) {
  const auto pixels = Quadrants(32, 32, kRed, kGreen, kBlue, kWhite);
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    JpegOptions options;
    options.progressive = progressive;
    BitmapBufferPtr buffer = Decode(EncodeJpeg(pixels, 32, 32, options));
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->width(), 32u);
    EXPECT_TRUE(Near(Pixel(buffer, 4, 4), kRed, 8));
    EXPECT_TRUE(Near(Pixel(buffer, 27, 4), kGreen, 8));
    EXPECT_TRUE(Near(Pixel(buffer, 4, 27), kBlue, 8));
    EXPECT_TRUE(Near(Pixel(buffer, 27, 27), kWhite, 8));
  }
}

TEST(ImageDecoderLinux, CmykJpegBecomesRgb) {
  // Inverted (Adobe) CMYK: 255 is no ink. Full magenta and yellow give red.
  Bytes cmyk;
  for (int i = 0; i < 16 * 16; ++i) cmyk.insert(cmyk.end(), {255, 0, 0, 255});
  BitmapBufferPtr buffer = Decode(EncodeJpegCmyk(cmyk, 16, 16));
  ASSERT_TRUE(buffer);
  EXPECT_TRUE(Near(Pixel(buffer, 8, 8), kRed, 8));
}

// The stored picture has red, green, blue and white quadrants (top-left,
// top-right, bottom-left, bottom-right); each EXIF orientation says how to
// turn it upright, so the corners land where the table says.
TEST(ImageDecoderLinux, ExifOrientationIsAppliedUpright) {
  const int w = 64, h = 32;
  const auto pixels = Quadrants(w, h, kRed, kGreen, kBlue, kWhite);
  struct Case {
    int orientation;
    uint32_t tl, tr, bl, br;
    bool swapped;
  };
  const Case cases[] = {
      {1, kRed, kGreen, kBlue, kWhite, false}, {2, kGreen, kRed, kWhite, kBlue, false},
      {3, kWhite, kBlue, kGreen, kRed, false}, {4, kBlue, kWhite, kRed, kGreen, false},
      {5, kRed, kBlue, kGreen, kWhite, true},  {6, kBlue, kRed, kWhite, kGreen, true},
      {7, kWhite, kGreen, kBlue, kRed, true},  {8, kGreen, kWhite, kRed, kBlue, true},
      {0, kRed, kGreen, kBlue, kWhite, false}, {9, kGreen, kWhite, kRed, kBlue, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    JpegOptions options;
    options.app1 = ExifApp1(c.orientation);
    TSSize size;
    BitmapBufferPtr buffer = Decode(EncodeJpeg(pixels, w, h, options), nullptr, &size);
    ASSERT_TRUE(buffer);
    const uint32_t ow = c.swapped ? h : w;
    const uint32_t oh = c.swapped ? w : h;
    ASSERT_EQ(buffer->width(), ow);
    ASSERT_EQ(buffer->height(), oh);
    EXPECT_TRUE(size == (TSSize{static_cast<float>(ow), static_cast<float>(oh)}));
    EXPECT_TRUE(Near(Pixel(buffer, 3, 3), c.tl, 8));
    EXPECT_TRUE(Near(Pixel(buffer, ow - 4, 3), c.tr, 8));
    EXPECT_TRUE(Near(Pixel(buffer, 3, oh - 4), c.bl, 8));
    EXPECT_TRUE(Near(Pixel(buffer, ow - 4, oh - 4), c.br, 8));
  }
}

TEST(ImageDecoderLinux, PngExifOrientationIsApplied) {
  // Orientation 6 (turn clockwise): the bottom-left blue comes to the top left.
  const Bytes app1 = ExifApp1(6);
  const Bytes tiff_only(app1.begin() + 6, app1.end());
  const Bytes png =
      EncodePngArgb(Quadrants(64, 32, kRed, kGreen, kBlue, kWhite), 64, 32, false, tiff_only);
  BitmapBufferPtr buffer = Decode(png);
  ASSERT_TRUE(buffer);
  ASSERT_EQ(buffer->width(), 32u);
  ASSERT_EQ(buffer->height(), 64u);
  EXPECT_EQ(Pixel(buffer, 0, 0), kBlue);
  EXPECT_EQ(Pixel(buffer, 31, 0), kRed);
  EXPECT_EQ(Pixel(buffer, 31, 63), kGreen);
}

TEST(ImageDecoderLinux, ReducesToFitTheMaximumAndReportsTheImageSize) {
  const auto pixels = Quadrants(1000, 500, kRed, kGreen, kBlue, kWhite);
  const TSSize box{256, 256};
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"jpeg", EncodeJpeg(pixels, 1000, 500)},
      {"png", EncodePngArgb(pixels, 1000, 500)},
      {"webp", EncodeWebpLossy(pixels, 1000, 500)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSSize size;
    BitmapBufferPtr buffer = Decode(c.bytes, &box, &size);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->width(), 256u);
    EXPECT_EQ(buffer->height(), 128u);
    EXPECT_TRUE(size == (TSSize{1000, 500}));
    // Averaging keeps the quadrants apart.
    EXPECT_TRUE(Near(Pixel(buffer, 10, 10), kRed, 10));
    EXPECT_TRUE(Near(Pixel(buffer, 245, 117), kWhite, 10));
  }
  // A long thin image keeps at least one row.
  BitmapBufferPtr thin = Decode(EncodePngArgb(std::vector<uint32_t>(3000, kRed), 3000, 1), &box);
  ASSERT_TRUE(thin);
  EXPECT_EQ(thin->width(), 256u);
  EXPECT_EQ(thin->height(), 1u);
  EXPECT_EQ(Pixel(thin, 100, 0), kRed);
  // A maximum of FLT_MAX x FLT_MAX never scales.
  const TSSize huge{FLT_MAX, FLT_MAX};
  BitmapBufferPtr full = Decode(EncodePngArgb(pixels, 1000, 500), &huge);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->width(), 1000u);
}

TEST(ImageDecoderLinux, GifScaledRowByRow) {
  GifImage gif;
  gif.screenWidth = gif.width = 300;
  gif.screenHeight = gif.height = 100;
  gif.colors = {{255, 0, 0}, {0, 0, 255}};
  gif.indices.resize(300 * 100);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 300; ++x) gif.indices[y * 300 + x] = x < 150 ? 0 : 1;
  }
  const TSSize box{30, 30};
  BitmapBufferPtr buffer = Decode(EncodeGif(gif), &box);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->width(), 30u);
  EXPECT_EQ(buffer->height(), 10u);
  EXPECT_EQ(Pixel(buffer, 0, 0), kRed);
  EXPECT_EQ(Pixel(buffer, 29, 9), kBlue);
}

TEST(ImageDecoderLinux, PixelAspectFromResolution) {
  // 72 dpi across and 144 down: each pixel is twice as wide as high.
  const auto pixels = Quadrants(32, 32, kRed, kGreen, kBlue, kWhite);
  JpegOptions options;
  options.density_unit = 1;
  options.xDensity = 72;
  options.yDensity = 144;
  TSSize size;
  BitmapBufferPtr buffer = Decode(EncodeJpeg(pixels, 32, 32, options), nullptr, &size);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->width(), 64u);
  EXPECT_EQ(buffer->height(), 32u);
  EXPECT_TRUE(size == (TSSize{64, 32}));
  EXPECT_TRUE(Near(Pixel(buffer, 60, 3), kGreen, 8));

  // 1 dpi across and 72 down is no real pixel shape: the pixels stay square
  // rather than the image growing 72 times wider.
  options.xDensity = 1;
  options.yDensity = 72;
  buffer = Decode(EncodeJpeg(pixels, 32, 32, options));
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->width(), 32u);
}

// A large image is never decoded at full size for a small target: JPEG is
// reduced in the DCT, PNG row by row, so no allocation comes near the 48 MB
// a full 4000 x 3000 decode would take.
TEST(ImageDecoderLinux, LargeImagesDecodeAtTheTargetSize) {
  std::vector<uint32_t> pixels(4000u * 3000u, kBlue);
  const Bytes jpeg = EncodeJpeg(pixels, 4000, 3000, JpegOptions());
  // A gray PNG of zero rows, compressed by zlib directly.
  PngImage gray;
  gray.width = 4000;
  gray.height = 3000;
  gray.color_type = PNG_COLOR_TYPE_GRAY;
  gray.rows.assign(3000, Bytes(4000, 128));
  const Bytes png = EncodePng(gray);
  pixels.clear();
  pixels.shrink_to_fit();
  const TSSize box{256, 256};
  for (const Bytes* bytes : {&jpeg, &png}) {
    BitmapBufferPtr buffer;
    const size_t largest = LargestAllocationDuring([&] { buffer = Decode(*bytes, &box); });
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->width(), 256u);
    EXPECT_EQ(buffer->height(), 192u);
    EXPECT_LT(largest, 4u << 20);
  }
}

// A chunk of `type` whose length field says `declared` while only `data`
// follows, with the CRC of what is there.
Bytes PngChunk(const char* type, const Bytes& data, uint32_t declared) {
  Bytes chunk;
  for (int shift = 24; shift >= 0; shift -= 8)
    chunk.push_back(static_cast<uint8_t>(declared >> shift));
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  const uint32_t crc =
      static_cast<uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4)));
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<uint8_t>(crc >> shift));
  return chunk;
}

// `png` with `chunk` put right after its IHDR.
Bytes WithChunkAfterHeader(const Bytes& png, const Bytes& chunk) {
  constexpr size_t kAfterIhdr = 8 + 25;
  Bytes out(png.begin(), png.begin() + kAfterIhdr);
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + kAfterIhdr, png.end());
  return out;
}

// 57 bytes: a signature, a 1 x 1 header, and a chunk that declares about
// 1 GiB with 16 bytes of it present. libpng reads such a chunk into a buffer
// of the declared size, so the decoder must refuse it before libpng does.
TEST(ImageDecoderLinux, PngChunkLongerThanTheFileIsRefusedWithoutItsAllocation) {
  const Bytes header = EncodePngArgb({kRed}, 1, 1);
  const Bytes text(16, 'a');
  const TSSize box{256, 256};
  for (const char* type : {"tEXt", "zTXt", "iTXt", "pCAL", "sCAL", "sPLT", "eXIf", "prVt"}) {
    SCOPED_TRACE(type);
    Bytes png(header.begin(), header.begin() + 8 + 25);
    const Bytes chunk = PngChunk(type, text, (1u << 30) - 16);
    png.insert(png.end(), chunk.begin(), chunk.end() - 4);
    ASSERT_EQ(png.size(), 57u);
    BitmapBufferPtr full;
    BitmapBufferPtr reduced;
    const size_t largest = LargestAllocationDuring([&] {
      full = Decode(png);
      reduced = Decode(png, &box);
    });
    EXPECT_FALSE(full);
    EXPECT_FALSE(reduced);
    EXPECT_LT(largest, 1u << 20);
    // The same lie in the middle of a whole image.
    EXPECT_FALSE(Decode(WithChunkAfterHeader(EncodePngArgb({kRed}, 1, 1), chunk)));
  }
  // Honest chunks the decoder has no use for are skipped unread: the image
  // decodes, and 4 MiB of compressed text is never inflated.
  Bytes bomb = {'k', 0, 0};
  Bytes zeros(4u << 20, 0);
  uLongf packed_length = compressBound(static_cast<uLong>(zeros.size()));
  Bytes packed(packed_length);
  ASSERT_EQ(compress(packed.data(), &packed_length, zeros.data(), static_cast<uLong>(zeros.size())),
            Z_OK);
  bomb.insert(bomb.end(), packed.begin(), packed.begin() + packed_length);
  struct Honest {
    const char* type;
    Bytes data;
  };
  const Honest honest[] = {{"tEXt", text}, {"zTXt", bomb}, {"iTXt", text}, {"pCAL", text},
                           {"sCAL", text}, {"sPLT", text}, {"prVt", text}};
  for (const Honest& c : honest) {
    SCOPED_TRACE(c.type);
    const Bytes png = WithChunkAfterHeader(
        header, PngChunk(c.type, c.data, static_cast<uint32_t>(c.data.size())));
    BitmapBufferPtr buffer;
    const size_t largest = LargestAllocationDuring([&] { buffer = Decode(png); });
    ASSERT_TRUE(buffer);
    EXPECT_EQ(Pixel(buffer, 0, 0), kRed);
    EXPECT_LT(largest, 1u << 20);
  }
}

// Below 8 pixels a side, every reduced DCT scale rounds up to the full size;
// the decoder must still pick the full-size DCT or the colours come out of
// the wrong samples (up to 166 levels off).
TEST(ImageDecoderLinux, JpegSmallerThanOneBlockKeepsItsColours) {
  struct Case {
    int width;
    int height;
  };
  const Case cases[] = {{3, 3}, {1, 1}, {7, 7}, {5, 2}, {2, 6}, {9, 3}};
  JpegOptions options;
  options.quality = 100;
  options.full_chroma = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::vector<uint32_t> pixels;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        pixels.push_back(Argb(255, (x * 97 + y * 31) % 256, (x * 13 + y * 151) % 256,
                              (200 + x * 61 + y * 89) % 256));
      }
    }
    BitmapBufferPtr buffer = Decode(EncodeJpeg(pixels, c.width, c.height, options));
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->width(), static_cast<uint32_t>(c.width));
    ASSERT_EQ(buffer->height(), static_cast<uint32_t>(c.height));
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        EXPECT_TRUE(Near(Pixel(buffer, x, y), pixels[static_cast<size_t>(y) * c.width + x], 6))
            << x << "," << y;
      }
    }
  }
}

std::vector<std::string> BadImageFiles() {
  std::vector<std::string> names;
  const std::string folder = std::string(VISTRAMA_TEST_DATA_DIR) + "/bad_images";
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') names.push_back(folder + "/" + entry->d_name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Each file of the corpus lies about its size, is cut short or is no image at
// all: it must be refused without a crash and without an allocation sized by
// what it claims.
TEST(ImageDecoderLinux, BadImageCorpusFailsCleanly) {
  const std::vector<std::string> files = BadImageFiles();
  ASSERT_GE(files.size(), 20u);
  const TSSize box{256, 256};
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::ifstream in(file, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    BitmapBufferPtr data;
    BitmapBufferPtr from_file;
    BitmapBufferPtr thumbnail;
    bool thumbnail_ok = true;
    const size_t largest = LargestAllocationDuring([&] {
      data = Decode(bytes, &box);
      from_file = ImageDecoderLinux().DecodeFile(Utf8ToUtf16(file), nullptr);
      thumbnail_ok = ImageDecoderLinux().LoadThumbnail(Utf8ToUtf16(file), &thumbnail);
    });
    EXPECT_FALSE(data);
    EXPECT_FALSE(from_file);
    EXPECT_FALSE(thumbnail_ok);
    EXPECT_FALSE(thumbnail);
    EXPECT_LT(largest, 1u << 20);
  }
}

// The PNG the corpus's lying PNGs are built from decodes when told straight.
TEST(ImageDecoderLinux, BadImageCorpusControlDecodes) {
  std::ifstream in(std::string(VISTRAMA_TEST_DATA_DIR) + "/control.png", std::ios::binary);
  const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  BitmapBufferPtr buffer = Decode(bytes);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->width(), 4u);
  EXPECT_EQ(Pixel(buffer, 3, 3), 0xFF804020u);
}

// Good images cut anywhere fail; none decodes into a partly grey picture.
TEST(ImageDecoderLinux, TruncatedImagesFail) {
  const auto pixels = Quadrants(64, 64, kRed, Argb(128, 0, 255, 0), kBlue, kWhite);
  GifImage gif;
  gif.screenWidth = gif.width = 64;
  gif.screenHeight = gif.height = 64;
  gif.colors = {{255, 0, 0}, {0, 0, 255}, {1, 2, 3}, {4, 5, 6}};
  gif.indices.resize(64 * 64);
  for (size_t i = 0; i < gif.indices.size(); ++i) gif.indices[i] = (i * 7 / 5) % 4;
  JpegOptions progressive;
  progressive.progressive = true;
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"jpeg", EncodeJpeg(pixels, 64, 64)},
      {"progressive jpeg", EncodeJpeg(pixels, 64, 64, progressive)},
      {"png", EncodePngArgb(pixels, 64, 64)},
      {"gif", EncodeGif(gif)},
      {"webp", EncodeWebpLossy(pixels, 64, 64)},
      {"webp lossless", EncodeWebpLossless(pixels, 64, 64)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Decode(c.bytes));
    for (double fraction : {0.0, 0.1, 0.3, 0.5, 0.7, 0.9}) {
      SCOPED_TRACE(fraction);
      const size_t keep = std::max<size_t>(1, static_cast<size_t>(c.bytes.size() * fraction));
      const Bytes cut(c.bytes.begin(), c.bytes.begin() + keep);
      EXPECT_FALSE(Decode(cut));
    }
  }
}

// Flipped bits anywhere in an image: whatever comes out, nothing crashes.
TEST(ImageDecoderLinux, CorruptedImagesNeverCrash) {
  const auto pixels = Quadrants(40, 24, kRed, kGreen, kBlue, kWhite);
  const Bytes sources[] = {EncodeJpeg(pixels, 40, 24), EncodePngArgb(pixels, 40, 24),
                           EncodeWebpLossy(pixels, 40, 24), EncodeWebpLossless(pixels, 40, 24)};
  uint32_t seed = 12345;
  for (const Bytes& source : sources) {
    for (int round = 0; round < 200; ++round) {
      Bytes bytes = source;
      for (int flips = 0; flips < 4; ++flips) {
        seed = seed * 1103515245u + 12345u;
        bytes[(seed >> 8) % bytes.size()] ^= static_cast<uint8_t>(1u << ((seed >> 4) % 8));
      }
      const TSSize box{16, 16};
      // A flipped header bit may legitimately declare another size.
      BitmapBufferPtr buffer = Decode(bytes, round % 2 ? &box : nullptr);
      if (buffer) {
        EXPECT_TRUE(buffer->pixels());
      }
    }
  }
}

std::string WriteTempFile(const testing_support::ScopedTempDir& dir, const char* name,
                          const Bytes& bytes) {
  std::string path = dir.File(name);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST(ImageDecoderLinux, ThumbnailUsesTheEmbeddedOneTurnedLikeTheImage) {
  // A red 600 x 300 image carrying a green 60 x 30 thumbnail and orientation
  // 6 (turn clockwise): the thumbnail comes back green, 30 x 60.
  testing_support::ScopedTempDir temp("vistrama_thumb");
  ASSERT_TRUE(temp.ok());
  const Bytes thumbnail = EncodeJpeg(std::vector<uint32_t>(60 * 30, kGreen), 60, 30);
  JpegOptions options;
  options.app1 = ExifApp1(6, thumbnail);
  const std::string with_thumbnail =
      WriteTempFile(temp, "vistrama_thumb_embedded.jpg",
                    EncodeJpeg(std::vector<uint32_t>(600 * 300, kRed), 600, 300, options));
  BitmapBufferPtr buffer;
  ASSERT_TRUE(ImageDecoderLinux().LoadThumbnail(Utf8ToUtf16(with_thumbnail), &buffer));
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->width(), 30u);
  EXPECT_EQ(buffer->height(), 60u);
  EXPECT_TRUE(Near(Pixel(buffer, 15, 30), kGreen, 8));

  // Without one, the image itself is reduced to fit 256 x 256.
  const std::string plain =
      WriteTempFile(temp, "vistrama_thumb_plain.png",
                    EncodePngArgb(std::vector<uint32_t>(600 * 300, kRed), 600, 300));
  ASSERT_TRUE(ImageDecoderLinux().LoadThumbnail(Utf8ToUtf16(plain), &buffer));
  EXPECT_EQ(buffer->width(), 256u);
  EXPECT_EQ(buffer->height(), 128u);
  EXPECT_EQ(Pixel(buffer, 100, 100), kRed);

  EXPECT_FALSE(ImageDecoderLinux().LoadThumbnail(u"/nonexistent/vistrama/none.jpg", &buffer));
  EXPECT_FALSE(buffer);
}

}  // namespace
}  // namespace tesselo
