// WebP through libwebp: still images reduced by libwebp's own scaler while
// decoding (lossless ones whole, under the lower cap); animations show their
// first frame on a clear canvas through the row scaler.
#include "platform/linux/image_codecs.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/linux/image_decode_plan.h"

namespace tesselo {
namespace {

// Decodes `length` bytes into premultiplied B, G, R, A bytes of the caller's:
// rows `stride` bytes apart, `size` bytes in all; reduced by libwebp to
// scaled_width x scaled_height when those are above 0. The decoded size goes
// to *width and *height. False when libwebp fails.
bool DecodeWebpInto(const uint8_t* data, size_t length, int scaled_width, int scaled_height,
                    uint8_t* pixels, int stride, size_t size, int* width, int* height) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  if (scaled_width > 0 && scaled_height > 0) {
    config.options.use_scaling = 1;
    config.options.scaled_width = scaled_width;
    config.options.scaled_height = scaled_height;
  }
  config.output.colorspace = MODE_bgrA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels;
  config.output.u.RGBA.stride = stride;
  config.output.u.RGBA.size = size;
  const bool decoded = WebPDecode(data, length, &config) == VP8_STATUS_OK;
  *width = config.output.width;
  *height = config.output.height;
  WebPFreeDecBuffer(&config.output);
  return decoded;
}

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
    int width = 0, height = 0;
    decoded =
        DecodeWebpInto(frame.fragment.bytes, frame.fragment.size, 0, 0,
                       reinterpret_cast<uint8_t*>(pixels.data()), static_cast<int>(frame_width * 4),
                       pixels.size() * 4, &width, &height) &&
        static_cast<uint64_t>(width) == frame_width &&
        static_cast<uint64_t>(height) == frame_height;
  }
  WebPDemuxReleaseIterator(&frame);
  if (!decoded) return nullptr;

  const FrameRowWriter copy_row = [&](uint64_t frame_y, uint32_t* out, uint64_t count) {
    std::copy_n(&pixels[frame_y * frame_width], count, out);
    return true;
  };
  return DecodeFrameOnCanvas({canvas_width, canvas_height, left, top, frame_width, frame_height},
                             copy_row, max_size, image_size);
}

}  // namespace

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
  DecodeOutput output;
  output.Plan(features.width, features.height, 1, 0, 0, max_size);
  const DecodePlan& plan = output.plan();
  if (!output.Begin()) return nullptr;
  BitmapBufferBase<int>* out = output.scaled();

  const bool reduced =
      plan.scaled_width != plan.sourceWidth || plan.scaled_height != plan.sourceHeight;
  int width = 0, height = 0;
  if (!DecodeWebpInto(
          data, length, reduced ? static_cast<int>(plan.scaled_width) : 0,
          reduced ? static_cast<int>(plan.scaled_height) : 0,
          reinterpret_cast<uint8_t*>(out->pixels()), static_cast<int>(out->allocated_width() * 4),
          static_cast<size_t>(out->allocated_width()) * 4 * out->height(), &width, &height)) {
    return nullptr;
  }
  return output.Finish(image_size);
}

}  // namespace tesselo
