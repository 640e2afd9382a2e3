// PNG through libpng, one row at a time through the row scaler (interlaced
// images whole, under the lower cap); orientation from an eXIf chunk, aspect
// from pHYs. libpng leaves through longjmp to the decode call on any error.
#include "platform/linux/image_codecs.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/linux/image_decode_plan.h"
#include "platform/linux/image_exif.h"

namespace tesselo {
namespace {

struct PngJob {
  const uint8_t* data = nullptr;
  size_t length = 0;
  size_t position = 0;
  const TSSize* max_size = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  DecodeOutput output;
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

// libpng makes a buffer of a chunk's declared length before it reads the
// chunk, and its chunk size limit only warns for ancillary chunks: a few bytes
// could claim a GiB. So every chunk up to IEND must fit in the bytes given.
bool ChunksFitTheData(const uint8_t* data, size_t length) {
  constexpr size_t kSignature = 8;
  constexpr size_t kChunkFrame = 12;  // length, type, CRC
  if (length < kSignature) return false;
  size_t position = kSignature;
  while (length - position >= 8) {
    const uint8_t* chunk = data + position;
    const uint64_t chunk_length = (uint64_t{chunk[0]} << 24) | (uint64_t{chunk[1]} << 16) |
                                  (uint64_t{chunk[2]} << 8) | chunk[3];
    if (chunk_length + kChunkFrame > length - position) return false;
    if (std::memcmp(chunk + 4, "IEND", 4) == 0) break;
    position += kChunkFrame + chunk_length;
  }
  return true;
}

// Chunks the decoder never reads: skipped unread, so their text is neither
// inflated nor kept.
constexpr png_byte kUnusedChunks[] =
    "bKGD\0cHRM\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
constexpr int kUnusedChunkCount = sizeof(kUnusedChunks) / 5;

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
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnusedChunks, kUnusedChunkCount);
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
  job->output.Plan(width, height, orientation, dpi_x, dpi_y, job->max_size);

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
  if (png_get_rowbytes(png, info) != stride || !job->output.BeginRows(width, height)) {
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
      job->output.PushRow(job->row_pointers[y]);
    }
  } else {
    job->pixels.assign(stride, 0);
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, job->pixels.data(), nullptr);
      PremultiplyRow(job->pixels.data(), width);
      job->output.PushRow(job->pixels.data());
    }
  }
  png_destroy_read_struct(&job->png, &job->info, nullptr);
  return job->output.rows_done();
}

}  // namespace

BitmapBufferPtr DecodePng(const uint8_t* data, size_t length, const TSSize* max_size,
                          TSSize* image_size) {
  if (!ChunksFitTheData(data, length)) return nullptr;
  auto job = std::make_unique<PngJob>();
  job->data = data;
  job->length = length;
  job->max_size = max_size;
  if (!RunPng(job.get())) return nullptr;
  return job->output.Finish(image_size);
}

}  // namespace tesselo
