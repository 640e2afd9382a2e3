// JPEG through libjpeg-turbo, reduced in the DCT: decoded at the smallest M/8
// scale not below the planned size, then through the row scaler. libjpeg
// leaves through longjmp to the decode call on any error.
#include "platform/linux/image_codecs.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <memory>
#include <vector>

#include "platform/linux/image_decode_plan.h"
#include "platform/linux/image_exif.h"

namespace tesselo {
namespace {

// Memory libjpeg may use for one image.
constexpr long kMaxJpegMemory = 512L << 20;
// Scans a progressive JPEG may have.
constexpr int kMaxJpegScans = 500;

struct JpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  bool hitEnd = false;
};

void JpegErrorExit(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

void JpegEmitMessage(j_common_ptr cinfo, int level) {
  // Data that runs out is padded by the library with an end marker; the
  // image would come out partly grey, so it counts as a failure.
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
    reinterpret_cast<JpegErrorManager*>(cinfo->err)->hitEnd = true;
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
  int orientationOverride = 0;
  jpeg_decompress_struct cinfo;
  JpegErrorManager error;
  jpeg_progress_mgr progress;
  DecodeOutput output;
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

  int orientation = job->orientationOverride;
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
  job->output.Plan(cinfo->image_width, cinfo->image_height, orientation, dpi_x, dpi_y,
                   job->max_size);
  const DecodePlan& plan = job->output.plan();

  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  // The smallest DCT scale whose output still covers the target, compared
  // unrounded: libjpeg rounds a scaled size up, so below 8 pixels a side even
  // 1/8 would seem to cover the full size.
  unsigned int scale = 1;
  while (scale < 8 && (uint64_t{cinfo->image_width} * scale < uint64_t{plan.scaled_width} * 8 ||
                       uint64_t{cinfo->image_height} * scale < uint64_t{plan.scaled_height} * 8)) {
    ++scale;
  }
  cinfo->scale_num = scale;
  cinfo->scale_denom = 8;
  jpeg_start_decompress(cinfo);
  if (cinfo->output_components != 4 ||
      !job->output.BeginRows(cinfo->output_width, cinfo->output_height)) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  const size_t stride = static_cast<size_t>(cinfo->output_width) * 4;
  job->rows.resize(stride * kJpegRowsPerRead);
  job->row_pointers.resize(kJpegRowsPerRead);
  for (int i = 0; i < kJpegRowsPerRead; ++i) job->row_pointers[i] = &job->rows[stride * i];
  while (cinfo->output_scanline < cinfo->output_height) {
    const JDIMENSION read = jpeg_read_scanlines(cinfo, job->row_pointers.data(), kJpegRowsPerRead);
    if (read == 0 || job->error.hitEnd) break;
    for (JDIMENSION i = 0; i < read; ++i) {
      if (cmyk) CmykToBgra(job->row_pointers[i], cinfo->output_width, cinfo->saw_Adobe_marker);
      job->output.PushRow(job->row_pointers[i]);
    }
  }
  const bool complete = job->output.rows_done() && !job->error.hitEnd;
  jpeg_destroy_decompress(cinfo);
  return complete;
}

}  // namespace

BitmapBufferPtr DecodeJpeg(const uint8_t* data, size_t length, const TSSize* max_size,
                           int orientation_override, TSSize* image_size) {
  auto job = std::make_unique<JpegJob>();
  job->data = data;
  job->length = length;
  job->max_size = max_size;
  job->orientationOverride = orientation_override;
  if (!RunJpeg(job.get())) return nullptr;
  return job->output.Finish(image_size);
}

}  // namespace tesselo
