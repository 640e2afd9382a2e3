// Image decoding for Linux: JPEG through libjpeg-turbo (scaled in the DCT),
// PNG through libpng, GIF through giflib (first frame), WebP through libwebp
// (scaled while decoding; first frame of an animation), EXIF orientation through libexif.
//
// Encoded bytes are hostile. Every format is first read to its header; the
// declared size is checked against the caps below before anything of that
// size exists, and images are decoded straight to the size they will be shown
// at: JPEG at the smallest M/8 scale not below the target, the others one row
// at a time through RowScaler (or libwebp's own scaler). Only formats that
// cannot be read in row order (interlaced PNG and GIF, lossless WebP,
// progressive JPEG) hold a full-size image, and they get a lower cap. The C
// libraries' errors never end the process: libjpeg and libpng leave through
// longjmp to the decode call, giflib and libwebp return codes.
#include "platform/linux/image_decoder_linux.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>

#include <fcntl.h>
#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/utf.h"
#include "core/render/row_scaler.h"

namespace tesselo {
namespace {

// Formats and their signatures.
enum class ImageFormat { kUnknown, kJpeg, kPng, kGif, kWebp };

ImageFormat SniffFormat(const uint8_t* data, size_t length) {
  if (length >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    return ImageFormat::kJpeg;
  }
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (length >= 8 && std::memcmp(data, kPng, 8) == 0) return ImageFormat::kPng;
  if (length >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0)) {
    return ImageFormat::kGif;
  }
  if (length >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) {
    return ImageFormat::kWebp;
  }
  return ImageFormat::kUnknown;
}

// The decoded output and how the source maps onto it.
struct Plan {
  uint32_t source_width = 0;
  uint32_t source_height = 0;
  int orientation = 1;
  uint32_t scaled_width = 0;  // Before orientation.
  uint32_t scaled_height = 0;
  uint32_t output_width = 0;  // After orientation.
  uint32_t output_height = 0;
  TSSize image_size;  // Oriented and aspect-corrected, before reduction.
};

bool SwapsAxes(int orientation) { return orientation >= 5; }

int ClampOrientation(int orientation) { return std::clamp(orientation, 1, 8); }

bool CheckSourceSize(uint64_t width, uint64_t height, uint64_t max_pixels) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= max_pixels;
}

// Size rules of the platform decoder: aspect from the resolution, orientation,
// reduction to fit max_size, then the output cap.
void MakePlan(uint32_t width, uint32_t height, int orientation, double dpi_x, double dpi_y,
              const TSSize* max_size, Plan* plan) {
  if (!(dpi_x > 0)) dpi_x = 72.0;
  if (!(dpi_y > 0)) dpi_y = 72.0;
  // A resolution more lopsided than this is taken for a bad header.
  if (dpi_x > dpi_y * kMaxPixelAspect || dpi_y > dpi_x * kMaxPixelAspect) dpi_x = dpi_y = 72.0;
  const double sx = dpi_x < dpi_y ? dpi_y / dpi_x : 1.0;
  const double sy = dpi_y < dpi_x ? dpi_x / dpi_y : 1.0;
  plan->source_width = width;
  plan->source_height = height;
  plan->orientation = ClampOrientation(orientation);
  double w = width * sx;
  double h = height * sy;
  if (SwapsAxes(plan->orientation)) std::swap(w, h);
  plan->image_size = TSSize{static_cast<float>(w), static_cast<float>(h)};
  if (max_size) {
    const double s = std::min(max_size->w / w, max_size->h / h);
    if (s < 1.0) {
      w *= std::max(s, 0.0);
      h *= std::max(s, 0.0);
    }
  }
  if (w * h > static_cast<double>(kMaxOutputPixels)) {
    const double s = std::sqrt(static_cast<double>(kMaxOutputPixels) / (w * h));
    w *= s;
    h *= s;
  }
  // At least one pixel a side, so a very long thin image still shows, and
  // never more pixels than the cap.
  const double most = static_cast<double>(kMaxOutputPixels);
  plan->output_height = static_cast<uint32_t>(std::clamp(std::trunc(h), 1.0, most));
  plan->output_width =
      static_cast<uint32_t>(std::clamp(std::trunc(w), 1.0, std::floor(most / plan->output_height)));
  plan->scaled_width = plan->output_width;
  plan->scaled_height = plan->output_height;
  if (SwapsAxes(plan->orientation)) std::swap(plan->scaled_width, plan->scaled_height);
}

// The output buffer and, when the image is not upright, the scaled image
// before it is turned.
class Target {
 public:
  bool Begin(const Plan& plan) {
    plan_ = plan;
    output_ = std::make_shared<BitmapBufferBase<int>>(plan.output_width, plan.output_height);
    if (!output_->pixels()) return false;
    if (plan.orientation != 1) {
      scaled_ = std::make_unique<BitmapBufferBase<int>>(plan.scaled_width, plan.scaled_height);
      if (!scaled_->pixels()) return false;
    }
    return true;
  }
  BitmapBufferBase<int>* scaled() { return scaled_ ? scaled_.get() : output_.get(); }

  BitmapBufferPtr Finish() {
    if (scaled_) Orient(*scaled_, plan_.orientation, output_.get());
    return output_;
  }

 private:
  // dst(x, y) from the stored image for each EXIF orientation.
  static void Orient(const BitmapBufferBase<int>& src, int orientation,
                     BitmapBufferBase<int>* dst) {
    const uint32_t sw = src.width();
    const uint32_t sh = src.height();
    for (uint32_t y = 0; y < dst->height(); ++y) {
      int* out = dst->row(y);
      for (uint32_t x = 0; x < dst->width(); ++x) {
        uint32_t u = x, v = y;
        switch (orientation) {
          case 2:
            u = sw - 1 - x;
            break;
          case 3:
            u = sw - 1 - x;
            v = sh - 1 - y;
            break;
          case 4:
            v = sh - 1 - y;
            break;
          case 5:
            u = y;
            v = x;
            break;
          case 6:
            u = y;
            v = sh - 1 - x;
            break;
          case 7:
            u = sw - 1 - y;
            v = sh - 1 - x;
            break;
          case 8:
            u = sw - 1 - y;
            v = x;
            break;
          default:
            break;
        }
        out[x] = src.row(v)[u];
      }
    }
  }

  Plan plan_;
  BitmapBufferPtr output_;
  std::unique_ptr<BitmapBufferBase<int>> scaled_;
};

void PremultiplyRow(uint8_t* bgra, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, bgra += 4) {
    const uint32_t a = bgra[3];
    if (a == 255) continue;
    bgra[0] = static_cast<uint8_t>((bgra[0] * a + 127) / 255);
    bgra[1] = static_cast<uint8_t>((bgra[1] * a + 127) / 255);
    bgra[2] = static_cast<uint8_t>((bgra[2] * a + 127) / 255);
  }
}

// ---------------------------------------------------------------- EXIF

struct ExifFacts {
  int orientation = 1;
  std::vector<uint8_t> thumbnail;  // Embedded JPEG thumbnail, when asked for.
};

// Reads an "Exif\0\0" header and the TIFF structure after it.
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

// Reads the first APP1 "Exif" segment of a JPEG by walking the marker
// segments up to the scan; every length is checked against the data.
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

// ---------------------------------------------------------------- JPEG

struct JpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  bool hit_end = false;
};

void JpegErrorExit(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

void JpegEmitMessage(j_common_ptr cinfo, int level) {
  // Data that runs out is padded by the library with an end marker; the
  // image would come out partly grey, so it counts as a failure.
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
    reinterpret_cast<JpegErrorManager*>(cinfo->err)->hit_end = true;
  }
}

void JpegOutputMessage(j_common_ptr) {}

// Progressive files may hold any number of scans; each one costs a pass over
// the whole coefficient buffer.
void JpegProgress(j_common_ptr cinfo) {
  auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (dinfo->input_scan_number > kMaxJpegScans) {
    cinfo->err->msg_code = JERR_NOT_COMPILED;
    cinfo->err->error_exit(cinfo);
  }
}

// Everything the decode keeps across a longjmp lives here, outside the frame
// that calls setjmp.
struct JpegJob {
  const uint8_t* data = nullptr;
  size_t length = 0;
  const TSSize* max_size = nullptr;
  int orientation_override = 0;
  jpeg_decompress_struct cinfo;
  JpegErrorManager error;
  jpeg_progress_mgr progress;
  Plan plan;
  Target target;
  RowScaler scaler;
  std::vector<uint8_t> rows;
  std::vector<JSAMPROW> row_pointers;
};

constexpr int kJpegRowsPerRead = 16;

void CmykToBgra(uint8_t* pixels, uint32_t width, bool inverted) {
  for (uint32_t x = 0; x < width; ++x, pixels += 4) {
    uint32_t c = pixels[0], m = pixels[1], y = pixels[2], k = pixels[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    pixels[0] = static_cast<uint8_t>((y * k + 127) / 255);
    pixels[1] = static_cast<uint8_t>((m * k + 127) / 255);
    pixels[2] = static_cast<uint8_t>((c * k + 127) / 255);
    pixels[3] = 255;
  }
}

bool RunJpeg(JpegJob* job) {
  j_decompress_ptr cinfo = &job->cinfo;
  cinfo->err = jpeg_std_error(&job->error.pub);
  job->error.pub.error_exit = JpegErrorExit;
  job->error.pub.emit_message = JpegEmitMessage;
  job->error.pub.output_message = JpegOutputMessage;
  if (setjmp(job->error.jump)) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  jpeg_create_decompress(cinfo);
  cinfo->mem->max_memory_to_use = kMaxJpegMemory;
  job->progress.progress_monitor = JpegProgress;
  cinfo->progress = &job->progress;
  jpeg_mem_src(cinfo, job->data, static_cast<unsigned long>(job->length));
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  const uint64_t cap = jpeg_has_multiple_scans(cinfo) ? kMaxBufferedPixels : kMaxImagePixels;
  if (!CheckSourceSize(cinfo->image_width, cinfo->image_height, cap)) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }

  int orientation = job->orientation_override;
  if (orientation <= 0) {
    ExifFacts facts;
    ReadJpegExif(job->data, job->length, false, &facts);
    orientation = facts.orientation;
  }
  double dpi_x = 0, dpi_y = 0;
  if (cinfo->saw_JFIF_marker && (cinfo->density_unit == 1 || cinfo->density_unit == 2)) {
    dpi_x = cinfo->X_density;
    dpi_y = cinfo->Y_density;
  }
  MakePlan(cinfo->image_width, cinfo->image_height, orientation, dpi_x, dpi_y, job->max_size,
           &job->plan);

  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  // The smallest DCT scale whose output still covers the target.
  for (unsigned int m = 1; m <= 8; ++m) {
    cinfo->scale_num = m;
    cinfo->scale_denom = 8;
    jpeg_calc_output_dimensions(cinfo);
    if (cinfo->output_width >= job->plan.scaled_width &&
        cinfo->output_height >= job->plan.scaled_height) {
      break;
    }
  }
  jpeg_start_decompress(cinfo);
  if (cinfo->output_components != 4 || !job->target.Begin(job->plan) ||
      !job->scaler.Init(cinfo->output_width, cinfo->output_height, job->target.scaled())) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  const size_t stride = static_cast<size_t>(cinfo->output_width) * 4;
  job->rows.resize(stride * kJpegRowsPerRead);
  job->row_pointers.resize(kJpegRowsPerRead);
  for (int i = 0; i < kJpegRowsPerRead; ++i) job->row_pointers[i] = &job->rows[stride * i];
  while (cinfo->output_scanline < cinfo->output_height) {
    const JDIMENSION read = jpeg_read_scanlines(cinfo, job->row_pointers.data(), kJpegRowsPerRead);
    if (read == 0 || job->error.hit_end) break;
    for (JDIMENSION i = 0; i < read; ++i) {
      if (cmyk) CmykToBgra(job->row_pointers[i], cinfo->output_width, cinfo->saw_Adobe_marker);
      job->scaler.PushRow(job->row_pointers[i]);
    }
  }
  const bool complete = job->scaler.done() && !job->error.hit_end;
  jpeg_destroy_decompress(cinfo);
  return complete;
}

BitmapBufferPtr DecodeJpeg(const uint8_t* data, size_t length, const TSSize* max_size,
                           int orientation_override, TSSize* image_size) {
  auto job = std::make_unique<JpegJob>();
  job->data = data;
  job->length = length;
  job->max_size = max_size;
  job->orientation_override = orientation_override;
  if (!RunJpeg(job.get())) return nullptr;
  if (image_size) *image_size = job->plan.image_size;
  return job->target.Finish();
}

// ---------------------------------------------------------------- PNG

struct PngJob {
  const uint8_t* data = nullptr;
  size_t length = 0;
  size_t position = 0;
  const TSSize* max_size = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  Plan plan;
  Target target;
  RowScaler scaler;
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> row_pointers;
  std::vector<uint8_t> exif;
};

void PngRead(png_structp png, png_bytep out, png_size_t count) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (count > job->length - job->position) png_error(png, "truncated");
  std::memcpy(out, job->data + job->position, count);
  job->position += count;
}

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void PngWarning(png_structp, png_const_charp) {}

bool RunPng(PngJob* job) {
  job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!job->png) return false;
  job->info = png_create_info_struct(job->png);
  if (!job->info) {
    png_destroy_read_struct(&job->png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(job->png))) {
    png_destroy_read_struct(&job->png, &job->info, nullptr);
    return false;
  }
  png_structp png = job->png;
  png_infop info = job->info;
  png_set_read_fn(png, job, PngRead);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, color_type = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bit_depth, &color_type, &interlace, nullptr, nullptr);
  const bool interlaced = interlace != PNG_INTERLACE_NONE;
  if (!CheckSourceSize(width, height, interlaced ? kMaxBufferedPixels : kMaxImagePixels)) {
    png_destroy_read_struct(&job->png, &job->info, nullptr);
    return false;
  }
  double dpi_x = 0, dpi_y = 0;
  png_uint_32 res_x = 0, res_y = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &res_x, &res_y, &unit) && unit == PNG_RESOLUTION_METER) {
    dpi_x = res_x;
    dpi_y = res_y;
  }
  // An eXIf chunk holds the TIFF structure without the "Exif" header.
  int orientation = 1;
  png_uint_32 exif_length = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(png, info, &exif_length, &exif) && exif && exif_length > 0) {
    job->exif.assign({'E', 'x', 'i', 'f', 0, 0});
    job->exif.insert(job->exif.end(), exif, exif + exif_length);
    ExifFacts facts;
    if (ReadExifBody(job->exif.data(), job->exif.size(), false, &facts)) {
      orientation = facts.orientation;
    }
  }
  MakePlan(width, height, orientation, dpi_x, dpi_y, job->max_size, &job->plan);

  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (bit_depth == 16) png_set_scale_16(png);
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t stride = static_cast<size_t>(width) * 4;
  if (png_get_rowbytes(png, info) != stride || !job->target.Begin(job->plan) ||
      !job->scaler.Init(width, height, job->target.scaled())) {
    png_destroy_read_struct(&job->png, &job->info, nullptr);
    return false;
  }
  if (passes > 1) {
    // Interlaced rows arrive in passes over the whole image.
    job->pixels.assign(stride * height, 0);
    job->row_pointers.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) job->row_pointers[y] = &job->pixels[stride * y];
    png_read_image(png, job->row_pointers.data());
    for (png_uint_32 y = 0; y < height; ++y) {
      PremultiplyRow(job->row_pointers[y], width);
      job->scaler.PushRow(job->row_pointers[y]);
    }
  } else {
    job->pixels.assign(stride, 0);
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, job->pixels.data(), nullptr);
      PremultiplyRow(job->pixels.data(), width);
      job->scaler.PushRow(job->pixels.data());
    }
  }
  png_destroy_read_struct(&job->png, &job->info, nullptr);
  return job->scaler.done();
}

BitmapBufferPtr DecodePng(const uint8_t* data, size_t length, const TSSize* max_size,
                          TSSize* image_size) {
  auto job = std::make_unique<PngJob>();
  job->data = data;
  job->length = length;
  job->max_size = max_size;
  if (!RunPng(job.get())) return nullptr;
  if (image_size) *image_size = job->plan.image_size;
  return job->target.Finish();
}

// ---------------------------------------------------------------- GIF

struct GifSource {
  const uint8_t* data;
  size_t length;
  size_t position;
};

int GifRead(GifFileType* gif, GifByteType* out, int count) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  if (count <= 0) return 0;
  const size_t n = std::min(static_cast<size_t>(count), source->length - source->position);
  std::memcpy(out, source->data + source->position, n);
  source->position += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

BitmapBufferPtr DecodeGif(const uint8_t* data, size_t length, const TSSize* max_size,
                          TSSize* image_size) {
  GifSource source{data, length, 0};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, GifRead, &error));
  if (!gif) return nullptr;

  // Records up to the first image; a graphic control block before it gives
  // the transparent index.
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return nullptr;
    if (type == IMAGE_DESC_RECORD_TYPE) break;
    if (type != EXTENSION_RECORD_TYPE) return nullptr;  // End without an image.
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return nullptr;
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
      transparent = (block[1] & 1) ? block[4] : -1;
    }
    while (block) {
      if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return nullptr;
    }
  }
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return nullptr;
  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* colors = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!colors || !colors->Colors) return nullptr;
  const uint64_t left = static_cast<uint64_t>(std::max(frame.Left, 0));
  const uint64_t top = static_cast<uint64_t>(std::max(frame.Top, 0));
  const uint64_t frame_width = static_cast<uint64_t>(std::max(frame.Width, 0));
  const uint64_t frame_height = static_cast<uint64_t>(std::max(frame.Height, 0));
  uint64_t canvas_width = static_cast<uint64_t>(std::max(gif->SWidth, 0));
  uint64_t canvas_height = static_cast<uint64_t>(std::max(gif->SHeight, 0));
  if (canvas_width == 0 || canvas_height == 0) {
    canvas_width = left + frame_width;
    canvas_height = top + frame_height;
  }
  if (!CheckSourceSize(frame_width, frame_height,
                       frame.Interlace ? kMaxBufferedPixels : kMaxImagePixels) ||
      !CheckSourceSize(canvas_width, canvas_height, kMaxImagePixels)) {
    return nullptr;
  }

  uint32_t palette[256] = {};
  for (int i = 0; i < 256 && i < colors->ColorCount; ++i) {
    const GifColorType& c = colors->Colors[i];
    palette[i] = 0xFF000000u | (static_cast<uint32_t>(c.Red) << 16) |
                 (static_cast<uint32_t>(c.Green) << 8) | c.Blue;
  }
  if (transparent >= 0) palette[transparent] = 0;

  Plan plan;
  MakePlan(static_cast<uint32_t>(canvas_width), static_cast<uint32_t>(canvas_height), 1, 0, 0,
           max_size, &plan);
  Target target;
  RowScaler scaler;
  if (!target.Begin(plan) || !scaler.Init(plan.source_width, plan.source_height, target.scaled())) {
    return nullptr;
  }

  // Frame rows as palette indices: all of them for an interlaced frame,
  // otherwise one at a time.
  std::vector<GifByteType> indices;
  if (frame.Interlace) {
    indices.resize(frame_width * frame_height);
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (uint64_t y = kStart[pass]; y < frame_height; y += kStep[pass]) {
        if (DGifGetLine(gif.get(), &indices[y * frame_width], static_cast<int>(frame_width)) ==
            GIF_ERROR) {
          return nullptr;
        }
      }
    }
  } else {
    indices.resize(frame_width);
  }

  std::vector<uint32_t> row(canvas_width);
  for (uint64_t y = 0; y < canvas_height; ++y) {
    std::fill(row.begin(), row.end(), 0u);
    if (y >= top && y < top + frame_height) {
      const uint64_t fy = y - top;
      const GifByteType* line = nullptr;
      if (frame.Interlace) {
        line = &indices[fy * frame_width];
      } else {
        if (DGifGetLine(gif.get(), indices.data(), static_cast<int>(frame_width)) == GIF_ERROR) {
          return nullptr;
        }
        line = indices.data();
      }
      for (uint64_t x = 0; x < frame_width && left + x < canvas_width; ++x) {
        row[left + x] = palette[line[x]];
      }
    }
    // uint32 ARGB in memory order is B, G, R, A on this machine.
    scaler.PushRow(reinterpret_cast<const uint8_t*>(row.data()));
  }
  if (!scaler.done()) return nullptr;
  if (image_size) *image_size = plan.image_size;
  return target.Finish();
}

// ---------------------------------------------------------------- WebP

struct DemuxDeleter {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

// An animation shows its first frame on a clear canvas. The frame is decoded
// whole, then the canvas goes through the row scaler.
BitmapBufferPtr DecodeWebpFirstFrame(const uint8_t* data, size_t length, const TSSize* max_size,
                                     TSSize* image_size) {
  const WebPData webp = {data, length};
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&webp));
  if (!demux) return nullptr;
  const uint64_t canvas_width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
  const uint64_t canvas_height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
  if (!CheckSourceSize(canvas_width, canvas_height, kMaxImagePixels)) return nullptr;
  WebPIterator frame;
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) return nullptr;
  const uint64_t left = static_cast<uint64_t>(std::max(frame.x_offset, 0));
  const uint64_t top = static_cast<uint64_t>(std::max(frame.y_offset, 0));
  const uint64_t frame_width = static_cast<uint64_t>(std::max(frame.width, 0));
  const uint64_t frame_height = static_cast<uint64_t>(std::max(frame.height, 0));
  std::vector<uint32_t> pixels;
  bool decoded = false;
  if (CheckSourceSize(frame_width, frame_height, kMaxBufferedPixels)) {
    pixels.resize(frame_width * frame_height);
    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config)) {
      config.output.colorspace = MODE_bgrA;
      config.output.is_external_memory = 1;
      config.output.u.RGBA.rgba = reinterpret_cast<uint8_t*>(pixels.data());
      config.output.u.RGBA.stride = static_cast<int>(frame_width * 4);
      config.output.u.RGBA.size = pixels.size() * 4;
      decoded = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config) == VP8_STATUS_OK &&
                static_cast<uint64_t>(config.output.width) == frame_width &&
                static_cast<uint64_t>(config.output.height) == frame_height;
      WebPFreeDecBuffer(&config.output);
    }
  }
  WebPDemuxReleaseIterator(&frame);
  if (!decoded) return nullptr;

  Plan plan;
  MakePlan(static_cast<uint32_t>(canvas_width), static_cast<uint32_t>(canvas_height), 1, 0, 0,
           max_size, &plan);
  Target target;
  RowScaler scaler;
  if (!target.Begin(plan) || !scaler.Init(plan.source_width, plan.source_height, target.scaled())) {
    return nullptr;
  }
  std::vector<uint32_t> row(canvas_width);
  for (uint64_t y = 0; y < canvas_height; ++y) {
    std::fill(row.begin(), row.end(), 0u);
    if (y >= top && y < top + frame_height) {
      const uint32_t* line = &pixels[(y - top) * frame_width];
      for (uint64_t x = 0; x < frame_width && left + x < canvas_width; ++x) row[left + x] = line[x];
    }
    scaler.PushRow(reinterpret_cast<const uint8_t*>(row.data()));
  }
  if (!scaler.done()) return nullptr;
  if (image_size) *image_size = plan.image_size;
  return target.Finish();
}

BitmapBufferPtr DecodeWebp(const uint8_t* data, size_t length, const TSSize* max_size,
                           TSSize* image_size) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, length, &features) != VP8_STATUS_OK) return nullptr;
  if (features.has_animation) return DecodeWebpFirstFrame(data, length, max_size, image_size);
  // Lossless images are decoded whole before scaling.
  const uint64_t cap = features.format == 2 ? kMaxBufferedPixels : kMaxImagePixels;
  if (features.width <= 0 || features.height <= 0 ||
      !CheckSourceSize(static_cast<uint64_t>(features.width),
                       static_cast<uint64_t>(features.height), cap)) {
    return nullptr;
  }
  Plan plan;
  MakePlan(features.width, features.height, 1, 0, 0, max_size, &plan);
  Target target;
  if (!target.Begin(plan)) return nullptr;
  BitmapBufferBase<int>* out = target.scaled();

  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return nullptr;
  if (plan.scaled_width != plan.source_width || plan.scaled_height != plan.source_height) {
    config.options.use_scaling = 1;
    config.options.scaled_width = static_cast<int>(plan.scaled_width);
    config.options.scaled_height = static_cast<int>(plan.scaled_height);
  }
  config.output.colorspace = MODE_bgrA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = reinterpret_cast<uint8_t*>(out->pixels());
  config.output.u.RGBA.stride = static_cast<int>(out->allocated_width() * 4);
  config.output.u.RGBA.size = static_cast<size_t>(out->allocated_width()) * 4 * out->height();
  const VP8StatusCode status = WebPDecode(data, length, &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return nullptr;
  if (image_size) *image_size = plan.image_size;
  return target.Finish();
}

bool ReadFile(const string16& path, std::vector<uint8_t>* bytes) {
  std::string native;
  if (path.empty() || !ConvertUtf16ToUtf8(path, &native)) return false;
  const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
            static_cast<uint64_t>(info.st_size) <= kMaxEncodedBytes;
  if (ok) {
    bytes->resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes->size()) {
      const ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    bytes->resize(done);
    ok = done > 0;
  }
  close(fd);
  return ok;
}

}  // namespace

BitmapBufferPtr DecodeImageBytes(const uint8_t* bytes, size_t length, const TSSize* max_size,
                                 int orientation_override, TSSize* source_size) {
  if (!bytes || length == 0) return nullptr;
  switch (SniffFormat(bytes, length)) {
    case ImageFormat::kJpeg:
      return DecodeJpeg(bytes, length, max_size, orientation_override, source_size);
    case ImageFormat::kPng:
      return DecodePng(bytes, length, max_size, source_size);
    case ImageFormat::kGif:
      return DecodeGif(bytes, length, max_size, source_size);
    case ImageFormat::kWebp:
      return DecodeWebp(bytes, length, max_size, source_size);
    case ImageFormat::kUnknown:
      break;
  }
  return nullptr;
}

BitmapBufferPtr ImageDecoderLinux::DecodeData(const uint8_t* bytes, size_t length,
                                              const char* /*type_hint*/, const TSSize* max_size,
                                              TSSize* source_size) {
  return DecodeImageBytes(bytes, length, max_size, 0, source_size);
}

BitmapBufferPtr ImageDecoderLinux::DecodeFile(const string16& path, const TSSize* max_size) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, &bytes)) return nullptr;
  return DecodeImageBytes(bytes.data(), bytes.size(), max_size, 0, nullptr);
}

bool ImageDecoderLinux::LoadThumbnail(const string16& path, BitmapBufferPtr* buffer) {
  buffer->reset();
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, &bytes)) return false;
  const TSSize box{kThumbnailEdge, kThumbnailEdge};
  if (SniffFormat(bytes.data(), bytes.size()) == ImageFormat::kJpeg) {
    ExifFacts facts;
    if (ReadJpegExif(bytes.data(), bytes.size(), true, &facts) && !facts.thumbnail.empty() &&
        SniffFormat(facts.thumbnail.data(), facts.thumbnail.size()) == ImageFormat::kJpeg) {
      // The embedded thumbnail is stored like the image: turn it the same way.
      *buffer = DecodeImageBytes(facts.thumbnail.data(), facts.thumbnail.size(), &box,
                                 facts.orientation, nullptr);
      if (*buffer) return true;
    }
  }
  *buffer = DecodeImageBytes(bytes.data(), bytes.size(), &box, 0, nullptr);
  return *buffer != nullptr;
}

}  // namespace tesselo
