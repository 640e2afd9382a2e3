// Small images made in tests with the codec libraries' own encoders. Pixels
// are 32-bit ARGB values, not premultiplied (bytes B, G, R, A in memory).
#ifndef VISTRAMA_TESTS_SUPPORT_TEST_IMAGES_H_
#define VISTRAMA_TESTS_SUPPORT_TEST_IMAGES_H_

// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tesselo {
namespace test_images {

using Bytes = std::vector<uint8_t>;

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// The premultiplied pixel the decoders should produce for a straight one.
inline uint32_t Premultiply(uint32_t argb) {
  const uint32_t a = argb >> 24;
  auto channel = [a](uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (channel((argb >> 16) & 0xFF) << 16) | (channel((argb >> 8) & 0xFF) << 8) |
         channel(argb & 0xFF);
}

// An image of w x h split into four quadrants of the given colours.
inline std::vector<uint32_t> Quadrants(int w, int h, uint32_t tl, uint32_t tr, uint32_t bl,
                                       uint32_t br) {
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool right = x >= w / 2;
      const bool bottom = y >= h / 2;
      pixels[static_cast<size_t>(y) * w + x] = bottom ? (right ? br : bl) : (right ? tr : tl);
    }
  }
  return pixels;
}

struct JpegOptions {
  int quality = 95;
  bool progressive = false;
  bool full_chroma = false;  // 4:4:4 instead of the default 4:2:0.
  int density_unit = 0;      // 1: dots per inch.
  int xDensity = 1;
  int yDensity = 1;
  Bytes app1;                   // Written as an APP1 segment when not empty.
  std::vector<Bytes> moreApp1;  // Further APP1 segments, after that one.
};

// Compresses h rows of 4 bytes a pixel, laid out in `space`, starting at
// `data`, with the given options.
inline Bytes CompressJpeg(const uint8_t* data, int w, int h, J_COLOR_SPACE space,
                          const JpegOptions& options) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  jpeg_mem_dest(&cinfo, &out, &out_size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 4;
  cinfo.in_color_space = space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, options.quality, TRUE);
  if (options.progressive) jpeg_simple_progression(&cinfo);
  if (options.full_chroma) {
    for (int i = 0; i < cinfo.num_components; ++i) {
      cinfo.comp_info[i].h_samp_factor = 1;
      cinfo.comp_info[i].v_samp_factor = 1;
    }
  }
  if (space != JCS_CMYK) {
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = static_cast<UINT8>(options.density_unit);
    cinfo.X_density = static_cast<UINT16>(options.xDensity);
    cinfo.Y_density = static_cast<UINT16>(options.yDensity);
  }
  jpeg_start_compress(&cinfo, TRUE);
  if (!options.app1.empty()) {
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, options.app1.data(),
                      static_cast<unsigned int>(options.app1.size()));
  }
  for (const Bytes& segment : options.moreApp1) {
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, segment.data(),
                      static_cast<unsigned int>(segment.size()));
  }
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(data + static_cast<size_t>(cinfo.next_scanline) * w * 4);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes bytes(out, out + out_size);
  free(out);
  return bytes;
}

// The alpha channel is dropped.
inline Bytes EncodeJpeg(const std::vector<uint32_t>& pixels, int w, int h,
                        const JpegOptions& options = JpegOptions()) {
  return CompressJpeg(reinterpret_cast<const uint8_t*>(pixels.data()), w, h, JCS_EXT_BGRX, options);
}

// Four bytes a pixel, C, M, Y, K, stored as given (with the Adobe marker
// libjpeg writes for CMYK, whose readers take them as inverted).
inline Bytes EncodeJpegCmyk(const Bytes& cmyk, int w, int h) {
  return CompressJpeg(cmyk.data(), w, h, JCS_CMYK, JpegOptions());
}

// An APP1 "Exif" body (big-endian TIFF) with IFD0 holding the orientation
// and, when `thumbnail` is not empty, IFD1 pointing at that JPEG.
inline Bytes ExifApp1(int orientation, const Bytes& thumbnail = Bytes()) {
  Bytes b = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8};
  auto u16 = [&b](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
  };
  auto u32 = [&](uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  };
  // IFD0 at 8: one entry (12 bytes), then the next-IFD offset; 18 bytes.
  u16(1);
  u16(0x0112);
  u16(3);
  u32(1);
  u16(static_cast<uint32_t>(orientation));
  u16(0);
  if (thumbnail.empty()) {
    u32(0);
    return b;
  }
  const uint32_t ifd1 = 8 + 18;
  u32(ifd1);
  // IFD1: two entries, next offset 0: 2 + 24 + 4 bytes; the thumbnail after.
  const uint32_t data_offset = ifd1 + 30;
  u16(2);
  u16(0x0201);
  u16(4);
  u32(1);
  u32(data_offset);
  u16(0x0202);
  u16(4);
  u32(1);
  u32(static_cast<uint32_t>(thumbnail.size()));
  u32(0);
  b.insert(b.end(), thumbnail.begin(), thumbnail.end());
  return b;
}

// One EXIF field for ExifApp1: the tag, its TIFF type (2 ASCII, 3 SHORT,
// 4 LONG, 5 RATIONAL), its count and its value bytes, big-endian.
struct ExifField {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  Bytes value;
};

inline ExifField ExifAscii(uint16_t tag, const std::string& text) {
  Bytes value(text.begin(), text.end());
  value.push_back(0);
  return {tag, 2, static_cast<uint32_t>(value.size()), value};
}

inline ExifField ExifShort(uint16_t tag, uint16_t number) {
  return {tag, 3, 1, {static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number)}};
}

inline ExifField ExifRational(uint16_t tag, uint32_t numerator, uint32_t denominator) {
  Bytes value;
  for (uint32_t v : {numerator, denominator}) {
    for (int shift = 24; shift >= 0; shift -= 8) value.push_back(static_cast<uint8_t>(v >> shift));
  }
  return {tag, 5, 1, value};
}

// An APP1 "Exif" body (big-endian TIFF) with `ifd0` in IFD0 and, when not
// empty, `photo` in the EXIF sub-IFD that IFD0 points at. Entries of each
// IFD in ascending tag order.
inline Bytes ExifApp1(const std::vector<ExifField>& ifd0, const std::vector<ExifField>& photo) {
  std::vector<ExifField> first = ifd0;
  const uint32_t first_count = static_cast<uint32_t>(first.size() + (photo.empty() ? 0 : 1));
  const uint32_t first_size = 2 + 12 * first_count + 4;
  const uint32_t photo_offset = 8 + first_size;
  const uint32_t photo_size = photo.empty() ? 0 : 2 + 12 * static_cast<uint32_t>(photo.size()) + 4;
  if (!photo.empty()) first.push_back({0x8769, 4, 1, {}});
  Bytes b = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8};
  Bytes data;  // values of more than four bytes, after both IFDs
  const uint32_t data_offset = photo_offset + photo_size;
  auto u16 = [&b](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
  };
  auto u32 = [&](uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  };
  auto write_ifd = [&](const std::vector<ExifField>& entries) {
    u16(static_cast<uint32_t>(entries.size()));
    for (const ExifField& entry : entries) {
      u16(entry.tag);
      u16(entry.type);
      u32(entry.count);
      if (entry.tag == 0x8769) {
        u32(photo_offset);
      } else if (entry.value.size() <= 4) {
        Bytes inline_value = entry.value;
        inline_value.resize(4, 0);
        b.insert(b.end(), inline_value.begin(), inline_value.end());
      } else {
        u32(data_offset + static_cast<uint32_t>(data.size()));
        data.insert(data.end(), entry.value.begin(), entry.value.end());
        if (data.size() % 2) data.push_back(0);
      }
    }
    u32(0);
  };
  write_ifd(first);
  if (!photo.empty()) write_ifd(photo);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// An APP1 XMP body: the namespace signature, a zero byte and the packet.
inline Bytes XmpApp1(const std::string& packet) {
  const std::string signature = "http://ns.adobe.com/xap/1.0/";
  Bytes b(signature.begin(), signature.end());
  b.push_back(0);
  b.insert(b.end(), packet.begin(), packet.end());
  return b;
}

inline void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
inline void PngFlush(png_structp) {}

struct PngImage {
  int width = 0;
  int height = 0;
  int color_type = PNG_COLOR_TYPE_RGB_ALPHA;
  int bit_depth = 8;
  bool interlaced = false;
  std::vector<Bytes> rows;  // Raw rows in the PNG's own sample layout.
  std::vector<png_color> palette;
  Bytes transparency;  // tRNS alphas of the palette entries.
  Bytes exif;          // eXIf chunk: TIFF structure without the "Exif" header.
};

inline Bytes EncodePng(const PngImage& image) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return Bytes();
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, image.width, image.height, image.bit_depth, image.color_type,
               image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!image.palette.empty()) {
    png_set_PLTE(png, info, image.palette.data(), static_cast<int>(image.palette.size()));
  }
  if (!image.transparency.empty()) {
    png_set_tRNS(png, info, image.transparency.data(), static_cast<int>(image.transparency.size()),
                 nullptr);
  }
  if (!image.exif.empty()) {
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(image.exif.size()),
                   const_cast<png_bytep>(image.exif.data()));
  }
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  for (const Bytes& row : image.rows) rows.push_back(const_cast<png_bytep>(row.data()));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// 8-bit RGBA from straight ARGB pixels.
inline Bytes EncodePngArgb(const std::vector<uint32_t>& pixels, int w, int h,
                           bool interlaced = false, const Bytes& exif = Bytes()) {
  PngImage image;
  image.exif = exif;
  image.width = w;
  image.height = h;
  image.interlaced = interlaced;
  for (int y = 0; y < h; ++y) {
    Bytes row;
    for (int x = 0; x < w; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * w + x];
      row.push_back(static_cast<uint8_t>(p >> 16));
      row.push_back(static_cast<uint8_t>(p >> 8));
      row.push_back(static_cast<uint8_t>(p));
      row.push_back(static_cast<uint8_t>(p >> 24));
    }
    image.rows.push_back(row);
  }
  return EncodePng(image);
}

inline int GifWrite(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

struct GifImage {
  int screenWidth = 0;
  int screenHeight = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool interlaced = false;
  int transparent = -1;
  std::vector<GifColorType> colors;  // A power of two of them.
  Bytes indices;                     // width x height, top to bottom.
};

inline Bytes EncodeGif(const GifImage& image) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &error);
  if (!gif) return Bytes();
  ColorMapObject* map =
      GifMakeMapObject(static_cast<int>(image.colors.size()), image.colors.data());
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, image.screenWidth, image.screenHeight, 8, 0, map);
  if (image.transparent >= 0) {
    GraphicsControlBlock gcb = {};
    gcb.TransparentColor = image.transparent;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&gcb, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
  }
  EGifPutImageDesc(gif, image.left, image.top, image.width, image.height, image.interlaced,
                   nullptr);
  auto put_row = [&](int y) {
    EGifPutLine(gif,
                const_cast<GifPixelType*>(&image.indices[static_cast<size_t>(y) * image.width]),
                image.width);
  };
  if (image.interlaced) {
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = kStart[pass]; y < image.height; y += kStep[pass]) put_row(y);
    }
  } else {
    for (int y = 0; y < image.height; ++y) put_row(y);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// Lossless, so pixels come back exactly (up to premultiplication).
inline Bytes EncodeWebpLossless(const std::vector<uint32_t>& pixels, int w, int h) {
  uint8_t* out = nullptr;
  const size_t size =
      WebPEncodeLosslessBGRA(reinterpret_cast<const uint8_t*>(pixels.data()), w, h, w * 4, &out);
  Bytes bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

// An animated WebP whose first frame is `pixels` (w x h, lossless) at
// (left, top) of a canvas_w x canvas_h canvas (offsets even).
inline Bytes EncodeWebpAnimation(const std::vector<uint32_t>& pixels, int w, int h, int left,
                                 int top, int canvas_w, int canvas_h) {
  const Bytes still = EncodeWebpLossless(pixels, w, h);
  const Bytes frame_chunks(still.begin() + 12, still.end());  // Past "RIFF....WEBP".
  auto u24 = [](Bytes* b, uint32_t v) {
    for (int i = 0; i < 3; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto chunk = [](Bytes* out, const char* tag, const Bytes& payload) {
    out->insert(out->end(), tag, tag + 4);
    const uint32_t size = static_cast<uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(size >> (8 * i)));
    out->insert(out->end(), payload.begin(), payload.end());
    if (size % 2) out->push_back(0);
  };
  Bytes vp8x = {0x12, 0, 0, 0};  // Animation and alpha.
  u24(&vp8x, static_cast<uint32_t>(canvas_w - 1));
  u24(&vp8x, static_cast<uint32_t>(canvas_h - 1));
  const Bytes anim = {0, 0, 0, 0, 0, 0};
  Bytes anmf;
  u24(&anmf, static_cast<uint32_t>(left / 2));
  u24(&anmf, static_cast<uint32_t>(top / 2));
  u24(&anmf, static_cast<uint32_t>(w - 1));
  u24(&anmf, static_cast<uint32_t>(h - 1));
  u24(&anmf, 100);
  anmf.push_back(0);
  anmf.insert(anmf.end(), frame_chunks.begin(), frame_chunks.end());
  Bytes body = {'W', 'E', 'B', 'P'};
  chunk(&body, "VP8X", vp8x);
  chunk(&body, "ANIM", anim);
  chunk(&body, "ANMF", anmf);
  Bytes out = {'R', 'I', 'F', 'F'};
  const uint32_t size = static_cast<uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

inline Bytes EncodeWebpLossy(const std::vector<uint32_t>& pixels, int w, int h) {
  uint8_t* out = nullptr;
  const size_t size =
      WebPEncodeBGRA(reinterpret_cast<const uint8_t*>(pixels.data()), w, h, w * 4, 90.0f, &out);
  Bytes bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

}  // namespace test_images
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_TEST_IMAGES_H_
